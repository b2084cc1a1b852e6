/*
 * Builds the Logbook's rows by merging a page of logged to-dos with the logged projects, sorting
 * them by completion and putting a header wherever the local day's title changes. The page size
 * and the has-more flag carry state between builds: a build sets the flag, the footer link shows
 * by it, and a click on the link enlarges the page and announces a change. Sorting has to come
 * before grouping, because a header is decided only against the row before.
 */
#include "Quillmere.Tasks.App/Lists/LogbookList.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/Instant.h"
#include "Quillmere.Foundation/TimeProvider.h"
#include "Quillmere.Tasks.App/Controls/DeadlineText.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.App/Lists/Subtitles.h"
#include "Quillmere.Tasks.App/Lists/ListGroups.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Client/LogbookPolicy.h"

#include <QDateTime>
#include <QTimeZone>

#include <algorithm>

namespace Quillmere::Tasks::App::Views {

using Foundation::Date;
using Sync::Client::AreaRow;
using Sync::Client::LogbookPolicy;
using Sync::Client::ProjectRow;
using Sync::Client::TodoRow;

std::optional<Date> LogbookGroups::LocalDay(const std::optional<QString>& completion,
                                            const Foundation::TimeProvider* time)
{
    if (!time)
        throw Foundation::ArgumentNullException(QStringLiteral("time"));
    // The same reading as the store's order, so a day's rows always stand together.
    const std::optional<std::int64_t> ticks = LogbookPolicy::CompletionTicks(completion);
    if (!ticks)
        return std::nullopt;
    // The zone is applied before the date is taken: a completion at 23:30 UTC falls on the next
    // day in a zone two hours ahead.
    const QDateTime local = Foundation::Instant::FromTicks(*ticks).ToQDateTime().toTimeZone(time->LocalTimeZone());
    return Date::FromQDate(local.date());
}

QString LogbookGroups::Title(Date day, Date today, const Foundation::Culture* culture)
{
    if (!culture)
        throw Foundation::ArgumentNullException(QStringLiteral("culture"));
    if (day == today)
        return Strings::Get(QStringLiteral("Logbook_Today"));
    // Day numbers make this hold across month and year ends; widening to 64 bits first keeps the
    // addition from overflowing.
    if (std::int64_t(day.DayNumber()) + 1 == today.DayNumber())
        return Strings::Get(QStringLiteral("Logbook_Yesterday"));
    QString title = DeadlineText::MonthDay(day, *culture);
    // The year is padded to four digits, so 987 would read "0987".
    if (day.Year() != today.Year())
        title += u' ' + QStringLiteral("%1").arg(day.Year(), 4, 10, QChar(u'0'));
    return title;
}

QString LogbookGroups::Key(const std::optional<Date>& day)
{
    return day ? QStringLiteral("day:") + QString::number(day->DayNumber()) : QStringLiteral("day:none");
}

LogbookList::LogbookList(std::shared_ptr<Sync::Client::LocalStore> store,
                         std::shared_ptr<Foundation::TimeProvider> time, QObject* parent)
    : ListDefinition(parent), m_store(std::move(store)), m_time(std::move(time))
{
    if (!m_store)
        throw Foundation::ArgumentNullException(QStringLiteral("store"));
    if (!m_time)
        throw Foundation::ArgumentNullException(QStringLiteral("time"));
}

TodoListOptions LogbookList::DefaultOptions()
{
    TodoListOptions options;
    options.ShowSubtitle = true;
    options.AllowTrash = true;
    options.AllowUndo = true;
    options.Check = CheckMode::Reopen;
    options.EmptyGlyph = QString(QChar(0xE73A));
    return options;
}

std::optional<QString> LogbookList::FooterLinkText() const
{
    // The flag comes from the last build, so there is no link before the first one.
    if (!m_hasMore)
        return std::nullopt;
    return Strings::Get(QStringLiteral("Logbook_MoreItems"));
}

void LogbookList::FooterLinkInvoked()
{
    // The page grows before the change is raised, so a build that follows reads the larger size.
    m_pageSize += PageStep;
    RaiseChanged();
}

ListEntries LogbookList::Build(Date today, const Foundation::Culture* culture)
{
    // Asks for one row more than the page shows: with a page of 100, getting 101 rows proves there
    // are more, and the extra one is only counted.
    const QList<TodoRow> rows = m_store->Logbook(m_pageSize + 1, 0);
    m_hasMore = rows.size() > m_pageSize;

    const ProjectsById projects = ListGroups::ById(m_store->Projects());
    const AreasById areas = ListGroups::ById(m_store->Areas());

    // Keeps the parsed ticks beside the text, so the sort doesn't parse a completion at each
    // comparison.
    struct Logged {
        std::optional<QString> Completion;
        std::optional<std::int64_t> Ticks;
        ListEntry Entry;
    };
    QList<Logged> logged;
    const qsizetype shown = std::min<qsizetype>(rows.size(), m_pageSize);
    logged.reserve(shown);
    for (qsizetype i = 0; i < shown; ++i) {
        const TodoRow& row = rows[i];
        logged.append({row.CompletedAt, LogbookPolicy::CompletionTicks(row.CompletedAt),
                       TodoEntry{row, Subtitles::ForTodo(row, &projects, &areas), {}, false, false, {}}});
    }
    // Projects neither count towards the page nor set the has-more flag, so a project older than
    // the last to-do shown still appears.
    for (const ProjectRow& project : m_store->LogbookProjects())
        logged.append({project.CompletedAt, LogbookPolicy::CompletionTicks(project.CompletedAt),
                       ProjectEntry{project, 1.0, Subtitles::ForProject(project, &areas), std::nullopt}});

    // Newest first; rows without a readable completion last; ties keep to-dos before projects.
    std::stable_sort(logged.begin(), logged.end(), [](const Logged& a, const Logged& b) {
        if (a.Ticks && b.Ticks)
            return *a.Ticks > *b.Ticks;
        // Two unreadable completions compare as equal, which keeps the ordering consistent and
        // leaves them in the order they were added.
        return a.Ticks.has_value() && !b.Ticks.has_value();
    });

    ListEntries entries;
    // No value yet differs from the empty title of undated rows, so a list that starts with such a
    // row still gets its "day:none" header.
    std::optional<QString> previous;
    for (const Logged& item : logged) {
        const std::optional<Date> day = LogbookGroups::LocalDay(item.Completion, m_time.get());
        const QString title = day ? LogbookGroups::Title(*day, today, culture) : QString();
        if (!previous || *previous != title) {
            HeaderEntry header;
            header.HeaderKey = LogbookGroups::Key(day);
            header.Title = title;
            entries.append(header);
            previous = title;
        }
        entries.append(item.Entry);
    }
    return entries;
}

} // namespace Quillmere::Tasks::App::Views
