#include "Quillmere.Tasks.Integrations.ToDo/ToDoGraph.h"
#include "tests/common/TestSupport.h"
#include "tests/support/ScriptedHttpTransport.h"

#include "Quillmere.Foundation/Async.h"
#include "Quillmere.Foundation/Errors.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Quillmere::Tasks::Integrations::ToDo;
using Quillmere::Foundation::Async::Await;
using Quillmere::Foundation::HttpRedirects;
using Quillmere::Foundation::HttpRequest;
using Quillmere::Foundation::HttpResponse;
using Quillmere::Foundation::OperationCanceledException;
using Quillmere::Testing::ScriptedHttpTransport;
using Quillmere::Tasks::Sources::Abstractions::SourceArea;
using Quillmere::Tasks::Sources::Abstractions::SourceException;
using Quillmere::Tasks::Sources::Abstractions::SourceItem;

namespace {

const QString Lists = QStringLiteral("https://graph.test/v1.0/me/todo/lists");

ToDoEndpoints TestEndpoints()
{
    ToDoEndpoints endpoints;
    endpoints.GraphBase = QUrl(QStringLiteral("https://graph.test"));
    endpoints.WebHost = QStringLiteral("todo.test");
    return endpoints;
}

struct Fixture {
    std::shared_ptr<ScriptedHttpTransport> http = std::make_shared<ScriptedHttpTransport>();
    ToDoGraph graph{http, TestEndpoints()};

    QList<SourceArea> ListAreas(std::stop_token token = {})
    {
        return Await(graph.ListAreasAsync(QStringLiteral("token-1"), token));
    }
    QList<SourceItem> Fetch(const QString& areaId = QStringLiteral("l1"))
    {
        return Await(graph.FetchAsync(SourceArea{areaId, QStringLiteral("Errands")}, QStringLiteral("token-1"), {}));
    }
};

// The code and message of the source failure the call ends with.
std::pair<QString, QString> FailureOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const SourceException& error) {
        EXPECT_EQ(error.DiagnosticCode(), std::nullopt);
        return {error.Code(), error.Message()};
    }
    ADD_FAILURE() << "no source failure";
    return {};
}

QByteArray ListPage(const QByteArray& entries, const QByteArray& next = {})
{
    QByteArray body = R"({"value":[)" + entries + "]";
    if (!next.isNull())
        body += R"(,"@odata.nextLink":")" + next + '"';
    return body + '}';
}

QByteArray TaskJson(const char* id, const char* status, const char* changed)
{
    return QByteArray(R"({"id":")") + id + R"(","title":"T )" + id + R"(","status":")" + status +
           R"(","lastModifiedDateTime":")" + changed + R"("})";
}

} // namespace

TEST(ToDoGraphRequests, ListsFollowNextLinksWithTheBearerTokenOnly)
{
    Fixture f;
    f.http->Enqueue(ScriptedHttpTransport::Json(200, ListPage(R"({"id":"a","displayName":"Work"})",
                                                              Lists.toUtf8() + "?$skiptoken=2")));
    f.http->Enqueue(ScriptedHttpTransport::Json(200, ListPage(R"({"id":"b==","displayName":"Home","x":1})")));
    const auto areas = f.ListAreas();
    EXPECT_EQ(areas, (QList<SourceArea>{{QStringLiteral("a"), QStringLiteral("Work")},
                                        {QStringLiteral("b=="), QStringLiteral("Home")}}));
    const auto requests = f.http->Requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].Url.toString(QUrl::FullyEncoded), Lists);
    EXPECT_EQ(requests[1].Url.toString(QUrl::FullyEncoded), Lists + QStringLiteral("?$skiptoken=2"));
    for (const HttpRequest& request : requests) {
        EXPECT_EQ(request.Method, "GET");
        EXPECT_EQ(request.Headers, (Quillmere::Foundation::HttpHeaders{{"Authorization", "Bearer token-1"}}));
        EXPECT_TRUE(request.Body.isNull());
        EXPECT_EQ(request.Redirects, HttpRedirects::None);
    }
    EXPECT_EQ(f.http->LastDeadline(), ToDoGraph::RequestTimeout);
}

TEST(ToDoGraphRequests, AnAccountWithoutListsHasNoAreas)
{
    Fixture f;
    f.http->Enqueue(ScriptedHttpTransport::Json(200, R"({"value":[]})"));
    EXPECT_TRUE(f.ListAreas().isEmpty());
}

TEST(ToDoGraphRequests, FailedStatusesMapToCodes)
{
    const struct {
        int status;
        const char* code;
    } cases[] = {{401, "unauthorized"}, {403, "forbidden"},   {404, "not_found"},   {408, "unreachable"},
                 {429, "unreachable"},  {500, "unreachable"}, {503, "unreachable"}, {402, "other"},
                 {302, "other"}};
    for (const auto& c : cases) {
        Fixture f;
        f.http->Enqueue(ScriptedHttpTransport::Json(c.status, R"({"value":[]})"));
        EXPECT_EQ(FailureOf([&] { f.ListAreas(); }),
                  std::make_pair(QString::fromLatin1(c.code), QStringLiteral("Microsoft To Do request failed.")))
            << c.status;
    }
}

TEST(ToDoGraphRequests, UnsafeOrRepeatedNextLinksStopBeforeTheRequest)
{
    const QByteArray links[] = {
        Lists.toUtf8(),                                  // the first address again
        "https://other.test/v1.0/me/todo/lists?a=1",     // host
        "https://graph.test:444/v1.0/me/todo/lists?a=1", // port
        "https://graph.test/v1.0/me/todo/other?a=1",     // path
        "http://graph.test/v1.0/me/todo/lists?a=1",      // scheme
        "https://u:p@graph.test/v1.0/me/todo/lists?a=1", // user information
        "https://graph.test/v1.0/me/todo/lists?a=1#f",   // fragment
        "",                                              // empty
        "/v1.0/me/todo/lists?a=1",                       // relative
    };
    for (const QByteArray& link : links) {
        Fixture f;
        f.http->Enqueue(ScriptedHttpTransport::Json(200, ListPage(R"({"id":"a","displayName":"Work"})", link)));
        EXPECT_EQ(FailureOf([&] { f.ListAreas(); }).first, QStringLiteral("other")) << link.constData();
        EXPECT_EQ(f.http->RequestCount(), 1) << link.constData();
    }
}

TEST(ToDoGraphRequests, ALinkRepeatedLaterInTheChainStops)
{
    Fixture f;
    const QByteArray second = Lists.toUtf8() + "?p=2";
    f.http->Enqueue(ScriptedHttpTransport::Json(200, ListPage(R"({"id":"a","displayName":"A"})", second)));
    f.http->Enqueue(ScriptedHttpTransport::Json(200, ListPage(R"({"id":"b","displayName":"B"})", Lists.toUtf8() + "?p=3")));
    f.http->Enqueue(ScriptedHttpTransport::Json(200, ListPage(R"({"id":"c","displayName":"C"})", second)));
    EXPECT_EQ(FailureOf([&] { f.ListAreas(); }).first, QStringLiteral("other"));
    EXPECT_EQ(f.http->RequestCount(), 3);
}

TEST(ToDoGraphRequests, InvalidListAnswers)
{
    const QByteArray bodies[] = {
        R"({})",
        R"({"value":null})",
        R"({"value":[{"id":"a","displayName":"A"},null]})",
        R"({"value":[{"id":"a","displayName":""}]})",
        R"({"value":[{"id":"","displayName":"A"}]})",
        R"({"value":[{"displayName":"A"}]})",
        R"({"value":[{"id":"a"}]})",
        R"({"value":[{"id":"a","displayName":5}]})",
        R"(null)",
        R"({"value":[)",
        "\xff\xfe",
        "",
    };
    for (const QByteArray& body : bodies) {
        Fixture f;
        f.http->Enqueue(ScriptedHttpTransport::Json(200, body));
        EXPECT_EQ(FailureOf([&] { f.ListAreas(); }),
                  std::make_pair(QStringLiteral("other"), QStringLiteral("Invalid Microsoft To Do response.")))
            << body.constData();
    }
}

TEST(ToDoGraphRequests, NetworkFailuresAndTimeOutsAreUnreachable)
{
    Fixture f;
    f.http->Enqueue(ScriptedHttpTransport::NetworkFailure(QStringLiteral("Connection refused")));
    EXPECT_EQ(FailureOf([&] { f.ListAreas(); }),
              std::make_pair(QStringLiteral("unreachable"), QStringLiteral("Microsoft To Do is unavailable.")));

    // The transport's own time-out is a cancellation the caller did not ask for.
    f.http->Enqueue([](const HttpRequest&, std::stop_token) -> HttpResponse { throw OperationCanceledException(); });
    EXPECT_EQ(FailureOf([&] { f.ListAreas(); }).first, QStringLiteral("unreachable"));
}

TEST(ToDoGraphRequests, TheCallersCancellationPassesOn)
{
    Fixture f;
    f.http->Enqueue(ScriptedHttpTransport::Hang());
    std::stop_source stop;
    auto future = f.graph.ListAreasAsync(QStringLiteral("token-1"), stop.get_token());
    ASSERT_TRUE(f.http->WaitForRequests(1));
    stop.request_stop();
    EXPECT_THROW(Await(future), OperationCanceledException);

    std::stop_source already;
    already.request_stop();
    EXPECT_THROW(f.ListAreas(already.get_token()), OperationCanceledException);
    EXPECT_EQ(f.http->RequestCount(), 1);
}

TEST(ToDoGraphRequests, FetchFiltersDropsCompletedAndSortsNewestFirstStably)
{
    Fixture f;
    const QByteArray page1 = ListPage(TaskJson("old", "notStarted", "2024-03-01T10:00:00Z") + "," +
                                          TaskJson("tie1", "inProgress", "2024-03-05T12:00:00+02:00") + "," +
                                          TaskJson("done", "completed", "2024-03-09T10:00:00Z"),
                                      "https://graph.test/v1.0/me/todo/lists/l%3D1/tasks?$skiptoken=x");
    const QByteArray page2 = ListPage(TaskJson("new", "deferred", "2024-03-08T10:00:00Z") + "," +
                                      TaskJson("tie2", "notStarted", "2024-03-05T10:00:00Z"));
    f.http->Enqueue(ScriptedHttpTransport::Json(200, page1));
    f.http->Enqueue(ScriptedHttpTransport::Json(200, page2));
    const auto items = f.Fetch(QStringLiteral("l=1"));
    QStringList ids;
    for (const SourceItem& item : items) {
        ids.append(item.Id);
        EXPECT_EQ(item.AreaId, QStringLiteral("l=1"));
        EXPECT_EQ(item.Group, QStringLiteral("Errands"));
    }
    EXPECT_EQ(ids, (QStringList{QStringLiteral("new"), QStringLiteral("tie1"), QStringLiteral("tie2"),
                                QStringLiteral("old")}));
    EXPECT_EQ(f.http->Requests().at(0).Url.toString(QUrl::FullyEncoded),
              QStringLiteral("https://graph.test/v1.0/me/todo/lists/l%3D1/tasks?$filter=status%20ne%20%27completed%27"));
    EXPECT_EQ(items.at(0).Url.toString(QUrl::FullyEncoded), QStringLiteral("https://todo.test/tasks/id/new/details"));
}

TEST(ToDoGraphRequests, OneBadTaskFailsTheWholeFetch)
{
    const QByteArray tasks[] = {
        R"({"id":"t","status":"notStarted"})",
        R"({"id":"t","status":"notStarted","lastModifiedDateTime":"soon"})",
        R"({"id":"t","status":"","lastModifiedDateTime":"2024-03-05T10:00:00Z"})",
        R"({"id":"t","lastModifiedDateTime":"2024-03-05T10:00:00Z"})",
        R"({"status":"notStarted","lastModifiedDateTime":"2024-03-05T10:00:00Z"})",
        R"({"id":"","status":"notStarted","lastModifiedDateTime":"2024-03-05T10:00:00Z"})",
        R"({"id":"t","status":"notStarted","lastModifiedDateTime":"2024-03-05T10:00:00Z","body":{"contentType":"HTML"}})",
        R"({"id":"t","status":"notStarted","lastModifiedDateTime":"2024-03-05T10:00:00Z","dueDateTime":{"dateTime":"2024/03/05T00"}})",
    };
    for (const QByteArray& task : tasks) {
        Fixture f;
        f.http->Enqueue(ScriptedHttpTransport::Json(200, ListPage(TaskJson("ok", "notStarted", "2024-03-05T10:00:00Z") +
                                                                  "," + task)));
        const auto failure = FailureOf([&] { f.Fetch(); });
        EXPECT_EQ(failure.first, QStringLiteral("other")) << task.constData();
    }
}
