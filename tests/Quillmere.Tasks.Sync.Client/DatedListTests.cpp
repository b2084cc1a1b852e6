/*
 * Builds the Upcoming and Deadlines lists from a filled store and compares the result entry by
 * entry, flattened to one text line each. The fixture writes to-dos and repeating series straight
 * into the store as field values, and both builds then read them relative to one fixed day. Dated
 * to-dos are grouped under headers, and templates of series without a fixed next date follow in a
 * section of their own at the end. Both lists are often checked on the same data, because they
 * share subtitles and series state but group by different dates.
 */
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Core/RepeatScheduler.h"
#include "Quillmere.Tasks.Sync.Client/Commands/RepeatRuleCodec.h"
#include "Quillmere.Tasks.Sync.Client/Commands/SeriesSnapshots.h"
#include "Quillmere.Tasks.Sync.Client/Commands/StandardListView.h"
#include "Quillmere.Tasks.Sync.Client/FieldJson.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"

#include "tests/Quillmere.Tasks.Sync.Client/WorkingListTestSupport.h"
#include "tests/common/TestSupport.h"

using namespace Quillmere::Tasks::Sync::Client;
using namespace Quillmere::Tasks::Sync::Client::Commands;
using Quillmere::Foundation::ArgumentException;
using Quillmere::Foundation::ArgumentNullException;
using Quillmere::Foundation::ArgumentOutOfRangeException;
using Quillmere::Foundation::Date;
using Quillmere::Tasks::Core::RepeatScheduler;

namespace {

const Date Today = Date::FromYmd(2024, 5, 1); // the fake clock's day

// The store keeps field values as JSON text, so dates and ids have to be encoded before they are
// written; numbers, true and the rules are already JSON.
QString Json(const QString& text) { return FieldJson::Of(text); }

// Rules as the store keeps them. Reminders and deadlines are carried unless the text says false.
const QString AfterCompletionRule = u"{\"mode\":\"after_completion\",\"unit\":\"day\",\"every\":3,\"start\":\"2024-01-01\"}"_qs;
// 1 January 2024 is a Monday, and so are 29 April and 6 May, the days the instances of this rule
// fall on below.
const QString WeeklyRule = u"{\"mode\":\"schedule\",\"unit\":\"week\",\"every\":1,\"start\":\"2024-01-01\"}"_qs;
// The limit of one occurrence is used up by the first instance, so a series with this rule has
// ended as soon as it has one.
const QString OnceRule =
    u"{\"mode\":\"schedule\",\"unit\":\"day\",\"every\":1,\"start\":\"2024-01-01\",\"ends\":{\"after\":1}}"_qs;
// Yearly on 1 June from the year 9999: its next date lies past the calendar's last day.
const QString PastTheCalendarRule = u"{\"mode\":\"schedule\",\"unit\":\"year\",\"every\":1,\"start\":\"9999-06-01\"}"_qs;

class DatedListTest : public ::testing::Test {
protected:
    // A missing date leaves its field unwritten. The text is not checked, which lets tests store
    // "someday" or malformed dates such as "2024-5-20".
    void Dated(const QString& id, const std::optional<QString>& when, const std::optional<QString>& deadline = {},
               const QString& rank = u"M"_qs)
    {
        db.Todo(id, u"Title of "_qs + id, rank);
        if (when)
            db.Field(id, u"when_date"_qs, Json(*when));
        if (deadline)
            db.Field(id, u"deadline"_qs, Json(*deadline));
    }

    // Occurrences count from 1, because 0 marks the template.
    struct Instance {
        std::int64_t occurrence;
        std::optional<QString> when;
        std::optional<QString> deadline = std::nullopt;
    };

    // A series: its template seriesId + "#0" with the rule, and the instances (seriesId, seriesId + "#n").
    void Series(const QString& seriesId, const QString& rule, const QString& rank, const QList<Instance>& instances,
                bool paused = false)
    {
        // The template's id is built from the series id, so series "paused" has the template
        // "paused#0", the form the expected lines use.
        const QString templ = seriesId + u"#0"_qs;
        db.Todo(templ, u"Template "_qs + seriesId, rank);
        db.Field(templ, u"series_id"_qs, Json(seriesId));
        db.Field(templ, u"occurrence"_qs, u"0"_qs);
        db.Field(templ, u"repeat_rule"_qs, rule);
        if (paused)
            db.Field(templ, u"repeat_paused"_qs, u"true"_qs);
        for (const auto& instance : instances) {
            // The first instance carries the bare series id and later ones a number, so "paused"
            // is followed by "paused#2".
            const QString id =
                instance.occurrence == 1 ? seriesId : seriesId + u"#"_qs + QString::number(instance.occurrence);
            // Instances take the template's rank, so one rank places a whole series among the
            // others.
            Dated(id, instance.when, instance.deadline, rank);
            db.Field(id, u"series_id"_qs, Json(seriesId));
            db.Field(id, u"occurrence"_qs, QString::number(instance.occurrence));
        }
    }

    // Today is passed in rather than read from a clock, so the expected groups do not depend on
    // when the test runs.
    StandardListSnapshot Upcoming() { return StandardListView::Build(db.store.get(), u"upcoming"_qs, Today); }
    StandardListSnapshot Deadlines()
    {
        return StandardListView::BuildTemporary(db.store.get(), u"deadlines"_qs, Today, QString());
    }

    // One line per entry: key, kind, date, capsule, subtitle, then the flags and the series' template
    // when set.
    static QStringList Lines(const StandardListSnapshot& snapshot)
    {
        QStringList lines;
        for (const auto& e : snapshot.Entries) {
            QString line = e.Key + u'|' + e.Kind + u'|' + e.Date.value_or(u"-"_qs) + u'|' + e.Capsule.value_or(u"-"_qs)
                + u'|' + e.Subtitle.value_or(u"-"_qs);
            if (e.IsToday)
                line += u"|today"_qs;
            if (e.Series)
                line += u"|series "_qs + e.Series->TemplateId + u' ' + e.Series->Role;
            if (e.DeadlineWaiting)
                line += u"|waiting"_qs;
            lines.append(line);
        }
        return lines;
    }

    // Each test gets a new fixture and with it its own store, so ids may repeat between tests.
    Quillmere::Testing::QueryStore db;
};

TEST_F(DatedListTest, UpcomingGroupsNearDaysAndFarMonths)
{
    Dated(u"a"_qs, u"2024-05-02"_qs);                       // 1 day ahead
    Dated(u"b2"_qs, u"2024-05-08"_qs, {}, u"N"_qs);          // 7 days ahead, ranked after b1
    Dated(u"b1"_qs, u"2024-05-08"_qs, {}, u"B"_qs);
    Dated(u"c"_qs, u"2024-05-09"_qs);                       // 8 days ahead: the month of May
    Dated(u"d"_qs, u"2024-05-31"_qs);
    Dated(u"e"_qs, u"2024-06-01"_qs);
    Dated(u"f"_qs, u"2024-06-15"_qs);
    Dated(u"g"_qs, u"2025-01-03"_qs);
    Dated(u"today"_qs, u"2024-05-01"_qs);                   // not upcoming
    Dated(u"someday"_qs, u"someday"_qs);                    // not upcoming
    Dated(u"bad"_qs, u"2024-5-20"_qs);                      // read by the query, but no date

    // Days up to 7 ahead get a header each, and later ones are grouped by month: 8 May is a day, 9
    // May falls under the month. A month header carries the date of its first entry, 9 May here,
    // not the first of the month. Entries under a day header leave out their date, which the
    // header already gives, while those under a month show it as a capsule.
    const QStringList expected = {
        u"day:2024-05-02|day|2024-05-02|-|-"_qs,
        u"a|todo|-|-|-"_qs,
        u"day:2024-05-08|day|2024-05-08|-|-"_qs,
        u"b1|todo|-|-|-"_qs,
        u"b2|todo|-|-|-"_qs,
        u"month:2024-05|month|2024-05-09|-|-"_qs,
        u"c|todo|2024-05-09|date|-"_qs,
        u"d|todo|2024-05-31|date|-"_qs,
        u"month:2024-06|month|2024-06-01|-|-"_qs,
        u"e|todo|2024-06-01|date|-"_qs,
        u"f|todo|2024-06-15|date|-"_qs,
        u"month:2025-01|month|2025-01-03|-|-"_qs,
        u"g|todo|2025-01-03|date|-"_qs,
    };
    const StandardListSnapshot snapshot = Upcoming();
    EXPECT_EQ(Lines(snapshot), expected);
    EXPECT_FALSE(snapshot.HasMore);
    // To-do entries carry their row as read; headers carry none, and nothing else is filled.
    for (const auto& entry : snapshot.Entries) {
        EXPECT_EQ(entry.Todo.has_value(), entry.Kind == u"todo"_qs);
        if (entry.Todo) {
            // The row in the entry must equal a fresh read of the same to-do, so the list alters
            // nothing on the way.
            EXPECT_EQ(*entry.Todo, *db.store->TodoById(entry.Key));
        }
        EXPECT_FALSE(entry.Project || entry.Title || entry.Fraction || entry.ProjectId || entry.Icon);
        EXPECT_EQ(entry.Count, 0);
        EXPECT_FALSE(entry.IsToday);
    }
}

TEST_F(DatedListTest, SubtitlesNameTheProjectOrElseTheArea)
{
    db.Area(u"area"_qs, u"Household"_qs);
    db.Area(u"blank-area"_qs, u"  "_qs);
    db.Project(u"proj"_qs, u"Garden"_qs, u"area"_qs);
    db.Project(u"blank-proj"_qs, u" \t"_qs, u"area"_qs);
    db.Project(u"done-proj"_qs, u"Finished work"_qs);
    struct Case {
        QString id;
        std::optional<QString> project;
        std::optional<QString> area;
        QString subtitle; // "-" for none
    };
    // A project id settles the matter even if its title is blank or the project does not exist: t2
    // and t3 get no subtitle although their area is named. The area is consulted only for to-dos
    // without a project.
    const QList<Case> cases = {
        {u"t1"_qs, u"proj"_qs, std::nullopt, u"Garden"_qs},
        {u"t2"_qs, u"blank-proj"_qs, u"area"_qs, u"-"_qs},
        {u"t3"_qs, u"missing-proj"_qs, u"area"_qs, u"-"_qs},
        {u"t4"_qs, std::nullopt, u"area"_qs, u"Household"_qs},
        {u"t5"_qs, std::nullopt, u"blank-area"_qs, u"-"_qs},
        {u"t6"_qs, std::nullopt, u"missing-area"_qs, u"-"_qs},
        {u"t7"_qs, std::nullopt, std::nullopt, u"-"_qs},
    };
    // The cases take 2 to 8 May in turn. Each date serves as both start and deadline, so every
    // to-do shows up in both lists.
    int day = 2;
    for (const auto& c : cases) {
        const QString date = Date::FromYmd(2024, 5, day++).ToIso();
        Dated(c.id, date, date);
        db.Place(c.id, c.project, std::nullopt, c.area, u"M"_qs);
    }
    // The Deadlines view leaves out to-dos of finished projects; the project's title still counts
    // for the subtitle while it is only planned for someday.
    db.Put(u"project"_qs, u"done-proj"_qs, u"when_date"_qs, Json(u"someday"_qs));
    Dated(u"t8"_qs, u"2024-05-20"_qs, u"2024-05-20"_qs);
    db.Place(u"t8"_qs, u"done-proj"_qs, std::nullopt, std::nullopt, u"M"_qs);

    for (const auto& snapshot : {Upcoming(), Deadlines()}) {
        QHash<QString, QString> subtitles;
        for (const auto& entry : snapshot.Entries) {
            // Headers have no row and no subtitle of their own, so they are skipped.
            if (entry.Todo)
                subtitles.insert(entry.Key, entry.Subtitle.value_or(u"-"_qs));
        }
        // A to-do missing from the list gives an empty string here, not a dash, so it fails even
        // where no subtitle is expected.
        for (const auto& c : cases)
            EXPECT_EQ(subtitles.value(c.id), c.subtitle) << c.id.toStdString();
        EXPECT_EQ(subtitles.value(u"t8"_qs), u"Finished work"_qs);
    }
}

TEST_F(DatedListTest, DeadlinesGroupOverdueTodayAndMonths)
{
    // Under this mode a to-do completed today is still listed, which keeps done in the overdue
    // group.
    db.UseMode(u"Daily"_qs);
    Dated(u"late1"_qs, std::nullopt, u"2024-04-30"_qs);
    Dated(u"late2"_qs, std::nullopt, u"2024-04-01"_qs);
    Dated(u"done"_qs, u"2024-04-30"_qs, u"2024-04-29"_qs); // completed today: still pending
    db.Finish(u"done"_qs, db.time->UtcNow());
    Dated(u"due"_qs, std::nullopt, u"2024-05-01"_qs);
    Dated(u"tomorrow"_qs, u"2024-05-02"_qs, u"2024-05-08"_qs);
    Dated(u"week"_qs, u"2024-05-08"_qs, u"2024-05-09"_qs);
    Dated(u"now"_qs, u"2024-05-01"_qs, u"2024-05-10"_qs);
    Dated(u"past"_qs, u"2024-04-30"_qs, u"2024-05-11"_qs);
    Dated(u"undated"_qs, std::nullopt, u"2024-05-12"_qs);
    Dated(u"someday"_qs, u"someday"_qs, u"2024-05-13"_qs);
    Dated(u"june"_qs, u"2024-06-03"_qs, u"2024-06-03"_qs);
    Dated(u"nodeadline"_qs, u"2024-05-02"_qs);
    Dated(u"bad"_qs, std::nullopt, u"soon"_qs);

    // Groups follow the deadline, so late2 of 1 April leads and dates the overdue header, and
    // deadlines after today go straight to their month with no headers for near days. The entry's
    // own date is its start: one day ahead shows as a weekday, seven days ahead as a date. The
    // today flag marks open to-dos whose start is today or past, or which have no start and a
    // deadline reached; undated has neither, and done is completed. A deadline that is not a date
    // keeps bad off the list.
    const QStringList expected = {
        u"overdue|overdue|2024-04-01|-|-"_qs,
        u"late2|todo|-|-|-|today"_qs,
        u"done|todo|-|-|-"_qs,
        u"late1|todo|-|-|-|today"_qs,
        u"today|today|2024-05-01|-|-"_qs,
        u"due|todo|-|-|-|today"_qs,
        u"month:2024-05|month|2024-05-08|-|-"_qs,
        u"tomorrow|todo|2024-05-02|weekday|-"_qs,
        u"week|todo|2024-05-08|date|-"_qs,
        u"now|todo|-|-|-|today"_qs,
        u"past|todo|-|-|-|today"_qs,
        u"undated|todo|-|-|-"_qs,
        u"someday|todo|-|-|-"_qs,
        u"month:2024-06|month|2024-06-03|-|-"_qs,
        u"june|todo|2024-06-03|date|-"_qs,
    };
    const StandardListSnapshot snapshot = Deadlines();
    EXPECT_EQ(Lines(snapshot), expected);
    EXPECT_FALSE(snapshot.HasMore);
}

TEST_F(DatedListTest, RepeatingSectionsListSeriesWithoutAFixedNextDate)
{
    // Ranks put the ended series first among the templates; it still comes last.
    Series(u"ended"_qs, OnceRule, u"A"_qs, {{1, u"2024-04-20"_qs}});
    // The next date of this series depends on when the current instance is completed, so it is not
    // fixed and the template is listed. The instance's deadline is what sets the waiting flag on
    // the template.
    Series(u"after"_qs, AfterCompletionRule, u"B"_qs, {{1, u"2024-05-03"_qs, u"2024-05-10"_qs}});
    // The first instance lies before today and is not upcoming, so only "paused#2" appears among
    // the days. Pausing removes the fixed next date, so this weekly series is listed where the
    // plain one is not.
    Series(u"paused"_qs, WeeklyRule, u"C"_qs, {{1, u"2024-04-29"_qs}, {2, u"2024-05-06"_qs}}, true);
    Series(u"plain"_qs, WeeklyRule, u"D"_qs, {{1, u"2024-05-06"_qs}});
    // Without a start date the instance cannot appear in Upcoming, though its template does. Its
    // deadline of 20 June brings both into the Deadlines list.
    Series(u"pausedlate"_qs, AfterCompletionRule, u"E"_qs, {{1, std::nullopt, u"2024-06-20"_qs}}, true);

    const QStringList upcoming = {
        u"day:2024-05-03|day|2024-05-03|-|-"_qs,
        u"after|todo|-|-|-|series after#0 copy"_qs,
        u"day:2024-05-06|day|2024-05-06|-|-"_qs,
        u"paused#2|todo|-|-|-|series paused#0 copy"_qs,
        u"plain|todo|-|-|-|series plain#0 copy"_qs,
        u"repeating|repeating|-|-|-"_qs,
        u"after#0|todo|-|-|-|series after#0 template|waiting"_qs,
        u"paused#0|todo|-|-|-|series paused#0 template"_qs,
        u"pausedlate#0|todo|-|-|-|series pausedlate#0 template|waiting"_qs,
        u"ended#0|todo|-|ended|-|series ended#0 template"_qs,
    };
    EXPECT_EQ(Lines(Upcoming()), upcoming);

    // The Deadlines view keeps only the series waiting with a deadline; paused ones without are out.
    const QStringList deadlines = {
        u"month:2024-05|month|2024-05-10|-|-"_qs,
        u"after|todo|2024-05-03|weekday|-|series after#0 copy"_qs,
        u"month:2024-06|month|2024-06-20|-|-"_qs,
        u"pausedlate|todo|-|-|-|series pausedlate#0 copy"_qs,
        u"repeating|repeating|-|-|-"_qs,
        u"after#0|todo|-|-|-|series after#0 template|waiting"_qs,
        u"pausedlate#0|todo|-|-|-|series pausedlate#0 template|waiting"_qs,
    };
    EXPECT_EQ(Lines(Deadlines()), deadlines);

    // The entries carry the whole series state, the same one a card would read.
    const auto snapshot = Upcoming();
    for (const auto& entry : snapshot.Entries) {
        if (entry.Kind != u"todo"_qs) {
            EXPECT_FALSE(entry.Series.has_value()) << entry.Key.toStdString();
            continue;
        }
        ASSERT_TRUE(entry.Series.has_value()) << entry.Key.toStdString();
        // Series state depends on the day, so the separate read uses the same Today as the build.
        EXPECT_EQ(entry.Series, SeriesSnapshots::Series(db.store.get(), entry.Key, Today));
    }
    const auto& ended = snapshot.Entries.last();
    EXPECT_TRUE(ended.Series->Ended);
    EXPECT_FALSE(ended.Series->CanCreateNext);
    // The entry holds the rule as the codec writes it, so the stored text is parsed and written
    // again before comparing; its own spelling need not match.
    EXPECT_EQ(ended.Series->Rule, RepeatRuleCodec::ToJson(RepeatRuleCodec::Parse(OnceRule)));
}

TEST_F(DatedListTest, WithoutSuchSeriesThereIsNoRepeatingHeader)
{
    // Looks at key and kind alike, so a header with only one of them set is found too.
    const auto hasRepeating = [](const StandardListSnapshot& snapshot) {
        for (const auto& entry : snapshot.Entries) {
            if (entry.Key == u"repeating"_qs || entry.Kind == u"repeating"_qs)
                return true;
        }
        return false;
    };
    // The instance has a deadline, but a running weekly series has a fixed next date, so no
    // template is listed in either view.
    Series(u"plain"_qs, WeeklyRule, u"D"_qs, {{1, u"2024-05-06"_qs, u"2024-05-07"_qs}});
    EXPECT_FALSE(hasRepeating(Upcoming()));
    EXPECT_FALSE(hasRepeating(Deadlines()));

    // A paused series is listed in Upcoming, but not in Deadlines while no deadline is waiting.
    Series(u"paused"_qs, WeeklyRule, u"C"_qs, {{1, u"2024-04-29"_qs}}, true);
    EXPECT_TRUE(hasRepeating(Upcoming()));
    // The paused series is absent altogether: its only instance has no deadline, so neither the
    // instance nor the template belongs here.
    EXPECT_EQ(Lines(Deadlines()), (QStringList{u"month:2024-05|month|2024-05-07|-|-"_qs,
                                               u"plain|todo|2024-05-06|weekday|-|series plain#0 copy"_qs}));
}

TEST_F(DatedListTest, ASeriesPastTheCalendarDoesNotFailTheBuild)
{
    // The scheduler itself cannot answer for this series.
    const auto rule = RepeatRuleCodec::Parse(PastTheCalendarRule);
    ASSERT_TRUE(rule.has_value());
    // The next yearly date after 1 June 9999 would fall in the year 10000, which Date cannot hold,
    // so the scheduler throws. Both builds below have to get past that without failing.
    EXPECT_THROW(RepeatScheduler::NextAfter(*rule, Date::FromYmd(9999, 6, 1)), ArgumentOutOfRangeException);

    // Rank A would put this template ahead of the one with rank B, so its last place below comes
    // from the series counting as ended. The deadline of 2 June 9999 is still open, which is why
    // the waiting flag appears next to the ended capsule.
    Series(u"far"_qs, PastTheCalendarRule, u"A"_qs, {{1, u"9999-06-01"_qs, u"9999-06-02"_qs}});
    Series(u"after"_qs, AfterCompletionRule, u"B"_qs, {{1, u"2024-05-03"_qs, u"2024-05-10"_qs}});
    Dated(u"plain"_qs, u"2024-05-04"_qs);

    // No next date: the series counts as ended, after the others, and its instance keeps its state.
    const QStringList upcoming = {
        u"day:2024-05-03|day|2024-05-03|-|-"_qs,
        u"after|todo|-|-|-|series after#0 copy"_qs,
        u"day:2024-05-04|day|2024-05-04|-|-"_qs,
        u"plain|todo|-|-|-"_qs,
        u"month:9999-06|month|9999-06-01|-|-"_qs,
        u"far|todo|9999-06-01|date|-|series far#0 copy"_qs,
        u"repeating|repeating|-|-|-"_qs,
        u"after#0|todo|-|-|-|series after#0 template|waiting"_qs,
        u"far#0|todo|-|ended|-|series far#0 template|waiting"_qs,
    };
    const auto snapshot = Upcoming();
    EXPECT_EQ(Lines(snapshot), upcoming);
    const auto& far = snapshot.Entries.last();
    // With no date to move on to, the series must not offer to create another instance.
    EXPECT_TRUE(far.Series->Ended);
    EXPECT_FALSE(far.Series->CanCreateNext);

    const QStringList deadlines = {
        u"month:2024-05|month|2024-05-10|-|-"_qs,
        u"after|todo|2024-05-03|weekday|-|series after#0 copy"_qs,
        u"month:9999-06|month|9999-06-02|-|-"_qs,
        u"far|todo|9999-06-01|date|-|series far#0 copy"_qs,
        u"repeating|repeating|-|-|-"_qs,
        u"after#0|todo|-|-|-|series after#0 template|waiting"_qs,
        u"far#0|todo|-|ended|-|series far#0 template|waiting"_qs,
    };
    EXPECT_EQ(Lines(Deadlines()), deadlines);
}

TEST_F(DatedListTest, UnknownKindsAndAMissingStoreFail)
{
    // Each builder accepts only its own kinds: "deadlines" belongs to BuildTemporary and
    // "upcoming" to Build. Kinds are matched by case, so "Upcoming" is unknown.
    EXPECT_THROW_MESSAGE(StandardListView::Build(db.store.get(), u"deadlines"_qs, Today), ArgumentException,
                         u"Unknown standard list"_qs);
    EXPECT_THROW_MESSAGE(StandardListView::Build(db.store.get(), u"Upcoming"_qs, Today), ArgumentException,
                         u"Unknown standard list"_qs);
    EXPECT_THROW_MESSAGE(StandardListView::BuildTemporary(db.store.get(), u"upcoming"_qs, Today, QString()),
                         ArgumentException, u"Unknown temporary list"_qs);
    // Returns the name of the rejected parameter, with "null:" in front when it was missing rather
    // than wrong. The handler for the narrower exception stands first so that a more general one
    // cannot take it. A call that does not throw gives "no error", which then shows up in the
    // failed comparison.
    const auto param = [](auto call) -> QString {
        try {
            call();
        } catch (const ArgumentNullException& e) {
            return u"null:"_qs + e.ParamName();
        } catch (const ArgumentException& e) {
            return e.ParamName();
        }
        return u"no error"_qs;
    };
    EXPECT_EQ(param([&] { StandardListView::Build(db.store.get(), u"today"_qs, Today); }), u"kind"_qs);
    EXPECT_EQ(param([&] { StandardListView::BuildTemporary(db.store.get(), u""_qs, Today, QString()); }), u"kind"_qs);
    EXPECT_EQ(param([&] { StandardListView::Build(nullptr, u"upcoming"_qs, Today); }), u"null:store"_qs);
    EXPECT_EQ(param([&] { StandardListView::BuildTemporary(nullptr, u"deadlines"_qs, Today, QString()); }),
              u"null:store"_qs);
}

TEST_F(DatedListTest, OptionsAndTimeDoNotChangeUpcoming)
{
    Dated(u"a"_qs, u"2024-05-02"_qs);
    Dated(u"b"_qs, u"2024-07-02"_qs);
    StandardListOptions options;
    // If this limit applied to Upcoming, the list would be cut short and differ from the plain
    // build.
    options.Limit = 1;
    options.Expanded = {u"repeating"_qs};
    const auto plain = Upcoming();
    // Two to-dos and their headers: 2 May has a day of its own, and 2 July falls under its month.
    EXPECT_EQ(plain.Entries.size(), 4);
    EXPECT_EQ(StandardListView::Build(db.store.get(), u"upcoming"_qs, Today, &options, db.time.get()), plain);
    // Each build reads the store again.
    Dated(u"c"_qs, u"2024-05-03"_qs);
    // The new to-do on 3 May adds itself and another day header, going from 4 entries to 6, so no
    // earlier result is reused.
    EXPECT_EQ(Upcoming().Entries.size(), 6);
}

} // namespace
