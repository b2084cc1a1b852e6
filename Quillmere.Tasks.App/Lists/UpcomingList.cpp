/*
 * Supplies the Upcoming list's entries and decides which day a new to-do added there gets. Build
 * takes the store's "upcoming" view for the date its caller passes and hands it to
 * DatedListEntries, while NewTodoPlaceIn works out today from the list's own time provider.
 */
#include "Quillmere.Tasks.App/Lists/UpcomingList.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.App/Lists/DatedListEntries.h"
#include "Quillmere.Tasks.App/Controls/DeadlineText.h"
#include "Quillmere.Tasks.Sync.Client/Commands/StandardListView.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"

namespace Quillmere::Tasks::App::Views {

using Sync::Client::Commands::NewTodoPlace;

UpcomingList::UpcomingList(std::shared_ptr<Sync::Client::LocalStore> store,
                           std::shared_ptr<Foundation::TimeProvider> time, QObject* parent)
    : ListDefinition(parent), m_store(std::move(store)), m_time(std::move(time))
{
    if (!m_store)
        throw Foundation::ArgumentNullException(QStringLiteral("store"));
    if (!m_time)
        throw Foundation::ArgumentNullException(QStringLiteral("time"));
}

TodoListOptions UpcomingList::DefaultOptions()
{
    TodoListOptions options;
    options.AllowCreate = true;
    options.ShowSubtitle = true;
    options.Check = CheckMode::Complete;
    options.AllowTrash = true;
    options.AllowUndo = true;
    return options;
}

NewTodoPlace UpcomingList::NewTodoPlaceIn(const std::optional<QString>& groupKey) const
{
    static const QString dayPrefix = QStringLiteral("day:");
    // A key counts only if it has the exact lower-case prefix and the rest reads as a date. A
    // missing key, another kind of group or an unreadable date falls through to tomorrow.
    if (groupKey && groupKey->startsWith(dayPrefix, Qt::CaseSensitive))
        if (const std::optional<Foundation::Date> day =
                DeadlineText::TryDate(QStringView(*groupKey).mid(dayPrefix.size())))
            return NewTodoPlace::Day(*day);
    // Today is read at each call, so the default moves on at midnight: on 31 May it is 1 June, and
    // a day later 2 June.
    return NewTodoPlace::Day(DeadlineText::Today(m_time).AddDays(1));
}

ListEntries UpcomingList::Build(Foundation::Date today, const Foundation::Culture* culture)
{
    return DatedListEntries::Build(
        Sync::Client::Commands::StandardListView::Build(m_store.get(), QStringLiteral("upcoming"), today), today,
        culture);
}

} // namespace Quillmere::Tasks::App::Views
