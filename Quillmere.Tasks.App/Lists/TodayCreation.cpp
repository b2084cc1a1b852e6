/*
 * Works out where a new Today to-do is drafted and which rank it gets. Context turns the selected
 * row into an insertion index and a place; once the draft is among the shown items, Ranks derives
 * its rank from the neighbours. Nothing is written here: rank changes to existing rows are handed
 * back as Moves beside the draft's own rank.
 */
#include "Quillmere.Tasks.App/Lists/TodayCreation.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.App/Lists/GroupHeader.h"
#include "Quillmere.Tasks.App/Lists/TodoItem.h"
#include "Quillmere.Tasks.App/Lists/TodayListEntries.h"
#include "Quillmere.Tasks.Sync.Client/Commands/ListCommands.h"
#include "Quillmere.Tasks.Sync.Core/Rank.h"

namespace Quillmere::Tasks::App::Views {

using Sync::Client::Commands::ListCommands;
using Sync::Client::Commands::NewTodoPlace;
using Sync::Core::Rank;

namespace {

// An absent rank as Rank::Between takes it: the null text.
QString KeyOrNull(const std::optional<QString>& rank)
{
    return rank ? *rank : QString();
}

} // namespace

// Compares pointers, so another object showing the same to-do is not a match.
int TodayCreation::IndexOf(const QList<QObject*>& items, const QObject* item)
{
    if (!item)
        return -1;
    for (qsizetype i = 0; i < items.size(); ++i)
        if (items[i] == item)
            return static_cast<int>(i);
    return -1;
}

TodayCreationContext TodayCreation::Context(const QList<QObject*>* items, const TodoItem* anchor,
                                            Foundation::Date today)
{
    if (!items)
        throw Foundation::ArgumentNullException(QStringLiteral("items"));
    const int index = IndexOf(*items, anchor);
    // With no selection, an anchor outside the list or one without a saved row, the draft goes to
    // the top and takes no project, area or evening from it.
    if (index < 0 || !anchor->Row())
        return {0, NewTodoPlace::Today(today, false)};
    const Sync::Client::TodoRow& row = *anchor->Row();
    NewTodoPlace place = NewTodoPlace::Today(today, TodayListEntries::IsThisEvening(row, today.ToIso()));
    place.ProjectId = row.ProjectId;
    place.AreaId = row.AreaId;
    return {index + 1, place};
}

TodayCreationRanks TodayCreation::Ranks(const QList<QObject*>* items, const TodoItem* draft, const TodoItem* rowAbove,
                                        bool grouped, QChar rankDigit)
{
    if (!items)
        throw Foundation::ArgumentNullException(QStringLiteral("items"));
    const int draftIndex = IndexOf(*items, draft);
    if (draftIndex < 0)
        throw Foundation::ArgumentException(QStringLiteral("Draft must be in visible items."), QStringLiteral("draft"));

    // The saved to-dos below the draft, up to the next group (only the evening one when not grouped).
    QList<const TodoItem*> candidates;
    for (qsizetype i = draftIndex + 1; i < items->size(); ++i) {
        if (const auto* header = qobject_cast<const GroupHeader*>(items->at(i))) {
            // Ungrouped, a header other than the evening one is passed over and the rows after it
            // still count as candidates.
            if (grouped || header->Key() == TodayListEntries::EveningKey())
                break;
            continue;
        }
        const auto* todo = qobject_cast<const TodoItem*>(items->at(i));
        // ChangeRank below needs the saved row, so items without one are left out.
        if (todo && todo != draft && todo->Row())
            candidates.append(todo);
    }

    const std::optional<QString> before = rowAbove ? rowAbove->Rank() : std::nullopt;
    const std::optional<QString> after = candidates.isEmpty() ? std::nullopt : candidates.first()->Rank();
    // An absent neighbour leaves that side open, and strictly ascending ranks leave room between
    // them; either way no existing row has to move.
    if (!before || !after || QString::compare(*before, *after, Qt::CaseSensitive) < 0)
        return {Rank::Between(KeyOrNull(before), KeyOrNull(after), rankDigit), {}};
    if (QString::compare(*before, *after, Qt::CaseSensitive) > 0)
        throw Foundation::InvalidOperationException(QStringLiteral("Today rows are not in ascending rank order."));

    // A tie: the draft and the tied rows after it, in their shown order, share the room up to the next rank.
    qsizetype run = 0;
    // With rank B above and B, B, D below, run is 2 and next is D: the draft gets a rank between B
    // and D, then each tied row gets one between its predecessor's new rank and D. If the ties
    // reach the last candidate, next is null and the upper side stays open.
    while (run < candidates.size() && candidates[run]->Rank() == before)
        ++run;
    const QString next = run < candidates.size() ? KeyOrNull(candidates[run]->Rank()) : QString();
    TodayCreationRanks result{Rank::Between(*before, next, rankDigit), {}};
    QString previous = result.Rank;
    for (qsizetype i = 0; i < run; ++i) {
        previous = Rank::Between(previous, next, rankDigit);
        result.Moves.append(ListCommands::ChangeRank(&*candidates[i]->Row(), previous));
    }
    return result;
}

} // namespace Quillmere::Tasks::App::Views
