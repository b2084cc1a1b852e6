// A write of a few to-dos puts them into, out of or to their place in the shown list without reading the
// whole list: random writes on random stores, for every built-in list and a project with headings, each
// refresh's rows compared with what a full read of the list makes of them.
#include "Quillmere.Tasks.App/Lists/AnytimeList.h"
#include "Quillmere.Tasks.App/Lists/AppSettings.h"
#include "Quillmere.Tasks.App/Lists/GroupHeader.h"
#include "Quillmere.Tasks.App/Lists/HeadingItem.h"
#include "Quillmere.Tasks.App/Lists/InboxDepartureNotice.h"
#include "Quillmere.Tasks.App/Lists/InboxList.h"
#include "Quillmere.Tasks.App/Lists/Items.h"
#include "Quillmere.Tasks.App/Lists/LaterLists.h"
#include "Quillmere.Tasks.App/Lists/ListRows.h"
#include "Quillmere.Tasks.App/Lists/LogbookList.h"
#include "Quillmere.Tasks.App/Lists/ProjectItem.h"
#include "Quillmere.Tasks.App/Lists/SomedayList.h"
#include "Quillmere.Tasks.App/Lists/TodayBaseline.h"
#include "Quillmere.Tasks.App/Lists/TodayList.h"
#include "Quillmere.Tasks.App/Lists/TodayNewMarks.h"
#include "Quillmere.Tasks.App/Lists/TodoItem.h"
#include "Quillmere.Tasks.App/Lists/TodoListView.h"
#include "Quillmere.Tasks.App/Lists/TrashList.h"
#include "Quillmere.Tasks.App/Lists/UpcomingList.h"
#include "Quillmere.Tasks.Sync.Client/FieldJson.h"
#include "Quillmere.Tasks.Sync.Client/StoreWriter.h"

#include "tests/Quillmere.Tasks.App/Lists/ListTestSupport.h"
#include "tests/Quillmere.Tasks.App/Lists/ListViewTestSupport.h"
#include "tests/Quillmere.Tasks.Sync.Client/WorkingListTestSupport.h"

#include <QCoreApplication>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

using namespace Quillmere::Tasks::App;
using namespace Quillmere::Tasks::App::Views;
using Quillmere::Tasks::Sync::Client::FieldJson;
using Quillmere::Tasks::Sync::Client::LocalStore;
using Quillmere::Tasks::Sync::Client::StoreWriter;
using Quillmere::Tasks::Sync::Client::TodoPlacement;
using Quillmere::Testing::QueryStore;
using Quillmere::Testing::SettledMarks;

namespace {

const QStringList Projects{u"p0"_qs, u"p1"_qs, u"p2"_qs, u"p3"_qs};
// The headings of each project (p0 is the project whose list is shown).
const std::map<QString, QStringList> HeadingsOf{{u"p0"_qs, {u"h0"_qs, u"h1"_qs}}, {u"p1"_qs, {u"h2"_qs}}};
const QStringList Areas{u"a0"_qs, u"a1"_qs};
const QStringList Ranks{u"B"_qs, u"D"_qs, u"D"_qs, u"F"_qs, u"DD"_qs, u"H"_qs};

QString Null() { return u"null"_qs; }
QString Text(const QString& text) { return FieldJson::Of(text); }
QString Flag(bool on) { return on ? u"true"_qs : u"false"_qs; }

// The written value of each field of each to-do, and the writes that can be undone and redone.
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

    QRandomGenerator random;
    std::map<std::pair<QString, QString>, QString> values;
    // One step: the fields written, each with the value it replaced.
    struct Field {
        QString Id;
        QString Name;
        QString Before;
        QString After;
    };
    std::vector<std::vector<Field>> undo;
    std::vector<std::vector<Field>> redo;
};

// A row's kind, key and what it shows.
QString Describe(const QObject* row)
{
    if (const auto* todo = qobject_cast<const TodoItem*>(row)) {
        QString text = u"todo "_qs + todo->Id() + u" check "_qs + QString::number(int(todo->Check()));
        text += u" subtitle "_qs + todo->Subtitle().value_or(u"-"_qs) + u" capsule "_qs + todo->Capsule().value_or(u"-"_qs);
        text += todo->HasNewMark() ? u" new"_qs : QString();
        if (const auto& stored = todo->Row())
            text += u" | "_qs + stored->Title.value_or(QString()) + u' ' + stored->Status + u' '
                + stored->WhenDate.value_or(u"-"_qs) + u' ' + stored->Deadline.value_or(u"-"_qs) + u' '
                + stored->Rank.value_or(u"-"_qs) + u' ' + stored->ProjectId.value_or(u"-"_qs) + u' '
                + stored->HeadingId.value_or(u"-"_qs) + u' ' + stored->AreaId.value_or(u"-"_qs) + u' '
                + stored->Tags.value_or(u"-"_qs);
        return text;
    }
    if (const auto* header = qobject_cast<const GroupHeader*>(row))
        return u"header "_qs + header->Key() + u' ' + header->Title() + u' ' + header->Link().value_or(u"-"_qs) + u' '
            + (header->Fraction() ? QString::number(*header->Fraction()) : u"-"_qs);
    if (const auto* heading = qobject_cast<const HeadingItem*>(row))
        return u"heading "_qs + heading->Id() + u' ' + heading->Title();
    if (const auto* project = qobject_cast<const ProjectItem*>(row))
        return u"project "_qs + project->Id() + u' ' + project->Title();
    if (qobject_cast<const InboxDepartureNotice*>(row))
        return u"departures"_qs;
    return u"row"_qs;
}

QStringList Describe(const Items& items)
{
    QStringList rows;
    for (const QObject* row : items.Rows())
        rows.append(Describe(row));
    return rows;
}

struct ListCase {
    const char* Name;
    std::function<std::unique_ptr<ListDefinition>(QueryStore&, std::shared_ptr<StoreWriter>, AppSettings&)> Make;
    // The list puts written to-dos in place itself: most refreshes must have done so.
    bool Patches;
};

class ListPatchTest : public ::testing::TestWithParam<int> {
protected:
    void TearDown() override
    {
        view.reset();
        list.reset();
        if (writer)
            writer->Dispose();
    }

    // A store of 12 to 30 to-dos, each field drawn at random, four projects (two with headings) in two
    // areas, one project outside them.
    void Seed(Writes& w)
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
        const int count = 12 + w.Below(19);
        for (int i = 0; i < count; ++i) {
            const QString id = QStringLiteral("t%1").arg(i, 2, 10, QChar(u'0'));
            ids.append(id);
            Q().Todo(id, u"To-do "_qs + id);
            w.values[{id, u"title"_qs}] = Text(u"To-do "_qs + id);
            const auto put = [&](const QString& field, const QString& json) {
                Q().Field(id, field, json);
                w.values[{id, field}] = json;
            };
            put(u"placement"_qs, w.Placement(w.Rank()));
            put(u"inbox"_qs, Flag(w.Chance(30)));
            put(u"when_date"_qs, w.Chance(50) ? Null() : w.When());
            put(u"when_evening"_qs, Flag(w.Chance(15)));
            put(u"deadline"_qs, w.Chance(60) ? Null() : w.Deadline());
            put(u"tags"_qs, w.Tags());
            const int state = w.Below(10);
            put(u"status"_qs, Text(state == 0 ? u"completed"_qs : state == 1 ? u"canceled"_qs : u"open"_qs));
            put(u"completed_at"_qs, state <= 1 ? Text(u"2024-04-30T09:00:00.0000000+00:00"_qs) : Null());
            put(u"trashed"_qs, Flag(w.Chance(8)));
        }
    }

    // One write of a kind drawn at random: the fields it writes with their new values.
    std::vector<Writes::Field> Draw(Writes& w)
    {
        const QString id = w.Pick(ids);
        std::vector<Writes::Field> fields;
        const auto set = [&](const QString& name, const QString& json) {
            fields.push_back({id, name, w.values[{id, name}], json});
        };
        switch (w.Below(11)) {
        case 0: // complete
        case 1: // cancel
            set(u"status"_qs, Text(w.Chance(50) ? u"completed"_qs : u"canceled"_qs));
            set(u"completed_at"_qs, Text(u"2024-05-01T11:00:00.0000000+00:00"_qs));
            break;
        case 2: // reopen
            set(u"status"_qs, Text(u"open"_qs));
            set(u"completed_at"_qs, Null());
            break;
        case 3: // schedule
            set(u"when_date"_qs, w.When());
            set(u"when_evening"_qs, Flag(w.Chance(25)));
            break;
        case 4: set(u"deadline"_qs, w.Deadline()); break;
        case 5: set(u"tags"_qs, w.Tags()); break;
        case 6: // move to a project, heading or area, or out of them, or into the Inbox
        case 7:
            set(u"placement"_qs, w.Placement(w.Rank()));
            set(u"inbox"_qs, Flag(w.Chance(25)));
            break;
        case 8: set(u"trashed"_qs, Flag(true)); break;
        case 9: set(u"trashed"_qs, Flag(false)); break;
        default: set(u"title"_qs, Text(u"Renamed "_qs + QString::number(w.Below(1000)))); break;
        }
        return fields;
    }

    void Apply(Writes& w, const std::vector<Writes::Field>& fields, bool forward)
    {
        for (const Writes::Field& field : fields)
            w.values[{field.Id, field.Name}] = forward ? field.After : field.Before;
        const int before = settled.Seen();
        writer->Post([this, fields, forward](LocalStore&) {
            for (const Writes::Field& field : fields)
                Q().Field(field.Id, field.Name, forward ? field.After : field.Before);
        });
        ASSERT_TRUE(settled.WaitPast(before));
    }

    QueryStore& Q() { return *store; }

    std::unique_ptr<QueryStore> store = std::make_unique<QueryStore>();
    QStringList ids;
    std::shared_ptr<StoreWriter> writer;
    AppSettings settings;
    std::unique_ptr<ListDefinition> list;
    std::unique_ptr<TodoListView> view;
    SettledMarks settled;
};

const std::vector<ListCase>& Cases()
{
    static const std::vector<ListCase> cases = {
        {"inbox", [](QueryStore& q, auto, AppSettings&) { return std::make_unique<InboxList>(q.store); }, true},
        {"anytime", [](QueryStore& q, auto, AppSettings&) { return std::make_unique<AnytimeList>(q.store); }, true},
        {"today",
         [](QueryStore& q, auto, AppSettings& settings) {
             settings.TodaySeenOn = u"2024-04-29"_qs;
             return std::make_unique<TodayList>(q.store, q.time, std::make_shared<TodayNewMarks>(), &settings,
                                                std::make_shared<TodayBaseline>());
         },
         true},
        {"today grouped",
         [](QueryStore& q, auto, AppSettings& settings) {
             settings.TodaySeenOn = u"2024-04-29"_qs;
             settings.GroupTodayByProjectOrArea = true;
             return std::make_unique<TodayList>(q.store, q.time, std::make_shared<TodayNewMarks>(), &settings,
                                                std::make_shared<TodayBaseline>());
         },
         true},
        {"upcoming", [](QueryStore& q, auto, AppSettings&) { return std::make_unique<UpcomingList>(q.store, q.time); }, false},
        {"someday", [](QueryStore& q, auto, AppSettings&) { return std::make_unique<SomedayList>(q.store); }, true},
        {"logbook", [](QueryStore& q, auto, AppSettings&) { return std::make_unique<LogbookList>(q.store, q.time); }, false},
        {"trash", [](QueryStore& q, auto writer, AppSettings&) { return std::make_unique<TrashList>(q.store, writer); }, false},
        {"project with headings",
         [](QueryStore& q, auto, AppSettings& settings) { return std::make_unique<ProjectList>(q.store, u"p0"_qs, &settings); },
         true},
    };
    return cases;
}

TEST_P(ListPatchTest, TheRowsAfterEachWriteAreTheRowsAFullReadGives)
{
    const ListCase& c = Cases().at(std::size_t(GetParam()));
    int patched = 0;
    int refreshes = 0;
    for (quint32 seed = 1; seed <= 4; ++seed) {
        SCOPED_TRACE(testing::Message() << c.Name << ", seed " << seed);
        TearDown();
        store = std::make_unique<QueryStore>();
        ids.clear();
        Writes w(seed * 7919 + quint32(GetParam()));
        Seed(w);
        writer = std::make_shared<StoreWriter>(Q().store);
        view = std::make_unique<TodoListView>(Q().store, writer, Q().time);
        view->resize(480, 640);
        settled.Follow(*writer);
        list = c.Make(Q(), writer, settings);
        view->Bind(list.get(), u"list:test"_qs);

        for (int step = 0; step < 30; ++step) {
            SCOPED_TRACE(testing::Message() << "step " << step);
            // A step: one or a few writes, sometimes many (read whole), or an undo or redo of an earlier one.
            const int kind = w.Below(10);
            if (kind == 0 && !w.undo.empty()) {
                std::vector<Writes::Field> fields = std::move(w.undo.back());
                w.undo.pop_back();
                std::reverse(fields.begin(), fields.end());
                ASSERT_NO_FATAL_FAILURE(Apply(w, fields, false));
                std::reverse(fields.begin(), fields.end());
                w.redo.push_back(std::move(fields));
            } else if (kind == 1 && !w.redo.empty()) {
                std::vector<Writes::Field> fields = std::move(w.redo.back());
                w.redo.pop_back();
                ASSERT_NO_FATAL_FAILURE(Apply(w, fields, true));
                w.undo.push_back(std::move(fields));
            } else {
                const int writes = kind == 2 ? 12 : 1 + w.Below(kind == 3 ? 3 : 1);
                std::vector<Writes::Field> fields;
                for (int i = 0; i < writes; ++i)
                    for (Writes::Field& field : Draw(w)) {
                        w.values[{field.Id, field.Name}] = field.After; // a later field of the step sees it
                        fields.push_back(std::move(field));
                    }
                ASSERT_NO_FATAL_FAILURE(Apply(w, fields, true));
                w.undo.push_back(std::move(fields));
                w.redo.clear();
            }
            // The view refreshed after the write settled; a refresh that reads the list whole must now
            // change nothing: the same row objects in the same order, showing the same.
            ++refreshes;
            patched += view->Rows().LastReadPatched() ? 1 : 0;
            const QStringList shown = Describe(view->Items());
            const QList<QObject*> rows = view->Items().Rows();
            // What the list keeps beside its rows: the footer's count and the rows its tags come from.
            const auto footer = list->FooterLinkText();
            const auto tagged = [&] {
                QStringList rows;
                for (const auto& row : list->TagSourceRows({}))
                    rows.append(row.Id + u' ' + row.Tags.value_or(u"-"_qs));
                return rows;
            };
            const QStringList tagRows = tagged();
            view->Rows().ForgetEntries();
            view->Refresh();
            ASSERT_EQ(view->Items().Rows(), rows) << shown.join(u'\n').toStdString() << "\n--- read whole ---\n"
                                                  << Describe(view->Items()).join(u'\n').toStdString();
            ASSERT_EQ(Describe(view->Items()), shown);
            ASSERT_EQ(list->FooterLinkText(), footer);
            ASSERT_EQ(tagged(), tagRows);
        }
    }
    if (c.Patches) {
        EXPECT_GT(patched, refreshes / 2) << "most writes touch one to-do: the list should put it in place";
    }
}

INSTANTIATE_TEST_SUITE_P(EveryList, ListPatchTest, ::testing::Range(0, int(Cases().size())),
                         [](const testing::TestParamInfo<int>& info) {
                             std::string name = Cases().at(std::size_t(info.param)).Name;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

} // namespace
