#pragma once

#include "Quillmere.Tasks.Sync.Client/LocalActionKind.h"

#include <QString>

#include <optional>

namespace Quillmere::Tasks::Sync::Client {

// What made a local action; Source names the external source's key for source actions.
struct LocalActionTag {
    LocalActionKind Kind = LocalActionKind::User;
    std::optional<QString> Source;
    bool operator==(const LocalActionTag&) const = default;
};

} // namespace Quillmere::Tasks::Sync::Client
