// The reads that keep state between calls (the search scope patched after each commit, the sidebar's
// tallies updated from the changed to-dos) and the one-row read of a working list, each against a
// reference over random stores: the candidates' own key over a fresh scope, the lists themselves and
// the one-project progress statement.
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"

#include "tests/Quillmere.Tasks.Sync.Client/WorkingListTestSupport.h"
#include "tests/common/TestSupport.h"

#include <algorithm>
#include <random>

using namespace Quillmere::Tasks::Sync::Client;
using Quillmere::Foundation::Date;
using Quillmere::Testing::QueryStore;

namespace {

// Pieces of titles, notes and names: case pairs, accents in precomposed and decomposed form, letters
// whose case folding is special (sharp s and its capital, long s, Kelvin sign, dotted and dotless i,
// final sigma), Cyrillic, and a character outside the basic plane with its case pair.
const QStringList& Pieces()
{
    static const QStringList pieces = {
        u"call"_qs,  u"CALL"_qs, u"Café"_qs,   u"CAFÉ"_qs,   u"cafe\u0301"_qs, u"straße"_qs, u"STRASSE"_qs,
        u"ẞ"_qs,     u"ſ"_qs,    u"\u212A"_qs, u"k"_qs,      u"İ"_qs,           u"ı"_qs,      u"i"_qs,
        u"ΣΊΣΥΦΟΣ"_qs, u"σίσυφος"_qs, u"Дом"_qs, u"дом"_qs, u"\U00010400"_qs,  u"\U00010428"_qs, u"plumber"_qs,
        u"Plum"_qs,  u" "_qs,    u"-"_qs,      u"x1"_qs,
    };
    return pieces;
}

QString RandomText(std::mt19937& random, int parts)
{
    QString text;
    for (int i = 0; i < parts; ++i)
        text += Pieces()[qsizetype(random() % Pieces().size())];
    return text;
}

// A query cut from a piece of some stored text, its case changed at random, or made up.
QString RandomQuery(std::mt19937& random, const QStringList& texts)
{
    if (texts.isEmpty() || random() % 4 == 0)
        return RandomText(random, 1 + int(random() % 2));
    const QString& source = texts[qsizetype(random() % texts.size())];
    if (source.isEmpty())
        return u"a"_qs;
    const qsizetype from = qsizetype(random() % source.size());
    QString query = source.mid(from, 1 + qsizetype(random() % 6));
    switch (random() % 3) {
    case 0: return query.toUpper();
    case 1: return query.toLower();
    default: return u"  "_qs + query + u" "_qs;
    }
}

// What the search answered before the scope was cached as folded texts: every candidate of a fresh
// scope keyed by SearchCandidate::Key, best first, the scope order last.
QStringList ReferenceSearch(LocalStore& store, const QString& text, const QStringList& readings, int limit)
{
    const QString needle = text.trimmed();
    if (needle.isEmpty() || limit == 0)
        return {};
    const QList<LocalStore::SearchCandidate> scope = store.ReadSearchScope();
    struct Ranked {
        LocalStore::SearchCandidate::SearchKey Key;
        qsizetype Index = 0;
    };
    std::vector<Ranked> ranked;
    for (qsizetype i = 0; i < scope.size(); ++i)
        if (const auto key = scope[i].Key(needle, readings))
            ranked.push_back(Ranked{*key, i});
    std::sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
        if (a.Key < b.Key || b.Key < a.Key)
            return a.Key < b.Key;
        return a.Index < b.Index;
    });
    QStringList ids;
    for (std::size_t i = 0; i < ranked.size() && ids.size() < limit; ++i)
        ids.append(scope[ranked[i].Index].Id);
    return ids;
}

// A random store of to-dos in projects, areas and the Inbox, with people, and random changes to it.
class RandomStore {
public:
    explicit RandomStore(unsigned seed) : random(seed)
    {
        for (int a = 0; a < 3; ++a)
            q.Area(Area(a), RandomText(random, 2), QStringLiteral("a%1").arg(random() % 5));
        for (int p = 0; p < 5; ++p)
            q.Project(Project(p), RandomText(random, 2), p < 3 ? std::optional<QString>(Area(p)) : std::nullopt,
                      QStringLiteral("p%1").arg(random() % 5));
        for (int c = 0; c < 3; ++c)
            q.Put(u"contact"_qs, Contact(c), u"title"_qs, QueryStore::Text(RandomText(random, 2)));
        for (int t = 0; t < 30; ++t) {
            q.Todo(Todo(t), RandomText(random, 1 + int(random() % 3)));
            ChangeTodo(t);
        }
    }

    static QString Area(int i) { return QStringLiteral("area%1").arg(i); }
    static QString Project(int i) { return QStringLiteral("project%1").arg(i); }
    static QString Contact(int i) { return QStringLiteral("contact%1").arg(i); }
    static QString Todo(int i) { return QStringLiteral("todo%1").arg(i, 2, 10, QChar(u'0')); }

    // One random change of one to-do (its place, schedule, status, texts or flags).
    void ChangeTodo(int t)
    {
        const QString id = Todo(t);
        const Date today = Date::FromYmd(2024, 5, 1);
        switch (random() % 12) {
        case 0: {
            const int where = int(random() % 8);
            // a project of the store, a project that does not exist, an area, or nowhere
            q.Place(id, where < 5 ? std::optional<QString>(Project(where)) : where == 5 ? std::optional<QString>(u"gone"_qs) : std::nullopt,
                    {}, where == 6 ? std::optional<QString>(Area(int(random() % 3))) : std::nullopt,
                    random() % 5 == 0 ? std::nullopt : std::optional<QString>(QStringLiteral("r%1").arg(random() % 7)));
            break;
        }
        case 1: q.Field(id, u"when_date"_qs, QueryStore::Text(today.AddDays(int(random() % 5) - 2).ToIso())); break;
        case 2: q.Field(id, u"when_date"_qs, random() % 2 ? u"\"someday\""_qs : u"null"_qs); break;
        case 3: q.Field(id, u"deadline"_qs, QueryStore::Text(today.AddDays(int(random() % 5) - 2).ToIso())); break;
        case 4: q.Finish(id, random() % 2 ? u"completed"_qs : u"canceled"_qs, u"2024-04-30T10:00:00Z"_qs); break;
        case 5: q.Field(id, u"status"_qs, u"\"open\""_qs); break;
        case 6: q.Flag(u"todo"_qs, id, u"trashed"_qs, random() % 2 == 0); break;
        case 7: q.Flag(u"todo"_qs, id, u"inbox"_qs, random() % 2 == 0); break;
        case 8: q.Field(id, u"notes"_qs, QueryStore::Text(RandomText(random, 3))); break;
        case 9: q.Field(id, u"contact_id"_qs, QueryStore::Text(Contact(int(random() % 4)))); break;
        case 10: q.Field(id, u"title"_qs, QueryStore::Text(RandomText(random, 1 + int(random() % 3)))); break;
        default: q.Field(id, u"occurrence"_qs, random() % 3 == 0 ? u"0"_qs : u"null"_qs); break;
        }
    }

    // One random change of a container or a person, which reaches many to-dos at once.
    void ChangeContainer()
    {
        switch (random() % 5) {
        case 0: q.Flag(u"project"_qs, Project(int(random() % 5)), u"trashed"_qs, random() % 2 == 0); break;
        case 1: q.Flag(u"project"_qs, Project(int(random() % 5)), u"deleted"_qs, random() % 3 == 0); break;
        case 2:
            q.Put(u"project"_qs, Project(int(random() % 5)), u"status"_qs,
                  random() % 2 ? u"\"completed\""_qs : u"\"open\""_qs);
            break;
        case 3: q.Flag(u"area"_qs, Area(int(random() % 3)), u"trashed"_qs, random() % 2 == 0); break;
        default: q.Flag(u"contact"_qs, Contact(int(random() % 3)), u"trashed"_qs, random() % 2 == 0); break;
        }
    }

    QStringList Texts()
    {
        QStringList texts;
        for (const auto& candidate : q.store->ReadSearchScope()) {
            texts.append(candidate.Title.value_or(QString()));
            texts.append(candidate.Notes.value_or(QString()));
            texts.append(candidate.Person.value_or(QString()));
        }
        return texts;
    }

    std::mt19937 random;
    QueryStore q;
};

} // namespace

TEST(CachedSearchTest, AnswersWhatTheCandidateKeyAnswersAsTheStoreChanges)
{
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        RandomStore s(seed);
        s.q.store->SearchTodos(u"warm"_qs, {}, 3); // the cache in use: every commit patches it from here on
        for (int round = 0; round < 25; ++round) {
            if (round % 8 == 7)
                s.ChangeContainer();
            else
                s.ChangeTodo(int(s.random() % 30));
            const QStringList texts = s.Texts();
            for (int k = 0; k < 6; ++k) {
                const QString text = RandomQuery(s.random, texts);
                QStringList readings;
                if (s.random() % 3 == 0)
                    readings = {RandomQuery(s.random, texts), QString()};
                for (const int limit : {3, 1000}) {
                    SCOPED_TRACE((text + u" | "_qs + readings.join(u'|')).toStdString());
                    EXPECT_EQ(QueryStore::Ids(s.q.store->SearchTodos(text, readings, limit)),
                              ReferenceSearch(*s.q.store, text, readings, limit));
                }
            }
        }
    }
}

TEST(CachedSearchTest, APulledPageAndARebuildReachTheCache)
{
    RandomStore s(99);
    EXPECT_EQ(QueryStore::Ids(s.q.store->SearchTodos(u"zebra"_qs, {}, 10)), QStringList{});
    s.q.store->ApplyRemotePage({Quillmere::Testing::MakeOp(u"todo"_qs, RandomStore::Todo(4), u"title"_qs,
                                                           u"\"Zebra crossing\""_qs,
                                                           Quillmere::Testing::Stamp(1'900'000'000'000, 0, u"other"_qs),
                                                           u"other"_qs)},
                               1);
    EXPECT_EQ(QueryStore::Ids(s.q.store->SearchTodos(u"zebra"_qs, {}, 10)),
              ReferenceSearch(*s.q.store, u"zebra"_qs, {}, 10));
    s.q.store->RebuildProjection();
    EXPECT_EQ(QueryStore::Ids(s.q.store->SearchTodos(u"ZEBRA"_qs, {}, 10)),
              ReferenceSearch(*s.q.store, u"ZEBRA"_qs, {}, 10));
}

TEST(SidebarTalliesTest, CountsAndProgressMatchTheListsAsTheStoreChanges)
{
    for (unsigned seed = 1; seed <= 10; ++seed) {
        SCOPED_TRACE(seed);
        RandomStore s(seed);
        LocalStore& store = *s.q.store;
        for (int round = 0; round < 30; ++round) {
            if (round % 7 == 6)
                s.ChangeContainer();
            else
                s.ChangeTodo(int(s.random() % 30));
            // Under "Immediately" no finished to-do stays in a list: the lists hold open ones only,
            // as the counts count. Mostly the same day, whose tallies the changed to-dos update;
            // now and then the next one, which counts everything anew.
            QList<Date> days{Date::FromYmd(2024, 5, 1)};
            if (round % 10 == 9)
                days.append(Date::FromYmd(2024, 5, 2));
            for (const Date today : days) {
                SCOPED_TRACE(today.ToIso().toStdString());
                const QList<TodoRow> todayRows = store.Today(today);
                const auto due = std::count_if(todayRows.begin(), todayRows.end(), [&](const TodoRow& row) {
                    return row.Deadline && *row.Deadline <= today.ToIso();
                });
                EXPECT_EQ(store.InboxCount(today), store.Inbox(today).size());
                EXPECT_EQ(store.TodayCount(today), todayRows.size());
                EXPECT_EQ(store.TodayDueCount(today), due);
            }
            const auto progresses = store.ProjectProgresses();
            for (const QString& project : {RandomStore::Project(0), RandomStore::Project(1), RandomStore::Project(2),
                                           RandomStore::Project(3), RandomStore::Project(4), u"gone"_qs}) {
                SCOPED_TRACE(project.toStdString());
                const auto one = store.ProjectProgress(project);
                EXPECT_EQ(progresses.value(project), one);
                EXPECT_EQ(progresses.contains(project), one.second > 0);
            }
        }
    }
}

// Every state of a to-do's project or area (live, trashed, deleted, finished, missing) with every
// way into the Inbox and Today: the counts and the progress the tallies keep answer what the lists
// and the one-project statement answer.
TEST(SidebarTalliesTest, CountsFollowEveryStateOfTheContainers)
{
    QueryStore q;
    const Date today = Date::FromYmd(2024, 5, 1);
    for (const QString& area : {u"liveArea"_qs, u"trashedArea"_qs, u"deletedArea"_qs})
        q.Area(area, area);
    q.Flag(u"area"_qs, u"trashedArea"_qs, u"trashed"_qs);
    q.Flag(u"area"_qs, u"deletedArea"_qs, u"deleted"_qs);
    const QStringList projects{u"liveProject"_qs, u"trashedProject"_qs, u"deletedProject"_qs, u"doneProject"_qs,
                               u"deletedDoneProject"_qs};
    for (const QString& project : projects)
        q.Project(project, project, u"liveArea"_qs);
    q.Flag(u"project"_qs, u"trashedProject"_qs, u"trashed"_qs);
    q.Flag(u"project"_qs, u"deletedProject"_qs, u"deleted"_qs);
    q.Put(u"project"_qs, u"doneProject"_qs, u"status"_qs, u"\"completed\""_qs);
    q.Flag(u"project"_qs, u"deletedDoneProject"_qs, u"deleted"_qs);
    q.Put(u"project"_qs, u"deletedDoneProject"_qs, u"status"_qs, u"\"completed\""_qs);
    struct Place {
        std::optional<QString> Project;
        std::optional<QString> Area;
        bool Inbox = false;
    };
    const QList<Place> places{
        {std::nullopt, std::nullopt, true},   {std::nullopt, std::nullopt, false}, {std::nullopt, u"liveArea"_qs},
        {std::nullopt, u"trashedArea"_qs},    {std::nullopt, u"deletedArea"_qs},   {std::nullopt, u"goneArea"_qs},
        {u"liveProject"_qs, std::nullopt},    {u"trashedProject"_qs, std::nullopt}, {u"deletedProject"_qs, std::nullopt},
        {u"doneProject"_qs, std::nullopt},    {u"goneProject"_qs, std::nullopt},   {u"deletedProject"_qs, u"liveArea"_qs},
        {u"deletedDoneProject"_qs, std::nullopt},
    };
    const QStringList schedules{u"none"_qs, u"today"_qs, u"someday due"_qs, u"due"_qs, u"later"_qs, u"done"_qs};
    int n = 0;
    for (const Place& place : places) {
        for (const QString& schedule : schedules) {
            const QString id = QStringLiteral("todo%1").arg(n++, 3, 10, QChar(u'0'));
            q.Todo(id, id);
            q.Place(id, place.Project, {}, place.Area, u"r"_qs);
            if (place.Inbox)
                q.Flag(u"todo"_qs, id, u"inbox"_qs);
            if (schedule == u"today")
                q.Field(id, u"when_date"_qs, QueryStore::Text(today.ToIso()));
            if (schedule == u"later")
                q.Field(id, u"when_date"_qs, QueryStore::Text(today.AddDays(3).ToIso()));
            if (schedule == u"someday due")
                q.Field(id, u"when_date"_qs, u"\"someday\""_qs);
            if (schedule.endsWith(u"due"))
                q.Field(id, u"deadline"_qs, QueryStore::Text(today.ToIso()));
            if (schedule == u"done")
                q.Finish(id, u"completed"_qs, u"2024-04-30T10:00:00Z"_qs);
        }
    }
    LocalStore& store = *q.store;
    const QList<TodoRow> todayRows = store.Today(today);
    const auto due = std::count_if(todayRows.begin(), todayRows.end(),
                                   [&](const TodoRow& row) { return row.Deadline && *row.Deadline <= today.ToIso(); });
    EXPECT_EQ(store.InboxCount(today), store.Inbox(today).size());
    EXPECT_EQ(store.TodayCount(today), todayRows.size());
    EXPECT_EQ(store.TodayDueCount(today), due);
    EXPECT_GT(store.InboxCount(today), 2);
    EXPECT_GT(due, 1);
    const auto progresses = store.ProjectProgresses();
    for (const QString& project : projects + QStringList{u"goneProject"_qs}) {
        SCOPED_TRACE(project.toStdString());
        EXPECT_EQ(progresses.value(project), store.ProjectProgress(project));
    }
}

TEST(WorkingListRowTest, AnswersTheRowOfEveryListThatHoldsIt)
{
    using List = LocalStore::WorkingList;
    const Date today = Date::FromYmd(2024, 5, 1);
    RandomStore s(7);
    s.q.UseMode(u"Daily"_qs); // finished to-dos of today stay in the lists
    s.q.Finish(RandomStore::Todo(3), s.q.Local(2024, 5, 1, 9, 0));
    s.q.Field(RandomStore::Todo(5), u"series_id"_qs, u"\"series1\""_qs);
    LocalStore& store = *s.q.store;
    const std::vector<std::pair<List, QList<TodoRow>>> lists = {
        {List::Inbox, store.Inbox(today)},         {List::Today, store.Today(today)},
        {List::Anytime, store.Anytime(today)},     {List::Someday, store.Someday(today)},
        {List::Upcoming, store.Upcoming(today)},   {List::Deadlines, store.DeadlineTodos()},
        {List::Repeating, store.RepeatingTodos()}, {List::Open, store.OpenTodos()},
    };
    int held = 0;
    for (const auto& [list, rows] : lists) {
        for (int t = 0; t < 30; ++t) {
            const QString id = RandomStore::Todo(t);
            SCOPED_TRACE((id + u" in list "_qs + QString::number(int(list))).toStdString());
            const auto found = std::find_if(rows.begin(), rows.end(), [&](const TodoRow& row) { return row.Id == id; });
            const std::optional<TodoRow> row = store.WorkingListRow(id, list, today);
            ASSERT_EQ(row.has_value(), found != rows.end());
            if (row) {
                EXPECT_EQ(*row, *found);
                ++held;
            }
        }
    }
    EXPECT_GT(held, 30); // the store put rows into the lists
    EXPECT_EQ(store.WorkingListRow(u"unknown"_qs, List::Open, today), std::nullopt);
    EXPECT_THROW(store.WorkingListRow(QString(), List::Inbox, today), Quillmere::Foundation::ArgumentNullException);
    EXPECT_THROW(store.WorkingListRow(u""_qs, List::Inbox, today), Quillmere::Foundation::ArgumentException);
}
