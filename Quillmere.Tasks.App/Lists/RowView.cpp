/*
 * Turns the two list enums into fixed English names that match their enumerators, not texts
 * translated for display. Both overloads work alike: a switch returns the name, and a value
 * without a case falls through to its number.
 */
#include "Quillmere.Tasks.App/Lists/RowView.h"

#include "Quillmere.Tasks.App/Lists/CheckMode.h"

namespace Quillmere::Tasks::App::Views {

QString ToString(RowView view)
{
    // There is no default case, so a compiler that checks enum switches can report an enumerator
    // added without a name.
    switch (view) {
    case RowView::Inbox:
        return QStringLiteral("Inbox");
    case RowView::Today:
        return QStringLiteral("Today");
    case RowView::Upcoming:
        return QStringLiteral("Upcoming");
    case RowView::Anytime:
        return QStringLiteral("Anytime");
    case RowView::Someday:
        return QStringLiteral("Someday");
    case RowView::Logbook:
        return QStringLiteral("Logbook");
    case RowView::Trash:
        return QStringLiteral("Trash");
    case RowView::Project:
        return QStringLiteral("Project");
    case RowView::Area:
        return QStringLiteral("Area");
    case RowView::Tag:
        return QStringLiteral("Tag");
    case RowView::Search:
        return QStringLiteral("Search");
    case RowView::QuickFind:
        return QStringLiteral("QuickFind");
    case RowView::Person:
        return QStringLiteral("Person");
    case RowView::Deadlines:
        return QStringLiteral("Deadlines");
    case RowView::Repeating:
        return QStringLiteral("Repeating");
    }
    // Reached only by a value cast from outside the enumerators: 15, one past Repeating, gives
    // "15".
    return QString::number(static_cast<int>(view));
}

QString ToString(CheckMode mode)
{
    switch (mode) {
    case CheckMode::Complete:
        return QStringLiteral("Complete");
    case CheckMode::Reopen:
        return QStringLiteral("Reopen");
    case CheckMode::Disabled:
        return QStringLiteral("Disabled");
    }
    // Same fallback as for RowView, so an unknown mode still gives a non-empty text.
    return QString::number(static_cast<int>(mode));
}

} // namespace Quillmere::Tasks::App::Views
