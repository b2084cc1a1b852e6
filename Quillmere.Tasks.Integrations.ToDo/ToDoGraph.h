#pragma once

#include "Quillmere.Tasks.Integrations.ToDo/GraphJson.h"
#include "Quillmere.Tasks.Integrations.ToDo/ToDoEndpoints.h"

#include "Quillmere.Foundation/Date.h"
#include "Quillmere.Foundation/HttpTransport.h"
#include "Quillmere.Tasks.Sources.Abstractions/SourceArea.h"
#include "Quillmere.Tasks.Sources.Abstractions/SourceException.h"
#include "Quillmere.Tasks.Sources.Abstractions/SourceItem.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>
#include <stop_token>

namespace Quillmere::Tasks::Integrations::ToDo {

// The Graph requests of the To Do provider: the lists and the open tasks of a list, read page by
// page with a guard on the next links, every failure mapped to a source failure. Read only: GET
// requests alone. Holds only what it was built with, so calls may overlap on any threads.
class ToDoGraph {
public:
    // The request time-out of each page.
    static constexpr std::chrono::milliseconds RequestTimeout = std::chrono::seconds(100);

    explicit ToDoGraph(std::shared_ptr<Foundation::IHttpTransport> http, ToDoEndpoints endpoints = {});

    // The account's lists in the service's order.
    QFuture<QList<Sources::Abstractions::SourceArea>> ListAreasAsync(QString accessToken,
                                                                     std::stop_token cancellation) const;
    // The open tasks of one list, newest change first.
    QFuture<QList<Sources::Abstractions::SourceItem>> FetchAsync(Sources::Abstractions::SourceArea area,
                                                                 QString accessToken,
                                                                 std::stop_token cancellation) const;

    // The blocking forms behind the futures (for work already on a worker thread).
    QList<Sources::Abstractions::SourceArea> ListAreas(const QString& accessToken, std::stop_token cancellation) const;
    QList<Sources::Abstractions::SourceItem> Fetch(const Sources::Abstractions::SourceArea& area,
                                                   const QString& accessToken, std::stop_token cancellation) const;

    // Every entry of every page from the first address on.
    QList<GraphList> ReadAllLists(const QUrl& first, const QString& accessToken, std::stop_token cancellation) const;
    QList<GraphTask> ReadAllTasks(const QUrl& first, const QString& accessToken, std::stop_token cancellation) const;

    // The address of the account's lists, and of the open tasks of one list.
    QUrl ListsUrl() const;
    QUrl TasksUrl(const QString& areaId) const;
    // The web link that opens a task in the To Do web application.
    QUrl OpenUrl(const QString& taskId) const;
    Sources::Abstractions::SourceItem ToItem(const Sources::Abstractions::SourceArea& area, const GraphTask& task) const;

    // Whether a next link may be requested after the first address: https, same host, port and
    // path, no user information, no fragment; only the query may differ.
    static bool SafePage(const QUrl& first, const QUrl& candidate);
    // A next link as an absolute address, or the invalid-response failure.
    static QUrl NextPage(const QString& text);
    static QString ErrorCode(int status);
    static std::optional<Foundation::Date> Due(const std::optional<GraphDateTime>& dateTime);
    static std::optional<QString> Description(const std::optional<GraphBody>& body);
    // The status in words and its coarse category.
    static QString StatusName(const QString& status);
    static QString Category(const QString& status);
    // URI data escaping: every character outside the unreserved set percent-encoded.
    static QString EscapeData(const QString& text);

    static Sources::Abstractions::SourceException InvalidData();
    static Sources::Abstractions::SourceException Unreachable();

private:
    template <typename T, typename ReadPage>
    QList<T> ReadAll(const QUrl& first, const QString& accessToken, std::stop_token cancellation,
                     ReadPage readPage) const;
    QByteArray ReadPageBody(const QUrl& url, const QString& accessToken, std::stop_token cancellation) const;

    std::shared_ptr<Foundation::IHttpTransport> m_http;
    ToDoEndpoints m_endpoints;
};

} // namespace Quillmere::Tasks::Integrations::ToDo
