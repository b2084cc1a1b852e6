#pragma once

#include <QString>

#include <optional>

namespace Quillmere::Tasks::Sync::Client {

// One change worth telling in a to-do's journal; From and To are JSON texts, both present or both
// absent.
struct JournalTodoChange {
    QString Type;
    std::optional<QString> From;
    std::optional<QString> To;
    bool operator==(const JournalTodoChange&) const = default;
};

} // namespace Quillmere::Tasks::Sync::Client
