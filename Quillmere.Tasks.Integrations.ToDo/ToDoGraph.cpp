/*
 * Reads task lists and open tasks from Microsoft Graph and turns them into source areas and items.
 * ListAreas and Fetch build the first address, and ReadAll follows the next links from there,
 * checking each address before ReadPageBody sends the access token to it. Only when the last page
 * has been read are the entries validated and converted, so a failure on a later page yields an
 * exception and no partial list. The async forms run the same blocking code on a copy of the
 * object.
 */
#include "Quillmere.Tasks.Integrations.ToDo/ToDoGraph.h"

#include "Quillmere.Foundation/Async.h"
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/Instant.h"
#include "Quillmere.Tasks.Core/MarkupNotesText.h"

#include <QDateTime>
#include <QSet>

#include <algorithm>

namespace Quillmere::Tasks::Integrations::ToDo {

using Foundation::Date;
using Foundation::FormatException;
using Foundation::HttpRequest;
using Foundation::HttpRequestError;
using Foundation::HttpResponse;
using Foundation::OffsetInstant;
using Foundation::OperationCanceledException;
using Sources::Abstractions::SourceArea;
using Sources::Abstractions::SourceException;
using Sources::Abstractions::SourceItem;

namespace {

const QString RequestFailed = QStringLiteral("Microsoft To Do request failed.");

int EffectivePort(const QUrl& url)
{
    const QString scheme = url.scheme();
    return url.port(scheme == u"https" ? 443 : scheme == u"http" ? 80 : -1);
}

// A date and time with its offset; one written without an offset is taken as local time here.
std::optional<OffsetInstant> ParseChanged(const QString& text)
{
    if (std::optional<OffsetInstant> parsed = OffsetInstant::Parse(text))
        return parsed;
    // Appending Z reads the wall clock as if it were UTC; the local offset is taken off below. At
    // UTC+2, "2024-05-01T10:00:00" parses as 10:00 UTC, gets an offset of 120 minutes and ends as
    // 08:00 UTC.
    const std::optional<OffsetInstant> wall = OffsetInstant::Parse(text + u'Z');
    if (!wall)
        return std::nullopt;
    const std::int64_t ticks = wall->Utc.Ticks();
    const Date date = Date::FromDayNumber(ticks / Foundation::Instant::TicksPerDay);
    const std::int64_t secondOfDay = ticks % Foundation::Instant::TicksPerDay / Foundation::Instant::TicksPerSecond;
    // Built from whole seconds, since it serves only to look up the offset in force at that local
    // time. The fraction of a second survives in ticks.
    const QDateTime local(date.ToQDate(),
                          QTime(int(secondOfDay / 3600), int(secondOfDay / 60 % 60), int(secondOfDay % 60)),
                          Qt::LocalTime);
    const int offsetMinutes = local.isValid() ? local.offsetFromUtc() / 60 : 0;
    const std::int64_t utc = ticks - offsetMinutes * Foundation::Instant::TicksPerMinute;
    // Near either end of the range the shift can leave what an Instant holds, so the result is
    // checked before FromTicks.
    if (utc < 0 || utc > Foundation::Instant::MaxTicks)
        return std::nullopt;
    return OffsetInstant{Foundation::Instant::FromTicks(utc), offsetMinutes};
}

void ThrowIfCanceled(const std::stop_token& cancellation)
{
    if (cancellation.stop_requested())
        throw OperationCanceledException();
}

} // namespace

ToDoGraph::ToDoGraph(std::shared_ptr<Foundation::IHttpTransport> http, ToDoEndpoints endpoints)
    : m_http(std::move(http)), m_endpoints(std::move(endpoints))
{
    if (!m_http)
        throw Foundation::ArgumentNullException(QStringLiteral("http"));
}

// Returns the exception for the caller to throw. The text is fixed and carries nothing from the
// response.
SourceException ToDoGraph::InvalidData()
{
    return SourceException(SourceException::Other, QStringLiteral("Invalid Microsoft To Do response."));
}

SourceException ToDoGraph::Unreachable()
{
    return SourceException(SourceException::Unreachable, QStringLiteral("Microsoft To Do is unavailable."));
}

// Time-outs (408), throttling (429) and server errors (500 and up) count as unreachable, like a
// failed connection. The remaining statuses, such as 400 or an unfollowed 302, become Other.
QString ToDoGraph::ErrorCode(int status)
{
    switch (status) {
    case 401:
        return SourceException::Unauthorized;
    case 403:
        return SourceException::Forbidden;
    case 404:
        return SourceException::NotFound;
    case 408:
    case 429:
        return SourceException::Unreachable;
    default:
        return status >= 500 ? SourceException::Unreachable : SourceException::Other;
    }
}

QString ToDoGraph::EscapeData(const QString& text)
{
    // Unreserved characters (RFC 3986) are never encoded; everything else is.
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QUrl ToDoGraph::ListsUrl() const
{
    QUrl url = m_endpoints.GraphBase;
    url.setPath(QStringLiteral("/v1.0/me/todo/lists"));
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}

// The id is escaped first and set in strict mode, which takes the percent signs as encoding
// already done; the default mode would encode them again. An id "a/b" becomes "a%2Fb" and stays
// one path segment. The filter asks the service to leave out completed tasks.
QUrl ToDoGraph::TasksUrl(const QString& areaId) const
{
    QUrl url = ListsUrl();
    url.setPath(url.path(QUrl::FullyEncoded) + u'/' + EscapeData(areaId) + QStringLiteral("/tasks"),
                QUrl::StrictMode);
    url.setQuery(QStringLiteral("$filter=status%20ne%20%27completed%27"), QUrl::StrictMode);
    return url;
}

QUrl ToDoGraph::OpenUrl(const QString& taskId) const
{
    // Equals signs go back to their literal form while the rest stays escaped: "A+b=" gives
    // "A%2Bb=".
    const QString id = EscapeData(taskId).replace(QStringLiteral("%3D"), QStringLiteral("="));
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(m_endpoints.WebHost);
    url.setPath(QStringLiteral("/tasks/id/") + id + QStringLiteral("/details"), QUrl::StrictMode);
    return url;
}

// The access token goes to whatever address passes here, so a next link must not lead to another
// host or resource. Paths are compared in encoded form, which keeps "%2F" distinct from a real
// slash.
bool ToDoGraph::SafePage(const QUrl& first, const QUrl& candidate)
{
    return candidate.scheme() == u"https" && candidate.host() == first.host() &&
           EffectivePort(candidate) == EffectivePort(first) &&
           candidate.path(QUrl::FullyEncoded) == first.path(QUrl::FullyEncoded) &&
           candidate.userInfo().isEmpty() && !candidate.hasFragment();
}

// An empty or relative link is a broken response, not the end of the list; ReadAll ends only when
// the link is absent.
QUrl ToDoGraph::NextPage(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (text.isEmpty() || !url.isValid() || url.isRelative())
        throw InvalidData();
    return url;
}

// Takes the calendar date as written, without time or time zone, so it cannot shift by a day:
// "2024-05-01T00:00:00" gives 2024-05-01. A missing value means no due date, but one that is too
// short or unreadable fails the item.
std::optional<Date> ToDoGraph::Due(const std::optional<GraphDateTime>& dateTime)
{
    if (!dateTime)
        return std::nullopt;
    if (!dateTime->DateTime || dateTime->DateTime->size() < 10)
        throw InvalidData();
    const std::optional<Date> date = Date::ParseIso(QStringView(*dateTime->DateTime).left(10));
    if (!date)
        throw InvalidData();
    return date;
}

// A body without a content type counts as no description. Plain text passes unchanged, HTML is
// reduced to notes text, and an unknown type is an error, so raw markup is not shown as text.
std::optional<QString> ToDoGraph::Description(const std::optional<GraphBody>& body)
{
    if (!body || !body->ContentType)
        return std::nullopt;
    if (*body->ContentType == u"text")
        return body->Content;
    if (*body->ContentType == u"html")
        return Core::MarkupNotesText::Project(body->Content.value_or(QString()));
    throw InvalidData();
}

// An unknown status is shown as the service wrote it, so a new value does not fail the fetch.
QString ToDoGraph::StatusName(const QString& status)
{
    if (status == u"notStarted")
        return QStringLiteral("Not started");
    if (status == u"inProgress")
        return QStringLiteral("In progress");
    if (status == u"waitingOnOthers")
        return QStringLiteral("Waiting on others");
    if (status == u"deferred")
        return QStringLiteral("Deferred");
    return status;
}

// Everything except "notStarted" counts as in progress, unknown values included. Completed tasks
// must be removed beforehand, as Fetch does.
QString ToDoGraph::Category(const QString& status)
{
    return status == u"notStarted" ? QStringLiteral("open") : QStringLiteral("in_progress");
}

// Id, change time and status are required, and a missing title becomes an empty string. Due and
// Description may throw as well, so one malformed task fails the whole Fetch instead of silently
// vanishing from the result.
SourceItem ToDoGraph::ToItem(const SourceArea& area, const GraphTask& task) const
{
    if (!task.Id || task.Id->isEmpty())
        throw InvalidData();
    if (!task.LastModifiedDateTime)
        throw InvalidData();
    const std::optional<OffsetInstant> changedAt = ParseChanged(*task.LastModifiedDateTime);
    if (!changedAt)
        throw InvalidData();
    if (!task.Status || task.Status->isEmpty())
        throw InvalidData();
    return SourceItem{area.Id,
                      *task.Id,
                      task.Title.value_or(QString()),
                      OpenUrl(*task.Id),
                      std::nullopt,
                      QStringLiteral("open"),
                      Due(task.DueDateTime),
                      area.Name,
                      *changedAt,
                      Description(task.Body),
                      StatusName(*task.Status),
                      Category(*task.Status)};
}

QByteArray ToDoGraph::ReadPageBody(const QUrl& url, const QString& accessToken, std::stop_token cancellation) const
{
    HttpRequest request;
    request.Method = "GET";
    request.Url = url;
    // Redirects are not followed, so the token reaches only the address that was checked.
    request.Redirects = Foundation::HttpRedirects::None;
    request.SetHeader("Authorization", "Bearer " + accessToken.toUtf8());
    HttpResponse response;
    try {
        response = Foundation::Async::Await(m_http->SendAsync(std::move(request), cancellation, RequestTimeout),
                                            cancellation);
    } catch (const OperationCanceledException&) {
        // The same exception type reports both a stop by the caller and the time-out of the
        // request. Only the stop token tells them apart: a requested stop passes through as a
        // cancellation, a time-out becomes Unreachable.
        if (cancellation.stop_requested())
            throw;
        throw Unreachable(); // the request's own time-out
    } catch (const HttpRequestError&) {
        throw Unreachable();
    } catch (const Foundation::IOException&) {
        throw Unreachable();
    }
    if (!response.IsSuccess())
        throw SourceException(ErrorCode(response.StatusCode), RequestFailed);
    return std::move(response.Body);
}

// Gathers the entries of all pages in service order. Defined here because its only uses, the two
// wrappers below, are in this file; they supply the JSON reader for their entry type.
template <typename T, typename ReadPage>
QList<T> ToDoGraph::ReadAll(const QUrl& first, const QString& accessToken, std::stop_token cancellation,
                            ReadPage readPage) const
{
    std::optional<QUrl> next = first;
    QSet<QString> seen;
    QList<T> entries;
    while (next) {
        ThrowIfCanceled(cancellation);
        const QString text = next->toString(QUrl::FullyEncoded);
        // The first address is checked against itself too, so a base that is not https fails
        // before a request is sent. The set of visited addresses stops a chain of links that
        // returns to an earlier page, which would otherwise loop forever.
        if (!SafePage(first, *next) || seen.contains(text))
            throw InvalidData();
        seen.insert(text);
        const QByteArray body = ReadPageBody(*next, accessToken, cancellation);
        // A stop that arrives while the page is loading takes effect here, before parsing.
        ThrowIfCanceled(cancellation);
        std::optional<GraphPage<T>> page;
        try {
            page = readPage(body);
        } catch (const FormatException&) {
            throw InvalidData();
        }
        if (!page || !page->Value)
            throw InvalidData();
        // A null entry in the array makes the response invalid; it is not skipped.
        for (const std::optional<T>& entry : *page->Value) {
            if (!entry)
                throw InvalidData();
            entries.append(*entry);
        }
        if (page->NextLink)
            next = NextPage(*page->NextLink);
        else
            next.reset();
    }
    return entries;
}

QList<GraphList> ToDoGraph::ReadAllLists(const QUrl& first, const QString& accessToken,
                                         std::stop_token cancellation) const
{
    return ReadAll<GraphList>(first, accessToken, std::move(cancellation), GraphJson::ReadListPage);
}

QList<GraphTask> ToDoGraph::ReadAllTasks(const QUrl& first, const QString& accessToken,
                                         std::stop_token cancellation) const
{
    return ReadAll<GraphTask>(first, accessToken, std::move(cancellation), GraphJson::ReadTaskPage);
}

QList<SourceArea> ToDoGraph::ListAreas(const QString& accessToken, std::stop_token cancellation) const
{
    QList<SourceArea> areas;
    for (const GraphList& list : ReadAllLists(ListsUrl(), accessToken, std::move(cancellation))) {
        // An area needs both an id, for its task address, and a name to show.
        if (!list.Id || list.Id->isEmpty() || !list.DisplayName || list.DisplayName->isEmpty())
            throw InvalidData();
        areas.append(SourceArea{*list.Id, *list.DisplayName});
    }
    return areas;
}

QList<SourceItem> ToDoGraph::Fetch(const SourceArea& area, const QString& accessToken,
                                   std::stop_token cancellation) const
{
    QList<SourceItem> items;
    for (const GraphTask& task : ReadAllTasks(TasksUrl(area.Id), accessToken, std::move(cancellation))) {
        if (!task.Status || task.Status->isEmpty())
            throw InvalidData();
        // The query already filters on status; this check keeps completed tasks out even if the
        // service returns one, since ToItem would label it as open.
        if (*task.Status == u"completed")
            continue;
        items.append(ToItem(area, task));
    }
    // Compares the UTC instants, so different offsets do not affect the order. The stable sort
    // keeps the service's order among tasks changed at the same instant.
    std::stable_sort(items.begin(), items.end(), [](const SourceItem& a, const SourceItem& b) {
        return a.ChangedAt.Utc > b.ChangedAt.Utc;
    });
    return items;
}

QFuture<QList<SourceArea>> ToDoGraph::ListAreasAsync(QString accessToken, std::stop_token cancellation) const
{
    // The task captures a copy of the graph, so the original may be destroyed before the future
    // finishes; the copied shared pointer keeps the transport alive.
    return Foundation::Async::Run<QList<SourceArea>>(
        [graph = *this, accessToken = std::move(accessToken), cancellation] {
            return graph.ListAreas(accessToken, cancellation);
        });
}

QFuture<QList<SourceItem>> ToDoGraph::FetchAsync(SourceArea area, QString accessToken,
                                                 std::stop_token cancellation) const
{
    return Foundation::Async::Run<QList<SourceItem>>(
        [graph = *this, area = std::move(area), accessToken = std::move(accessToken), cancellation] {
            return graph.Fetch(area, accessToken, cancellation);
        });
}

} // namespace Quillmere::Tasks::Integrations::ToDo
