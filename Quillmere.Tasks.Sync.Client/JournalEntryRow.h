#pragma once

#include <QString>

#include <optional>

namespace Quillmere::Tasks::Sync::Client {

// One change-journal entry as read back; Change is the JSON text of the entry's "change" object.
struct JournalEntryRow {
    QString Id;
    QString Todo;
    QString Account;
    QString Kind;
    QString CreatedAt;
    QString CreatedHlc;
    QString Device;
    std::optional<QString> Text;
    std::optional<QString> EditedAt;
    std::optional<QString> Change;
    std::optional<QString> Source;
    bool operator==(const JournalEntryRow&) const = default;
};

} // namespace Quillmere::Tasks::Sync::Client
