/*
 * Plans a paste of several lines as field changes. Create locates the anchor row, overwrites it
 * with the first line when an existing item is the target, asks ChecklistRanks for the keys of the
 * remaining lines as one block, and builds each new item through ChecklistSplitCommands.
 */
#include "Quillmere.Tasks.Sync.Client/Commands/ChecklistPasteCommands.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sync.Client/Commands/ChecklistRanks.h"
#include "Quillmere.Tasks.Sync.Client/Commands/ChecklistSplitCommands.h"
#include "Quillmere.Tasks.Sync.Client/FieldJson.h"

#include <algorithm>

namespace Quillmere::Tasks::Sync::Client::Commands {

using Foundation::ArgumentNullException;

QList<FieldChange> ChecklistPasteCommands::Create(const ChecklistPasteTarget* target, const QList<ChecklistRow>& current,
                                                  const QList<Tasks::Core::ClipboardChecklistItem>& lines,
                                                  QChar rankDigit, const std::function<QString()>& newId)
{
    if (!target)
        throw ArgumentNullException(QStringLiteral("target"));
    if (!newId)
        throw ArgumentNullException(QStringLiteral("newId"));
    if (lines.isEmpty())
        return {};

    const std::optional<QString>& anchor = target->ExistingId ? target->ExistingId : target->AfterId;
    qsizetype a = -1;
    if (anchor) {
        const auto found = std::find_if(current.begin(), current.end(),
                                        [&](const ChecklistRow& row) { return row.Id == *anchor; });
        if (found != current.end())
            a = found - current.begin();
    }
    // Only a missing existing item stops the paste. An AfterId that is not among the rows leaves a
    // at -1, so the lines go in at index 0.
    if (target->ExistingId && a < 0)
        return {};

    QList<FieldChange> changes;
    qsizetype first = 0;
    if (target->ExistingId) {
        const ChecklistRow& row = current[a];
        const auto& line = lines.first();
        // The change is addressed by FirstId but its old values come from the ExistingId row, so
        // the two ids must be equal.
        changes.append(FieldChange{target->FirstId,
                                   {{QStringLiteral("title"), FieldJson::Of(line.Title)},
                                    {QStringLiteral("checked"), FieldJson::Of(line.Checked)}},
                                   {{QStringLiteral("title"), FieldJson::Of(row.Title)},
                                    {QStringLiteral("checked"), FieldJson::Of(row.Checked)}}});
        first = 1;
    }
    if (first == lines.size())
        return changes;

    // With three lines pasted into row 2, a is 2 and first is 1: two keys are made before index 3,
    // and line i takes Ranks[i - 1].
    const ChecklistRanks::Plan plan = ChecklistRanks::Insert(current, a + 1, lines.size() - first, rankDigit);
    QStringList taken;
    for (qsizetype i = first; i < lines.size(); ++i) {
        QString id;
        if (i == 0) {
            // The caller made the first id; it must be as new as the ones from the source.
            const QString firstId = target->FirstId;
            id = ChecklistSplitCommands::NewId(current, [&] { return firstId; }, taken);
        } else {
            id = ChecklistSplitCommands::NewId(current, newId, taken);
        }
        // Ids made earlier in this paste are not in current, so a repeat is caught only through
        // this list.
        taken.append(id);
        changes.append(ChecklistSplitCommands::CreateItem(id, target->TodoId, plan.Ranks[i - first], lines[i].Title,
                                                          lines[i].Checked));
    }
    for (const auto& [index, rank] : plan.Moved)
        changes.append(ChecklistRanks::Move(current[index], rank));
    return changes;
}

} // namespace Quillmere::Tasks::Sync::Client::Commands
