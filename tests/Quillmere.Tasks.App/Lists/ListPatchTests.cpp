// A write of a few to-dos puts them into, out of or to their place in the shown list without reading the
// whole list: random steps on random stores, for every built-in list, a project with headings and lists
// under a tag filter, each refresh's rows (every property each row shows) and the list's chrome (its tag
// filter bar among it) compared with what a full read of the list makes of them. The steps are writes of
// to-do fields (moves in and out of tagged projects and areas among them; repeat series' templates and
// copies, and tags deleted and back, as a sync brings them), checklist items, undo and redo, a check box
// clicked through the list (a repeating to-do's completion makes its next copy), completion pauses
// running out, a card opened and closed, and a day that changes while a patch is pending.
#include "Quillmere.Tasks.App/Lists/AnytimeList.h"
#include "Quillmere.Tasks.App/Lists/AppSettings.h"
#include "Quillmere.Tasks.App/Lists/InboxList.h"
#include "Quillmere.Tasks.App/Lists/LaterLists.h"
#include "Quillmere.Tasks.App/Lists/ListActions.h"
#include "Quillmere.Tasks.App/Lists/LogbookList.h"
#include "Quillmere.Tasks.App/Lists/SomedayList.h"
#include "Quillmere.Tasks.App/Lists/TodayBaseline.h"
#include "Quillmere.Tasks.App/Lists/TodayList.h"
#include "Quillmere.Tasks.App/Lists/TodayNewMarks.h"
#include "Quillmere.Tasks.App/Lists/TrashList.h"
#include "Quillmere.Tasks.App/Lists/UpcomingList.h"
#include "Quillmere.Tasks.Sync.Client/FieldJson.h"
#include "Quillmere.Tasks.Sync.Client/StoreWriter.h"

#include "tests/Quillmere.Tasks.App/Lists/ListPatchTestSupport.h"
#include "tests/Quillmere.Tasks.App/Lists/ListTestSupport.h"
#include "tests/Quillmere.Tasks.App/Lists/ListViewTestSupport.h"
#include "tests/Quillmere.Tasks.App/Lists/SteppedPauseTimers.h"
#include "tests/Quillmere.Tasks.Sync.Client/WorkingListTestSupport.h"

#include <QCoreApplication>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

using namespace Quillmere::Tasks::App;
using namespace Quillmere::Tasks::App::Views;
using namespace std::chrono_literals;
using Quillmere::Tasks::Sync::Client::ChecklistPlacement;
using Quillmere::Tasks::Sync::Client::FieldJson;
using Quillmere::Tasks::Sync::Client::StoreWriter;
using Quillmere::Tasks::Sync::Client::TodoPlacement;
using Quillmere::Testing::FullReadAgrees;
using Quillmere::Testing::QueryStore;
using Quillmere::Testing::SamePlaceRowsByRank;

namespace {

const QStringList Projects{u"p0"_qs, u"p1"_qs, u"p2"_qs, u"p3"_qs};
// The headings of each project (p0 is the project whose list is shown).
const std::map<QString, QStringList> HeadingsOf{{u"p0"_qs, {u"h0"_qs, u"h1"_qs}}, {u"p1"_qs, {u"h2"_qs}}};
const QStringList Areas{u"a0"_qs, u"a1"_qs};
const QStringList Ranks{u"B"_qs, u"D"_qs, u"D"_qs, u"F"_qs, u"DD"_qs, u"H"_qs};
// Two repeat series: s1 repeats a day after each completion; s2 every Wednesday, three times in all.
const QStringList Templates{u"s1#0"_qs, u"s2#0"_qs};
const QString AfterCompletion =
    u"{\"mode\":\"after_completion\",\"unit\":\"day\",\"every\":1,\"start\":\"2024-04-01\"}"_qs;
const QString ThreeWednesdays =
    u"{\"mode\":\"schedule\",\"unit\":\"week\",\"every\":1,\"start\":\"2024-04-01\",\"days\":[\"wed\"],\"ends\":{\"after\":3}}"_qs;

QString Null() { return u"null"_qs; }
QString Text(const QString& text) { return FieldJson::Of(text); }
QString Flag(bool on) { return on ? u"true"_qs : u"false"_qs; }

// One written field of an entity (a to-do unless said), with the value it replaced.
struct Written {
    QString Id;
    QString Name;
    QString Before;
    QString After;
    QString Type = u"todo"_qs;
};

// The written value of each field of each entity, and the writes that can be undone and redone.
class Writes {
public:
    explicit Writes(quint32 seed) : random(seed) {}

    int Below(int n) { return int(random.bounded(n)); }
    bool Chance(int percent) { return Below(100) < percent; }
    template <typename T> const T& Pick(const QList<T>& from) { return from.at(Below(int(from.size()))); }

    QString When()
    {
        switch (Below(6)) {
        case 0: return Null();
        case 1: return Text(u"2024-05-01"_qs); // today
        case 2: return Text(u"2024-04-28"_qs);
        case 3: return Text(u"2024-05-03"_qs);
        case 4: return Text(u"2024-05-20"_qs);
        default: return Text(u"someday"_qs);
        }
    }
    QString Deadline()
    {
        switch (Below(5)) {
        case 0: return Text(u"2024-05-01"_qs);
        case 1: return Text(u"2024-04-20"_qs);
        case 2: return Text(u"2024-05-10"_qs);
        default: return Null();
        }
    }
    QString Tags()
    {
        switch (Below(4)) {
        case 0: return u"[\"tag0\"]"_qs;
        case 1: return u"[\"tag0\",\"tag1\"]"_qs;
        default: return u"[]"_qs;
        }
    }
    QString Placement(std::optional<QString> rank)
    {
        TodoPlacement placement;
        placement.Rank = rank;
        switch (Below(4)) {
        case 0: break; // no container
        case 1:
            placement.AreaId = Pick(Areas);
            break;
        default: {
            placement.ProjectId = Pick(Projects);
            const auto headings = HeadingsOf.find(*placement.ProjectId);
            if (headings != HeadingsOf.end() && Chance(60))
                placement.HeadingId = Pick(headings->second);
        }
        }
        return FieldJson::Of(placement);
    }
    std::optional<QString> Rank() { return Chance(10) ? std::nullopt : std::optional<QString>(Pick(Ranks)); }

    // The field's value as last written (when never: false for a flag, else null).
    QString& Value(const QString& type, const QString& id, const QString& name)
    {
        static const QStringList flags{u"trashed"_qs, u"deleted"_qs,       u"when_evening"_qs,
                                       u"inbox"_qs,   u"repeat_paused"_qs, u"checked"_qs};
        auto [at, added] =
            values.try_emplace(type + u'/' + id + u'/' + name, flags.contains(name) ? Flag(false) : Null());
        return at->second;
    }

    QRandomGenerator random;
    std::map<QString, QString> values;
    std::vector<std::vector<Written>> undo;
    std::vector<std::vector<Written>> redo;
};

struct ListCase {
    const char* Name;
    std::function<std::unique_ptr<ListDefinition>(QueryStore&, std::shared_ptr<StoreWriter>, AppSettings&)> Make;
    // The list puts written to-dos in place itself: most single writes must have been put so.
    bool Patches;
    // The tag filter selected once the list shows.
    QStringList Tags;
    // The share of to-dos put off to someday, in percent, beside those the draw puts there: a list that
    // shows few rows of a store drawn at random gets a store that leans its way.
    int Someday = 0;
};

// The step kinds.
enum class Step { Undo, Redo, Many, Few, One, Click, PauseEnds, DayChanges, Card };

class ListPatchTest : public Quillmere::Testing::ListPatchFixture<::testing::TestWithParam<int>> {
protected:
    // A store of 12 to 30 to-dos, each field drawn at random, four projects (two with headings) in two
    // areas, one project outside them, a person, tags (one carried by a project, one by an area), two
    // repeat series and a few checklist items.
    void Seed(Writes& w, int someday)
    {
        Q().Area(u"a0"_qs, u"Home"_qs, u"B"_qs);
        Q().Area(u"a1"_qs, u"Work"_qs, u"D"_qs);
        Q().Project(u"p0"_qs, u"Garden"_qs, u"a0"_qs, u"C"_qs);
        Q().Project(u"p1"_qs, u"Taxes"_qs, std::nullopt, u"E"_qs);
        Q().Project(u"p2"_qs, u"Kitchen"_qs, u"a1"_qs, u"A"_qs);
        Q().Project(u"p3"_qs, u"Bikes"_qs, u"a0"_qs, u"F"_qs);
        Q().Heading(u"h0"_qs, u"p0"_qs, u"B"_qs);
        Q().Heading(u"h1"_qs, u"p0"_qs, u"D"_qs);
        Q().Heading(u"h2"_qs, u"p1"_qs, u"B"_qs);
        Q().Put(u"contact"_qs, u"c0"_qs, u"title"_qs, Text(u"Carol"_qs));
        // The tags the to-dos draw from, one no to-do carries, and one that a project's rows carry.
        Q().Put(u"tag"_qs, u"tag0"_qs, u"title"_qs, Text(u"Errands"_qs));
        Q().Put(u"tag"_qs, u"tag1"_qs, u"title"_qs, Text(u"Calls"_qs));
        Q().Put(u"tag"_qs, u"tag2"_qs, u"title"_qs, Text(u"Unused"_qs));
        Q().Put(u"tag"_qs, u"tag3"_qs, u"title"_qs, Text(u"Bikes"_qs));
        Q().Put(u"project"_qs, u"p3"_qs, u"tags"_qs, u"[\"tag3\"]"_qs);
        Q().Put(u"tag"_qs, u"tag4"_qs, u"title"_qs, Text(u"Office"_qs));
        Q().Put(u"area"_qs, u"a1"_qs, u"tags"_qs, u"[\"tag4\"]"_qs);
        const auto put = [&](const QString& id, const QString& field, const QString& json) {
            Q().Field(id, field, json);
            w.Value(u"todo"_qs, id, field) = json;
        };
        const int count = 12 + w.Below(19);
        QStringList copies{u"s1a"_qs, u"s2a"_qs, u"s2b"_qs};
        for (int i = 0; i < count + int(copies.size()); ++i) {
            const QString id = i < count ? QStringLiteral("t%1").arg(i, 2, 10, QChar(u'0')) : copies.at(i - count);
            ids.append(id);
            put(id, u"title"_qs, Text(u"To-do "_qs + id));
            put(id, u"placement"_qs, w.Placement(w.Rank()));
            put(id, u"inbox"_qs, Flag(w.Chance(30)));
            put(id, u"when_date"_qs, w.Chance(someday) ? Text(u"someday"_qs) : w.Chance(50) ? Null() : w.When());
            put(id, u"when_evening"_qs, Flag(w.Chance(15)));
            put(id, u"deadline"_qs, w.Chance(60) ? Null() : w.Deadline());
            put(id, u"tags"_qs, w.Tags());
            const int state = w.Below(10);
            put(id, u"status"_qs, Text(state == 0 ? u"completed"_qs : state == 1 ? u"canceled"_qs : u"open"_qs));
            put(id, u"completed_at"_qs, state <= 1 ? Text(u"2024-04-30T09:00:00.0000000+00:00"_qs) : Null());
            put(id, u"trashed"_qs, Flag(w.Chance(8)));
            if (w.Chance(20))
                put(id, u"notes"_qs, Text(u"Bring the receipt"_qs));
            if (w.Chance(15))
                put(id, u"reminder"_qs, Text(u"09:30"_qs));
            if (w.Chance(10))
                put(id, u"contact_id"_qs, Text(u"c0"_qs));
        }
        // The series: templates out of every list, copies among the to-dos above.
        for (const QString& templ : Templates) {
            const QString series = templ.left(2);
            put(templ, u"title"_qs, Text(u"Repeat "_qs + series));
            put(templ, u"repeat_rule"_qs, series == u"s1" ? AfterCompletion : ThreeWednesdays);
            put(templ, u"series_id"_qs, Text(series));
            put(templ, u"occurrence"_qs, u"0"_qs);
            put(templ, u"when_date"_qs, Text(u"someday"_qs));
        }
        const std::pair<const char16_t*, int> occurrences[] = {{u"s1a", 1}, {u"s2a", 1}, {u"s2b", 2}};
        for (const auto& [copy, occurrence] : occurrences) {
            const QString id = QString::fromUtf16(copy);
            put(id, u"series_id"_qs, Text(id.left(2)));
            put(id, u"occurrence"_qs, QString::number(occurrence));
        }
        for (int i = 0; i < 3; ++i) {
            const QString item = QStringLiteral("c%1").arg(i);
            Q().Put(u"checklist_item"_qs, item, u"title"_qs, Text(u"Step "_qs + item));
            const QString placement = FieldJson::Of(ChecklistPlacement{w.Pick(ids), u"B"_qs});
            Q().Put(u"checklist_item"_qs, item, u"placement"_qs, placement);
            w.Value(u"checklist_item"_qs, item, u"placement"_qs) = placement;
        }
    }

    // One write of a kind drawn at random: the fields it writes with their new values.
    std::vector<Written> Draw(Writes& w)
    {
        const QString id = w.Pick(ids);
        std::vector<Written> fields;
        const auto set = [&](const QString& of, const QString& name, const QString& json,
                             const QString& type = u"todo"_qs) {
            fields.push_back({of, name, w.Value(type, of, name), json, type});
        };
        switch (w.Below(17)) {
        case 0: // complete
        case 1: // cancel
            set(id, u"status"_qs, Text(w.Chance(50) ? u"completed"_qs : u"canceled"_qs));
            set(id, u"completed_at"_qs, Text(u"2024-05-01T11:00:00.0000000+00:00"_qs));
            break;
        case 2: // reopen
            set(id, u"status"_qs, Text(u"open"_qs));
            set(id, u"completed_at"_qs, Null());
            break;
        case 3: // schedule
            set(id, u"when_date"_qs, w.When());
            set(id, u"when_evening"_qs, Flag(w.Chance(25)));
            break;
        case 4:
            set(id, u"deadline"_qs, w.Deadline());
            break;
        case 5:
            set(id, u"tags"_qs, w.Tags());
            break;
        case 6: // move to a project, heading or area, or out of them, or into the Inbox
        case 7:
            set(id, u"placement"_qs, w.Placement(w.Rank()));
            set(id, u"inbox"_qs, Flag(w.Chance(25)));
            break;
        case 8:
            set(id, u"trashed"_qs, Flag(true));
            break;
        case 9:
            set(id, u"trashed"_qs, Flag(false));
            break;
        case 10:
            set(id, u"notes"_qs, w.Chance(50) ? Text(u"Ask Carol first"_qs) : Text(QString()));
            break;
        case 11: // a reminder or a person
            if (w.Chance(50))
                set(id, u"reminder"_qs, w.Chance(50) ? Text(u"18:00"_qs) : Null());
            else
                set(id, u"contact_id"_qs, w.Chance(50) ? Text(u"c0"_qs) : Null());
            break;
        case 12: { // a checklist item moved to another to-do, or out of every one
            const QString item = QStringLiteral("c%1").arg(w.Below(3));
            set(item, u"placement"_qs, FieldJson::Of(ChecklistPlacement{w.Pick(ids), u"B"_qs}), u"checklist_item"_qs);
            set(item, u"trashed"_qs, Flag(w.Chance(30)), u"checklist_item"_qs);
            break;
        }
        case 13: { // a series' template trashed, deleted, paused or back, as a sync from another device does
            const QString templ = w.Pick(Templates);
            switch (w.Below(3)) {
            case 0:
                set(templ, u"trashed"_qs, Flag(w.Chance(60)));
                break;
            case 1:
                set(templ, u"deleted"_qs, Flag(w.Chance(40)));
                break;
            default:
                set(templ, u"repeat_paused"_qs, Flag(w.Chance(60)));
                break;
            }
            break;
        }
        case 14: { // a copy of a series deleted or back, or dated again
            const QString copy = w.Pick(QStringList{u"s1a"_qs, u"s2a"_qs, u"s2b"_qs});
            if (w.Chance(40))
                set(copy, u"deleted"_qs, Flag(w.Chance(50)));
            else
                set(copy, u"when_date"_qs, w.When());
            break;
        }
        case 15: // a tag deleted or back, as a sync from another device brings it: its carriers still name it
            set(w.Pick(QStringList{u"tag0"_qs, u"tag1"_qs, u"tag3"_qs, u"tag4"_qs}), u"deleted"_qs, Flag(w.Chance(50)),
                u"tag"_qs);
            break;
        default:
            set(id, u"title"_qs, Text(u"Renamed "_qs + QString::number(w.Below(1000))));
            break;
        }
        return fields;
    }

    // Posts the writes; with a day change, the clock passes midnight before the refresh they cause runs.
    void Apply(Writes& w, const std::vector<Written>& fields, bool forward, bool dayChanges = false)
    {
        for (const Written& field : fields)
            w.Value(field.Type, field.Id, field.Name) = forward ? field.After : field.Before;
        Write(
            [fields, forward](QueryStore& q) {
                for (const Written& field : fields)
                    q.Put(field.Type, field.Id, field.Name, forward ? field.After : field.Before);
            },
            dayChanges);
    }

    QList<TodoItem*> ShownTodos() const
    {
        QList<TodoItem*> rows;
        for (QObject* row : view->Items().Rows())
            if (auto* todo = qobject_cast<TodoItem*>(row))
                rows.append(todo);
        return rows;
    }

    QStringList ids;
};

std::unique_ptr<ListDefinition> MakeToday(QueryStore& q, AppSettings& settings, bool grouped)
{
    settings.TodaySeenOn = u"2024-04-29"_qs;
    settings.GroupTodayByProjectOrArea = grouped;
    return std::make_unique<TodayList>(q.store, q.time, std::make_shared<TodayNewMarks>(), &settings,
                                       std::make_shared<TodayBaseline>());
}

const std::vector<ListCase>& Cases()
{
    static const std::vector<ListCase> cases = {
        {"inbox", [](QueryStore& q, auto, AppSettings&) { return std::make_unique<InboxList>(q.store); }, true, {}},
        {"anytime", [](QueryStore& q, auto, AppSettings&) { return std::make_unique<AnytimeList>(q.store); }, true, {}},
        {"today", [](QueryStore& q, auto, AppSettings& settings) { return MakeToday(q, settings, false); }, true, {}},
        {"today grouped",
         [](QueryStore& q, auto, AppSettings& settings) { return MakeToday(q, settings, true); },
         true,
         {}},
        {"upcoming",
         [](QueryStore& q, auto, AppSettings&) { return std::make_unique<UpcomingList>(q.store, q.time); },
         false,
         {}},
        {"someday",
         [](QueryStore& q, auto, AppSettings&) { return std::make_unique<SomedayList>(q.store); },
         true,
         {},
         50},
        {"logbook",
         [](QueryStore& q, auto, AppSettings&) { return std::make_unique<LogbookList>(q.store, q.time); },
         false,
         {}},
        {"trash",
         [](QueryStore& q, auto writer, AppSettings&) { return std::make_unique<TrashList>(q.store, writer); },
         false,
         {}},
        {"project with headings",
         [](QueryStore& q, auto, AppSettings& settings) {
             return std::make_unique<ProjectList>(q.store, u"p0"_qs, &settings);
         },
         true,
         {}},
        {"anytime by tag",
         [](QueryStore& q, auto, AppSettings&) { return std::make_unique<AnytimeList>(q.store); },
         false,
         {u"tag0"_qs}},
        {"today by tag",
         [](QueryStore& q, auto, AppSettings& settings) { return MakeToday(q, settings, true); },
         false,
         {u"tag0"_qs}},
        {"anytime by area tag",
         [](QueryStore& q, auto, AppSettings&) { return std::make_unique<AnytimeList>(q.store); },
         false,
         {u"tag4"_qs}},
        {"project by tag",
         [](QueryStore& q, auto, AppSettings& settings) {
             return std::make_unique<ProjectList>(q.store, u"p0"_qs, &settings);
         },
         false,
         {u"tag1"_qs}},
    };
    return cases;
}

TEST_P(ListPatchTest, TheRowsAfterEachStepAreTheRowsAFullReadGives)
{
    const ListCase& c = Cases().at(std::size_t(GetParam()));
    int patched = 0;
    int singleWrites = 0;
    for (quint32 seed = 1; seed <= 4; ++seed) {
        SCOPED_TRACE(testing::Message() << c.Name << ", seed " << seed);
        TearDown();
        store = std::make_unique<QueryStore>();
        ids.clear();
        Writes w(seed * 7919 + quint32(GetParam()));
        Seed(w, c.Someday);
        // Completed to-dos leave at once (after their pause) or at the end of the day.
        Q().UseMode(seed % 2 == 0 ? u"Immediately"_qs : u"Daily"_qs);
        writer = std::make_shared<StoreWriter>(Q().store); // the trash's list takes it
        Start(c.Make(Q(), writer, settings));
        if (!c.Tags.isEmpty())
            list->SetTagFilter(c.Tags);

        for (int step = 0; step < 30; ++step) {
            static constexpr Step kinds[] = {Step::Undo,      Step::Redo,       Step::Many, Step::Few,   Step::One,
                                             Step::One,       Step::One,        Step::One,  Step::Click, Step::Click,
                                             Step::PauseEnds, Step::DayChanges, Step::Card};
            Step kind = kinds[w.Below(int(std::size(kinds)))];
            if ((kind == Step::Undo && w.undo.empty()) || (kind == Step::Redo && w.redo.empty()))
                kind = Step::One;
            const QList<TodoItem*> shown = ShownTodos();
            if ((kind == Step::Click && (shown.isEmpty() || view->Options().Check == CheckMode::Disabled)) ||
                (kind == Step::Card && !view->ExpandedTodo() && (shown.isEmpty() || !view->Options().AllowTrash)))
                kind = Step::One;
            SCOPED_TRACE(testing::Message() << "step " << step << " kind " << int(kind));

            if (kind == Step::Undo || kind == Step::Redo) {
                auto& from = kind == Step::Undo ? w.undo : w.redo;
                auto& to = kind == Step::Undo ? w.redo : w.undo;
                std::vector<Written> fields = std::move(from.back());
                from.pop_back();
                if (kind == Step::Undo)
                    std::reverse(fields.begin(), fields.end());
                ASSERT_NO_FATAL_FAILURE(Apply(w, fields, kind == Step::Redo));
                if (kind == Step::Undo)
                    std::reverse(fields.begin(), fields.end());
                to.push_back(std::move(fields));
            } else if (kind == Step::Click) {
                // The check box of a row, through the list's actions: a completion waits out its pause,
                // a repeating to-do's makes the series' next copy.
                const int before = settled.Seen();
                view->Actions().Toggle(shown.at(w.Below(int(shown.size()))));
                ASSERT_TRUE(settled.WaitPast(before));
                Settle();
            } else if (kind == Step::PauseEnds) {
                timers.Step(1000ms);
                Settle();
            } else if (kind == Step::Card) {
                if (TodoItem* open = view->ExpandedTodo())
                    view->Collapse(open);
                else
                    view->Expand(shown.at(w.Below(int(shown.size()))));
                Settle();
            } else {
                const int writes = kind == Step::Many ? 12 : kind == Step::Few ? 2 + w.Below(2) : 1;
                std::vector<Written> fields;
                for (int i = 0; i < writes; ++i)
                    for (Written& field : Draw(w)) {
                        w.Value(field.Type, field.Id, field.Name) = field.After; // a later field of the step sees it
                        fields.push_back(std::move(field));
                    }
                ASSERT_NO_FATAL_FAILURE(Apply(w, fields, true, kind == Step::DayChanges));
                if (kind == Step::One) {
                    ++singleWrites;
                    patched += view->Rows().LastReadPatched() ? 1 : 0;
                }
                w.undo.push_back(std::move(fields));
                w.redo.clear();
            }
            // Reading the list whole now must change nothing: the same row objects in the same order,
            // each showing the same, and the same chrome.
            ASSERT_TRUE(FullReadAgrees(*view, *list));
            if (c.Patches) {
                ASSERT_TRUE(SamePlaceRowsByRank(*view));
            }
        }
    }
    if (c.Patches) {
        EXPECT_GT(patched, singleWrites / 3) << "most writes touch one to-do: the list should put it in place";
    }
}

INSTANTIATE_TEST_SUITE_P(EveryList, ListPatchTest, ::testing::Range(0, int(Cases().size())),
                         [](const testing::TestParamInfo<int>& info) {
                             std::string name = Cases().at(std::size_t(info.param)).Name;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

} // namespace
