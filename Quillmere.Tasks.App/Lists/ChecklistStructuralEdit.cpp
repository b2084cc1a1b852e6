/*
 * Turns one key press in a checklist line into a single plan of changes. A line that is already
 * stored goes straight to the split planner. A drafted line is first committed between its
 * neighbours, and the planner then works on the rows that result. The changes of both steps are
 * joined at the end, so the caller applies one result.
 */
#include "Quillmere.Tasks.App/Lists/ChecklistStructuralEdit.h"

#include "Quillmere.Tasks.Sync.Client/Commands/ChecklistDraft.h"
#include "Quillmere.Tasks.Sync.Client/Commands/ChecklistSplitCommands.h"
#include "Quillmere.Tasks.Sync.Core/Rank.h"

namespace Quillmere::Tasks::App {

namespace Commands = Sync::Client::Commands;
using Sync::Client::ChecklistRow;

Commands::ChecklistSplitResult ChecklistStructuralEdit::Create(const QList<ChecklistRow>& rows, const QString& todoId,
                                                               const std::optional<QString>& itemId,
                                                               const std::optional<QString>& afterItemId,
                                                               const QString& text, qsizetype selectionStart,
                                                               qsizetype selectionLength,
                                                               Commands::ChecklistSplitKey key, QChar rankDigit,
                                                               const std::function<QString()>& newId)
{
    QList<ChecklistRow> current = rows;
    QString id;
    std::optional<Commands::ChecklistSplitResult> committed;
    if (itemId) {
        id = *itemId;
    } else {
        // The drafted line is stored first, right after the item it follows.
        qsizetype at = -1;
        // The search stops at the first match. An unknown afterItemId leaves the index at -1, the
        // same as none, so the rank is then taken for the top.
        if (afterItemId)
            for (qsizetype i = 0; i < rows.size() && at < 0; ++i)
                if (rows[i].Id.compare(*afterItemId, Qt::CaseSensitive) == 0)
                    at = i;
        // The new rank must fall between the two neighbours. After the second of three rows, at is
        // 1 and the bounds are the ranks of rows 1 and 2. At the top, at is -1, so lower is empty
        // and upper is the rank of row 0; after the last row upper is empty.
        const QString lower = at >= 0 ? rows[at].Rank.value_or(QString()) : QString();
        const QString upper = at + 1 < rows.size() ? rows[at + 1].Rank.value_or(QString()) : QString();
        const Commands::ChecklistDraft draft{todoId, afterItemId, Sync::Core::Rank::Between(lower, upper, rankDigit)};
        committed = Commands::ChecklistSplitCommands::CommitDraft(rows, &draft, text, newId);
        // An empty drafted line stays a draft: there is no line yet for the key to act on.
        if (!committed->ItemId)
            return *committed;
        current = committed->Rows;
        id = *committed->ItemId;
    }
    Commands::ChecklistSplitResult plan = Commands::ChecklistSplitCommands::Create(
        current, id, text, selectionStart, selectionLength, key, rankDigit, newId, true);
    // The commit's changes go first, because the planned ones act on a line that exists only once
    // the commit is applied.
    if (committed)
        plan.Changes = committed->Changes + plan.Changes;
    return plan;
}

} // namespace Quillmere::Tasks::App
