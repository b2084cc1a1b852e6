#pragma once

#include <QString>

#include <optional>

namespace Quillmere::Tasks::Sync::Client {

// Typed views of the two composite fields of a change-journal entry.

// Part of the value of the field "entry": the to-do, the account, the kind of entry ("change")
// and the instant text it was made at.
struct JournalCreation {
    std::optional<QString> Todo;
    std::optional<QString> Account;
    std::optional<QString> Kind;
    std::optional<QString> CreatedAt;
    bool operator==(const JournalCreation&) const = default;
};

// The value of the field "body"; it arrives only from the sync server.
struct JournalBody {
    std::optional<QString> Text;
    std::optional<QString> EditedAt;
    bool operator==(const JournalBody&) const = default;
};

} // namespace Quillmere::Tasks::Sync::Client
