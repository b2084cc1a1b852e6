#pragma once

#include <QString>

namespace Quillmere::Tasks::Sync::Client::History {

// One list row named for an undo or redo step: its kind ("todo", "heading" or "project") and the
// entity id. Two rows are equal when both texts are ordinally equal.
struct HistoryRow {
    QString Kind;
    QString Id;

    bool operator==(const HistoryRow&) const = default;
};

} // namespace Quillmere::Tasks::Sync::Client::History
