#pragma once

#include "Quillmere.Tasks.Sync.Client/TagRow.h"

#include <QString>

#include <cstdint>

namespace Quillmere::Tasks::Sync::Client {

// One tag in tree order with its depth (0 for a top-level tag).
struct TagNode {
    TagRow Tag;
    std::int32_t Depth = 0;

    bool operator==(const TagNode&) const = default;
    QString ToString() const;
};

} // namespace Quillmere::Tasks::Sync::Client
