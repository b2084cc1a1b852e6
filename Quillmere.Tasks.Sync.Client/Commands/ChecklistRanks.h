#pragma once

#include "Quillmere.Tasks.Sync.Client/ChecklistRow.h"
#include "Quillmere.Tasks.Sync.Client/Commands/FieldChange.h"

#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

namespace Quillmere::Tasks::Sync::Client::Commands {

// Order keys for checklist items inserted among existing ones. An insertion never fails because of
// the neighbours' keys: where they leave no room (equal, missing, empty, malformed or out of order),
// the new items go right after the previous row and the rows that would otherwise sort wrongly get
// fresh keys.
class ChecklistRanks {
public:
    struct Plan {
        // The keys of the new items, ascending.
        QStringList Ranks;
        // Existing rows that need a fresh key: (index in the given rows, new key), in row order.
        QList<std::pair<qsizetype, QString>> Moved;
    };

    // Keys for count new items placed before rows[index] (index == rows.size(): at the end). The rows
    // are in display order. An invalid device digit fails as Rank::Between does.
    static Plan Insert(const QList<ChecklistRow>& rows, qsizetype index, qsizetype count, QChar digit);

    // The "placement" change that gives an existing item a new key.
    static FieldChange Move(const ChecklistRow& row, const QString& rank);
};

} // namespace Quillmere::Tasks::Sync::Client::Commands
