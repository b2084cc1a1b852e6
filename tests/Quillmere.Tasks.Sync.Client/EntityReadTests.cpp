#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"

#include "tests/Quillmere.Tasks.Sync.Client/WorkingListTestSupport.h"
#include "tests/common/TestSupport.h"

using namespace Quillmere::Tasks::Sync::Client;
using Quillmere::Foundation::ArgumentException;
using Quillmere::Foundation::ArgumentNullException;
using Quillmere::Testing::QueryStore;

namespace {

class EntityReadTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so ids such as p or a can be reused
    // without one test seeing another's rows.
    QueryStore q;
    LocalStore& s() { return *q.store; }
};

template <typename Call>
void ExpectIdChecks(Call call, const QString& name)
{
    try {
        call(QString());
        ADD_FAILURE() << "null " << name.toStdString();
    } catch (const ArgumentNullException& e) {
        EXPECT_EQ(e.ParamName(), name);
    }
    // The ArgumentNullException handler comes first so that an empty id reported as null fails the
    // test instead of being taken for the general ArgumentException.
    try {
        call(u""_qs);
        ADD_FAILURE() << "empty " << name.toStdString();
    } catch (const ArgumentNullException&) {
        ADD_FAILURE() << "empty is not null";
    } catch (const ArgumentException& e) {
        EXPECT_EQ(e.ParamName(), name);
        EXPECT_EQ(e.Message(), u"The value cannot be an empty string."_qs);
    }
}

} // namespace

TEST_F(EntityReadTest, RequiredIdsAreChecked)
{
    ExpectIdChecks([&](const QString& id) { s().TodoById(id); }, u"id"_qs);
    ExpectIdChecks([&](const QString& id) { s().IsGone(id); }, u"todoId"_qs);
    ExpectIdChecks([&](const QString& id) { s().Checklist(id); }, u"todoId"_qs);
    ExpectIdChecks([&](const QString& id) { s().ProjectContents(id); }, u"projectId"_qs);
    ExpectIdChecks([&](const QString& id) { s().AreaContents(id); }, u"areaId"_qs);
    ExpectIdChecks([&](const QString& id) { s().ProjectProgress(id); }, u"projectId"_qs);
    ExpectIdChecks([&](const QString& id) { s().ProjectMembers(id); }, u"projectId"_qs);
    ExpectIdChecks([&](const QString& id) { s().TagUsage(id); }, u"tagId"_qs);
}

TEST_F(EntityReadTest, TodoByIdFindsTrashedButNotDeletedAndIsGoneLooksAtTheProject)
{
    q.Project(u"p"_qs, u"p"_qs);
    q.Flag(u"project"_qs, u"p"_qs, u"trashed"_qs);
    q.Todo(u"inTrashedProject"_qs, u"a"_qs);
    q.Place(u"inTrashedProject"_qs, u"p"_qs, {}, {}, u"a"_qs);
    q.Todo(u"orphan"_qs, u"b"_qs);
    // The project id refers to a project that is never written, which must be told apart from a
    // project in the trash.
    q.Place(u"orphan"_qs, u"missing"_qs, {}, {}, u"b"_qs);
    q.Todo(u"trashed"_qs, u"c"_qs);
    q.Flag(u"todo"_qs, u"trashed"_qs, u"trashed"_qs);
    q.Todo(u"deleted"_qs, u"d"_qs);
    q.Flag(u"todo"_qs, u"deleted"_qs, u"deleted"_qs);

    ASSERT_TRUE(s().TodoById(u"trashed"_qs).has_value());
    EXPECT_TRUE(s().TodoById(u"trashed"_qs)->Trashed);
    EXPECT_EQ(s().TodoById(u"deleted"_qs), std::nullopt);
    EXPECT_EQ(s().TodoById(u"nothing"_qs), std::nullopt);

    EXPECT_TRUE(s().IsGone(u"inTrashedProject"_qs));
    EXPECT_FALSE(s().IsGone(u"orphan"_qs));
    EXPECT_TRUE(s().IsGone(u"trashed"_qs));
    EXPECT_TRUE(s().IsGone(u"deleted"_qs));
    EXPECT_TRUE(s().IsGone(u"nothing"_qs));
}

TEST_F(EntityReadTest, ProjectContentsOrdersByHeadingAndProgressCountsEveryStatus)
{
    q.Project(u"p"_qs, u"p"_qs);
    q.Heading(u"h1"_qs, u"p"_qs, u"b"_qs);
    q.Heading(u"h2"_qs, u"p"_qs, u"a"_qs);
    // Put takes the field value as JSON text, hence the bare true here and QueryStore::Text for
    // string values elsewhere.
    q.Put(u"heading"_qs, u"h2"_qs, u"trashed"_qs, u"true"_qs);
    q.Heading(u"h3"_qs, u"p"_qs, u"c"_qs);
    q.Put(u"heading"_qs, u"h3"_qs, u"deleted"_qs, u"true"_qs);
    const struct {
        const char16_t* id;
        const char16_t* heading;
        const char16_t* rank;
        const char16_t* status;
    } todos[] = {
        {u"underH1", u"h1", u"a", u"completed"}, {u"underTrashedH2", u"h2", u"z", u"completed"},
        {u"underDeletedH3", u"h3", u"b", u"canceled"},       {u"noHeading", nullptr, u"c", u"open"},
    };
    for (const auto& t : todos) {
        const QString id = QString::fromUtf16(t.id);
        q.Todo(id, id);
        q.Place(id, u"p"_qs, t.heading ? std::optional(QString::fromUtf16(t.heading)) : std::nullopt, {},
                QString::fromUtf16(t.rank));
        q.Field(id, u"status"_qs, QueryStore::Text(QString::fromUtf16(t.status)));
    }
    q.Todo(u"template"_qs, u"t"_qs);
    q.Place(u"template"_qs, u"p"_qs, {}, {}, u"a"_qs);
    q.Field(u"template"_qs, u"occurrence"_qs, u"0"_qs);

    const auto contents = s().ProjectContents(u"p"_qs);
    EXPECT_EQ(QueryStore::Ids(*contents.Headings), QStringList{u"h1"_qs});
    EXPECT_EQ(QueryStore::Ids(*contents.Todos),
              (QStringList{u"underDeletedH3"_qs, u"noHeading"_qs, u"underTrashedH2"_qs, u"underH1"_qs}));
    EXPECT_EQ(s().ProjectProgress(u"p"_qs), (std::pair<std::int32_t, std::int32_t>{2, 4}));
    EXPECT_EQ(s().ProjectProgress(u"empty"_qs), (std::pair<std::int32_t, std::int32_t>{0, 0}));

    q.Flag(u"todo"_qs, u"noHeading"_qs, u"trashed"_qs);
    const auto members = s().ProjectMembers(u"p"_qs);
    EXPECT_EQ(members.size(), 7);
    EXPECT_EQ(members.front().first, u"heading"_qs);
    EXPECT_TRUE(members.contains(std::pair{u"todo"_qs, u"noHeading"_qs}));
    EXPECT_TRUE(members.contains(std::pair{u"todo"_qs, u"template"_qs}));
    EXPECT_TRUE(members.contains(std::pair{u"heading"_qs, u"h2"_qs}));
    EXPECT_FALSE(members.contains(std::pair{u"heading"_qs, u"h3"_qs}));
}

// Holds the bulk read and the single read to the same counting rules, so a change to one query
// that is not made in the other fails here.
TEST_F(EntityReadTest, ProjectProgressesAnswerEveryProjectAsProjectProgressDoes)
{
    using Progress = std::pair<std::int32_t, std::int32_t>;
    for (const char16_t* id : {u"mixed", u"done", u"excludedOnly", u"none", u"trashedProject"})
        q.Project(QString::fromUtf16(id), QString::fromUtf16(id));
    q.Flag(u"project"_qs, u"trashedProject"_qs, u"trashed"_qs);
    const struct {
        const char16_t* id;
        const char16_t* project; // none: outside any project
        const char16_t* status;
        const char16_t* flag;       // "trashed", "deleted" or none
        const char16_t* occurrence; // JSON; none: not a repeat
    } todos[] = {
        {u"m1", u"mixed", u"open", nullptr, nullptr},
        {u"m2", u"mixed", u"completed", nullptr, nullptr},
        {u"m3", u"mixed", u"canceled", nullptr, nullptr},
        {u"m4", u"mixed", u"completed", u"trashed", nullptr},
        {u"m5", u"mixed", u"open", u"deleted", nullptr},
        {u"m6", u"mixed", u"completed", nullptr, u"0"},
        {u"m7", u"mixed", u"completed", nullptr, u"2"},
        {u"d1", u"done", u"completed", nullptr, nullptr},
        {u"d2", u"done", u"completed", nullptr, u"1"},
        {u"x1", u"excludedOnly", u"completed", u"trashed", nullptr},
        {u"x2", u"excludedOnly", u"open", u"deleted", nullptr},
        {u"x3", u"excludedOnly", u"open", nullptr, u"0"},
        {u"t1", u"trashedProject", u"open", nullptr, nullptr},
        {u"g1", u"gone", u"completed", nullptr, nullptr},
        {u"loose", nullptr, u"completed", nullptr, nullptr},
    };
    // The project is left empty for loose, which must not create an entry in the bulk result. The
    // id doubles as title and rank.
    for (const auto& t : todos) {
        const QString id = QString::fromUtf16(t.id);
        q.Todo(id, id);
        q.Place(id, t.project ? std::optional(QString::fromUtf16(t.project)) : std::nullopt, {}, {}, id);
        q.Field(id, u"status"_qs, QueryStore::Text(QString::fromUtf16(t.status)));
        if (t.flag)
            q.Flag(u"todo"_qs, id, QString::fromUtf16(t.flag));
        if (t.occurrence)
            q.Field(id, u"occurrence"_qs, QString::fromUtf16(t.occurrence));
    }

    const struct {
        const char16_t* project;
        Progress expected;
    } cases[] = {
        {u"mixed", {2, 4}},          {u"done", {2, 2}}, {u"excludedOnly", {0, 0}}, {u"none", {0, 0}},
        {u"trashedProject", {0, 1}}, {u"gone", {1, 1}}, {u"unknown", {0, 0}},
    };
    const QHash<QString, Progress> all = s().ProjectProgresses();
    for (const auto& c : cases) {
        const QString project = QString::fromUtf16(c.project);
        SCOPED_TRACE(project.toStdString());
        EXPECT_EQ(s().ProjectProgress(project), c.expected);
        EXPECT_EQ(all.value(project, Progress{0, 0}), s().ProjectProgress(project));
        // Absent exactly when nothing is counted.
        EXPECT_EQ(all.contains(project), c.expected.second != 0);
    }
    // The entries are mixed, done, trashedProject and gone. The exact size also catches an extra
    // entry for loose, which the loop over the cases would not notice.
    EXPECT_EQ(all.size(), 4);
}

TEST_F(EntityReadTest, AreaContentsAreasProjectsAndHeadings)
{
    q.Area(u"a"_qs, u"Home"_qs, u"b"_qs);
    q.Area(u"b"_qs, u"Work"_qs, u"a"_qs);
    q.Area(u"c"_qs, u"Gone"_qs, u"c"_qs);
    q.Flag(u"area"_qs, u"c"_qs, u"trashed"_qs);
    q.Project(u"p1"_qs, u"p1"_qs, u"a"_qs, u"b"_qs);
    q.Project(u"p2"_qs, u"p2"_qs, u"a"_qs, u"a"_qs);
    // Completing p2 does not remove it from the project lists below, but it does take its heading
    // h2 out of OpenProjectHeadings.
    q.Put(u"project"_qs, u"p2"_qs, u"status"_qs, QueryStore::Text(u"completed"_qs));
    q.Heading(u"h1"_qs, u"p1"_qs, u"a"_qs);
    q.Heading(u"h2"_qs, u"p2"_qs, u"a"_qs);
    q.Todo(u"loose"_qs, u"loose"_qs);
    q.Place(u"loose"_qs, {}, {}, u"a"_qs, u"a"_qs);
    q.Todo(u"both"_qs, u"both"_qs);
    q.Place(u"both"_qs, u"p1"_qs, {}, u"a"_qs, u"a"_qs);

    const auto contents = s().AreaContents(u"a"_qs);
    EXPECT_EQ(QueryStore::Ids(*contents.Projects), (QStringList{u"p2"_qs, u"p1"_qs}));
    EXPECT_EQ(QueryStore::Ids(*contents.Todos), QStringList{u"loose"_qs});
    // Areas follow their rank, not their name or id: b has rank a and a has rank b. The trashed
    // area c is missing.
    EXPECT_EQ(QueryStore::Ids(s().Areas()), (QStringList{u"b"_qs, u"a"_qs}));
    EXPECT_EQ(QueryStore::Ids(s().Projects()), (QStringList{u"p2"_qs, u"p1"_qs}));
    EXPECT_EQ(s().ProjectsById().value(u"p1"_qs).AreaId, u"a"_qs);
    EXPECT_EQ(QueryStore::Ids(s().OpenProjectHeadings()), QStringList{u"h1"_qs});
}

TEST_F(EntityReadTest, ChecklistSeriesAndFieldValue)
{
    q.Todo(u"t"_qs, u"t"_qs);
    // Items are written as i2, i1, i3, so the expected order i1, i2 can only come from the rank
    // inside the placement.
    for (const auto& [id, rank] : {std::pair{u"i2"_qs, u"b"_qs}, std::pair{u"i1"_qs, u"a"_qs}, std::pair{u"i3"_qs, u"c"_qs}}) {
        q.Put(u"checklist_item"_qs, id, u"placement"_qs, FieldJson::Of(ChecklistPlacement{u"t"_qs, rank}));
    }
    q.Flag(u"checklist_item"_qs, u"i3"_qs, u"trashed"_qs);
    EXPECT_EQ(QueryStore::Ids(s().Checklist(u"t"_qs)), (QStringList{u"i1"_qs, u"i2"_qs}));
    EXPECT_EQ(s().Checklist(u"t"_qs).front().Title, u""_qs);

    // The series s has occurrences 0, 1 and 2, and r is a second series written last. Each row
    // stores its series id as a JSON string and its occurrence as a bare JSON number.
    for (const auto& [id, series, occurrence] :
         {std::tuple{u"s"_qs, u"s"_qs, u"1"_qs}, std::tuple{u"s#2"_qs, u"s"_qs, u"2"_qs},
          std::tuple{u"s#0"_qs, u"s"_qs, u"0"_qs}, std::tuple{u"r"_qs, u"r"_qs, u"1"_qs}}) {
        q.Todo(id, id);
        q.Field(id, u"series_id"_qs, QueryStore::Text(series));
        q.Field(id, u"occurrence"_qs, occurrence);
    }
    q.Flag(u"todo"_qs, u"s#2"_qs, u"trashed"_qs);
    // Unlike a checklist, series instances keep trashed rows, so s#2 stays, while s#0 is left out
    // for its occurrence 0. Passing a series id narrows the result to that series.
    EXPECT_EQ(QueryStore::Ids(s().SeriesInstances()), (QStringList{u"r"_qs, u"s"_qs, u"s#2"_qs}));
    EXPECT_EQ(QueryStore::Ids(s().SeriesInstances(u"s"_qs)), (QStringList{u"s"_qs, u"s#2"_qs}));

    // FieldValue answers with JSON text, so a string keeps its quotes, and a field that was never
    // written reads as the text null.
    EXPECT_EQ(s().FieldValue(u"todo"_qs, u"t"_qs, u"title"_qs), u"\"t\""_qs);
    EXPECT_EQ(s().FieldValue(u"todo"_qs, u"t"_qs, u"notes"_qs), u"null"_qs);
}
