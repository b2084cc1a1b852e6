#include "Quillmere.Tasks.Integrations.ToDo/GraphJson.h"
#include "Quillmere.Tasks.Integrations.ToDo/ToDoDiagnostics.h"
#include "Quillmere.Tasks.Integrations.ToDo/ToDoGraph.h"
#include "tests/common/TestSupport.h"
#include "tests/support/ScriptedHttpTransport.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Core/MarkupNotesText.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <functional>

using namespace Quillmere::Tasks::Integrations::ToDo;
using Quillmere::Foundation::Date;
using Quillmere::Foundation::FormatException;
using Quillmere::Foundation::OffsetInstant;
using Quillmere::Tasks::Sources::Abstractions::SourceArea;
using Quillmere::Tasks::Sources::Abstractions::SourceException;

namespace {

// Runs the call and answers the failure code it threw, or "ok".
QString CodeOf(const std::function<void()>& call)
{
    try {
        call();
        return QStringLiteral("ok");
    } catch (const SourceException& error) {
        if (error.Code() == SourceException::Other) {
            EXPECT_EQ(error.Message(), QStringLiteral("Invalid Microsoft To Do response."));
        }
        return error.Code();
    }
}

ToDoGraph Graph()
{
    return ToDoGraph(std::make_shared<Quillmere::Testing::ScriptedHttpTransport>());
}

GraphTask Task(const char* id, const char* status, const char* changed)
{
    GraphTask task;
    task.Id = QString::fromUtf8(id);
    task.Status = QString::fromUtf8(status);
    task.LastModifiedDateTime = QString::fromUtf8(changed);
    return task;
}

} // namespace

TEST(ToDoGraphMapping, StatusToCode)
{
    const struct {
        int status;
        const char* code;
    } cases[] = {{401, "unauthorized"}, {403, "forbidden"},   {404, "not_found"},   {408, "unreachable"},
                 {429, "unreachable"},  {500, "unreachable"}, {503, "unreachable"}, {599, "unreachable"},
                 {400, "other"},        {402, "other"},       {302, "other"},       {301, "other"},
                 {199, "other"},        {409, "other"}};
    for (const auto& c : cases)
        EXPECT_EQ(ToDoGraph::ErrorCode(c.status), QString::fromLatin1(c.code)) << c.status;
}

TEST(ToDoGraphMapping, SafePageAllowsOnlyAnotherQuery)
{
    const QUrl first(QStringLiteral("https://graph.example/v1.0/me/todo/lists"));
    const struct {
        const char* candidate;
        bool safe;
    } cases[] = {
        {"https://graph.example/v1.0/me/todo/lists", true},
        {"https://graph.example/v1.0/me/todo/lists?$skiptoken=abc", true},
        {"https://graph.example:443/v1.0/me/todo/lists?x=1", true},
        {"https://other.example/v1.0/me/todo/lists", false},
        {"https://graph.example:8443/v1.0/me/todo/lists", false},
        {"https://graph.example/v1.0/me/todo/lists/x", false},
        {"https://graph.example/v1.0/me/todo/list", false},
        {"http://graph.example/v1.0/me/todo/lists", false},
        {"https://user:secret@graph.example/v1.0/me/todo/lists", false},
        {"https://user@graph.example/v1.0/me/todo/lists", false},
        {"https://graph.example/v1.0/me/todo/lists#part", false},
        {"https://graph.example/v1.0/me/todo/lists#", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ToDoGraph::SafePage(first, QUrl(QString::fromLatin1(c.candidate))), c.safe) << c.candidate;
}

TEST(ToDoGraphMapping, NextPageNeedsAnAbsoluteAddress)
{
    EXPECT_EQ(ToDoGraph::NextPage(QStringLiteral("https://graph.example/v1.0/me/todo/lists?a=b")),
              QUrl(QStringLiteral("https://graph.example/v1.0/me/todo/lists?a=b")));
    for (const char* text : {"", "/v1.0/me/todo/lists?a=b", "?a=b", "lists", "https://exa mple/"})
        EXPECT_EQ(CodeOf([&] { ToDoGraph::NextPage(QString::fromLatin1(text)); }), QStringLiteral("other")) << text;
}

TEST(ToDoGraphMapping, StatusNamesAndCategories)
{
    const struct {
        const char* status;
        const char* name;
        const char* category;
    } cases[] = {{"notStarted", "Not started", "open"},
                 {"inProgress", "In progress", "in_progress"},
                 {"waitingOnOthers", "Waiting on others", "in_progress"},
                 {"deferred", "Deferred", "in_progress"},
                 {"somethingNew", "somethingNew", "in_progress"},
                 {"NotStarted", "NotStarted", "in_progress"}};
    const ToDoGraph graph = Graph();
    const SourceArea area{QStringLiteral("l1"), QStringLiteral("Errands")};
    for (const auto& c : cases) {
        const auto item = graph.ToItem(area, Task("t1", c.status, "2024-03-05T10:00:00Z"));
        EXPECT_EQ(item.StatusName, QString::fromLatin1(c.name)) << c.status;
        EXPECT_EQ(item.Category, QString::fromLatin1(c.category)) << c.status;
        EXPECT_EQ(item.Status, QStringLiteral("open"));
    }
}

TEST(ToDoGraphMapping, DueTakesTheWrittenDate)
{
    EXPECT_EQ(ToDoGraph::Due(std::nullopt), std::nullopt);
    EXPECT_EQ(ToDoGraph::Due(GraphDateTime{QStringLiteral("2024-03-05T00:00:00.0000000"), QStringLiteral("Pacific/Kiritimati")}),
              Date::FromYmd(2024, 3, 5));
    EXPECT_EQ(ToDoGraph::Due(GraphDateTime{QStringLiteral("2024-03-05"), std::nullopt}), Date::FromYmd(2024, 3, 5));
    const std::optional<QString> bad[] = {std::nullopt, QStringLiteral("2024-3-5"), QStringLiteral("2024/03/05T00"),
                                          QStringLiteral("2024-02-30T00:00:00"), QStringLiteral("")};
    for (const auto& text : bad)
        EXPECT_EQ(CodeOf([&] { ToDoGraph::Due(GraphDateTime{text, std::nullopt}); }), QStringLiteral("other"))
            << text.value_or(QStringLiteral("<none>")).toStdString();
}

TEST(ToDoGraphMapping, DescriptionByContentType)
{
    const QString html = QStringLiteral("<p>Buy <b>milk</b></p><p>and bread</p>");
    EXPECT_EQ(ToDoGraph::Description(std::nullopt), std::nullopt);
    EXPECT_EQ(ToDoGraph::Description(GraphBody{std::nullopt, QStringLiteral("x")}), std::nullopt);
    EXPECT_EQ(ToDoGraph::Description(GraphBody{QStringLiteral("text"), QStringLiteral(" <b>as is</b> ")}),
              QStringLiteral(" <b>as is</b> "));
    EXPECT_EQ(ToDoGraph::Description(GraphBody{QStringLiteral("text"), std::nullopt}), std::nullopt);
    EXPECT_EQ(ToDoGraph::Description(GraphBody{QStringLiteral("html"), html}),
              Quillmere::Tasks::Core::MarkupNotesText::Project(html));
    EXPECT_NE(ToDoGraph::Description(GraphBody{QStringLiteral("html"), html}), html);
    EXPECT_EQ(ToDoGraph::Description(GraphBody{QStringLiteral("html"), std::nullopt}), QString());
    EXPECT_EQ(CodeOf([] { ToDoGraph::Description(GraphBody{QStringLiteral("HTML"), QStringLiteral("x")}); }),
              QStringLiteral("other"));
}

TEST(ToDoGraphMapping, OpenUrlKeepsEqualsAndTasksUrlEscapesIt)
{
    ToDoEndpoints endpoints;
    endpoints.GraphBase = QUrl(QStringLiteral("https://graph.example"));
    endpoints.WebHost = QStringLiteral("todo.example");
    const ToDoGraph graph(std::make_shared<Quillmere::Testing::ScriptedHttpTransport>(), endpoints);

    EXPECT_EQ(graph.OpenUrl(QStringLiteral("AQMk/a+b==")).toString(QUrl::FullyEncoded),
              QStringLiteral("https://todo.example/tasks/id/AQMk%2Fa%2Bb==/details"));
    EXPECT_EQ(graph.TasksUrl(QStringLiteral("AQMk/a+b==")).toString(QUrl::FullyEncoded),
              QStringLiteral("https://graph.example/v1.0/me/todo/lists/AQMk%2Fa%2Bb%3D%3D/tasks"
                             "?$filter=status%20ne%20%27completed%27"));
    EXPECT_EQ(graph.ListsUrl().toString(QUrl::FullyEncoded), QStringLiteral("https://graph.example/v1.0/me/todo/lists"));
    // Unreserved characters stay as they are; non-ASCII is UTF-8 percent-encoded.
    EXPECT_EQ(ToDoGraph::EscapeData(QStringLiteral("a-Z_0.~ é%")), QStringLiteral("a-Z_0.~%20%C3%A9%25"));
}

TEST(ToDoGraphMapping, ToItemMapsEveryMember)
{
    const ToDoGraph graph = Graph();
    const SourceArea area{QStringLiteral("l1"), QStringLiteral("Errands")};
    GraphTask task = Task("t=1", "inProgress", "2024-03-05T10:00:00.1234567+02:00");
    task.Title = QStringLiteral("Buy milk");
    task.DueDateTime = GraphDateTime{QStringLiteral("2024-03-09T00:00:00.0000000"), QStringLiteral("UTC")};
    task.Body = GraphBody{QStringLiteral("text"), QStringLiteral("two litres")};
    const auto item = graph.ToItem(area, task);
    EXPECT_EQ(item.AreaId, QStringLiteral("l1"));
    EXPECT_EQ(item.Id, QStringLiteral("t=1"));
    EXPECT_EQ(item.Title, QStringLiteral("Buy milk"));
    EXPECT_EQ(item.Url, graph.OpenUrl(QStringLiteral("t=1")));
    EXPECT_EQ(item.Key, std::nullopt);
    EXPECT_EQ(item.Due, Date::FromYmd(2024, 3, 9));
    EXPECT_EQ(item.Group, QStringLiteral("Errands"));
    EXPECT_EQ(item.ChangedAt, *OffsetInstant::Parse(u"2024-03-05T10:00:00.1234567+02:00"));
    EXPECT_EQ(item.ChangedAt.OffsetMinutes, 120);
    EXPECT_EQ(item.Description, QStringLiteral("two litres"));

    // Without an offset the text is local time.
    const QDateTime local(QDate(2024, 7, 1), QTime(9, 30), Qt::LocalTime);
    const auto unzoned = graph.ToItem(area, Task("t3", "notStarted", "2024-07-01T09:30:00.5"));
    EXPECT_EQ(unzoned.ChangedAt.OffsetMinutes, local.offsetFromUtc() / 60);
    EXPECT_EQ(unzoned.ChangedAt.Utc.Ticks(),
              Quillmere::Foundation::Instant::FromUnixMilliseconds(local.toMSecsSinceEpoch() + 500).Ticks());

    GraphTask untitled = Task("t2", "notStarted", "2024-03-05T10:00:00Z");
    EXPECT_EQ(graph.ToItem(area, untitled).Title, QString());
}

TEST(ToDoGraphMapping, ToItemRefusesIncompleteTasks)
{
    const ToDoGraph graph = Graph();
    const SourceArea area{QStringLiteral("l1"), QStringLiteral("Errands")};
    const std::function<void(GraphTask&)> breaks[] = {
        [](GraphTask& t) { t.Id.reset(); },
        [](GraphTask& t) { t.Id = QString(); },
        [](GraphTask& t) { t.LastModifiedDateTime.reset(); },
        [](GraphTask& t) { t.LastModifiedDateTime = QStringLiteral("yesterday"); },
        [](GraphTask& t) { t.Status.reset(); },
        [](GraphTask& t) { t.Status = QString(); },
        [](GraphTask& t) { t.DueDateTime = GraphDateTime{QStringLiteral("2024-3-5"), std::nullopt}; },
        [](GraphTask& t) { t.Body = GraphBody{QStringLiteral("rtf"), std::nullopt}; },
    };
    int index = 0;
    for (const auto& breakIt : breaks) {
        GraphTask task = Task("t1", "notStarted", "2024-03-05T10:00:00Z");
        breakIt(task);
        EXPECT_EQ(CodeOf([&] { graph.ToItem(area, task); }), QStringLiteral("other")) << index++;
    }
}

TEST(ToDoGraphMapping, DiagnosticTextKeepsShortDigitCodes)
{
    const struct {
        QStringList codes;
        const char* text;
    } cases[] = {
        {{QStringLiteral("12345"), QStringLiteral("678")}, "AADSTS12345,AADSTS678"},
        {{QStringLiteral("1234567890"), QStringLiteral("12345678901")}, "AADSTS1234567890"},
        {{QStringLiteral("12a45"), QStringLiteral(""), QStringLiteral("-1"), QStringLiteral("٣")}, ""},
        {{}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DiagnosticText(c.codes), QString::fromUtf8(c.text)) << c.codes.join(u' ').toStdString();
}

TEST(GraphJsonRead, ReadsMembersAndSkipsUnknownOnes)
{
    const auto page = GraphJson::ReadTaskPage(R"({"@odata.context":"x","value":[{"id":"t1","title":null,
        "status":"notStarted","lastModifiedDateTime":"2024-03-05T10:00:00Z","extra":{"a":[1]},
        "dueDateTime":{"dateTime":"2024-03-09T00:00:00","timeZone":"UTC"},
        "body":{"contentType":"html","content":"<p>x</p>"}}, null],"@odata.nextLink":"https://g/next"})");
    ASSERT_TRUE(page && page->Value);
    ASSERT_EQ(page->Value->size(), 2);
    const GraphTask& task = *page->Value->at(0);
    EXPECT_EQ(task.Id, QStringLiteral("t1"));
    EXPECT_EQ(task.Title, std::nullopt);
    EXPECT_EQ(task.DueDateTime, (GraphDateTime{QStringLiteral("2024-03-09T00:00:00"), QStringLiteral("UTC")}));
    EXPECT_EQ(task.Body, (GraphBody{QStringLiteral("html"), QStringLiteral("<p>x</p>")}));
    EXPECT_FALSE(page->Value->at(1).has_value());
    EXPECT_EQ(page->NextLink, QStringLiteral("https://g/next"));
    EXPECT_EQ(GraphJson::ReadListPage("null"), std::nullopt);
    EXPECT_FALSE(GraphJson::ReadListPage("{}")->Value.has_value());
}

TEST(GraphJsonRead, WrongKindsAreFormatErrors)
{
    for (const char* body : {R"({"value":{}})", R"({"value":[{"id":5}]})", R"({"value":[1]})", R"([])",
                             R"({"value":[],"@odata.nextLink":7})", R"({"value":[{"displayName":true}]})", "{", ""}) {
        EXPECT_THROW(GraphJson::ReadListPage(body), FormatException) << body;
    }
    EXPECT_THROW(GraphJson::ReadTaskPage(R"({"value":[{"body":"text"}]})"), FormatException);
    EXPECT_THROW(GraphJson::ReadTaskPage(R"({"value":[{"dueDateTime":[]}]})"), FormatException);
    // Names match exactly: a differently cased member is an unknown one and is skipped.
    const auto page = GraphJson::ReadTaskPage(R"({"value":[{"id":"a","ID":1,"Id":2,"Title":3}]})");
    EXPECT_EQ(page->Value->at(0)->Id, QStringLiteral("a"));
    EXPECT_EQ(page->Value->at(0)->Title, std::nullopt);
}
