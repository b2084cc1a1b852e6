#pragma once

#include "Quillmere.Foundation/Date.h"
#include "Quillmere.Tasks.Sync.Client/Commands/FieldChange.h"
#include "Quillmere.Tasks.Sync.Client/Commands/NewTodoPlace.h"

#include <QChar>
#include <QList>
#include <QObject>
#include <QString>

namespace Quillmere::Tasks::App {
class TodoItem;
}

namespace Quillmere::Tasks::App::Views {

// Where the Today list puts a new to-do's draft row: its index in the shown rows and its place.
struct TodayCreationContext {
    int Index = 0;
    Sync::Client::Commands::NewTodoPlace Place;

    bool operator==(const TodayCreationContext&) const = default;
};

// The rank of a new to-do in Today and the rank changes of existing rows written with it.
struct TodayCreationRanks {
    QString Rank;
    QList<Sync::Client::Commands::FieldChange> Moves;

    bool operator==(const TodayCreationRanks&) const = default;
};

// Where a new to-do goes in Today: directly under the selected row, taking its project, area and
// evening, or at the top; and its rank among the rows below it, re-ranking a run of tied rows so the new
// one sits between distinct keys. Pure functions over the shown row models (TodoItem, GroupHeader, ...)
// in display order; errors propagate to the caller, which keeps its draft.
class TodayCreation {
public:
    // The draft's index and place for the anchor (the row selected when the draft starts, or null).
    // A null list fails with ArgumentNullException ("items").
    static TodayCreationContext Context(const QList<QObject*>* items, const TodoItem* anchor, Foundation::Date today);

    // The draft's rank between the row above and the rows below it up to the next group header (the
    // "evening" header when not grouped), and the moves of tied rows. A null list fails with
    // ArgumentNullException ("items"); a draft not among the items with ArgumentException "Draft must be
    // in visible items." ("draft"); rows above and below out of order with InvalidOperationException
    // "Today rows are not in ascending rank order.".
    static TodayCreationRanks Ranks(const QList<QObject*>* items, const TodoItem* draft, const TodoItem* rowAbove,
                                    bool grouped, QChar rankDigit);

    // The position of that exact object among the items; -1 when absent or null.
    static int IndexOf(const QList<QObject*>& items, const QObject* item);
};

} // namespace Quillmere::Tasks::App::Views
