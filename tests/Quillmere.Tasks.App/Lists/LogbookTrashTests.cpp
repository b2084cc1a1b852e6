/*
 * Checks what the Logbook and Trash lists show for rows written straight into a test store. The
 * Logbook tests finish to-dos at chosen local times, build the list and read it back as short text
 * lines or counts, covering day groups and pages of a hundred. The Trash tests share a fixture
 * that creates the list and its writer on first use, after the rows are in place. Emptying the
 * Trash goes through a scripted dialog, and the store is then read to see what was deleted.
 */
#include "Quillmere.Foundation/Async.h"
#include "Quillmere.Tasks.App/Lists/LogbookList.h"
#include "Quillmere.Tasks.App/Lists/TrashList.h"
#include "Quillmere.Tasks.Sync.Client/DeviceClock.h"
#include "Quillmere.Tasks.Sync.Client/StoreWriter.h"

#include "tests/Quillmere.Tasks.App/Lists/ListTestSupport.h"
#include "tests/Quillmere.Tasks.App/Controls/ScriptedDialogs.h"
#include "tests/Quillmere.Tasks.Sync.Client/WorkingListTestSupport.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Quillmere::Tasks::App;
using namespace Quillmere::Tasks::App::Views;
using Quillmere::Foundation::Date;
using Quillmere::Foundation::Instant;
using Quillmere::Tasks::App::Controls::ContentDialogButton;
using Quillmere::Tasks::App::Controls::ContentDialogResult;
using Quillmere::Testing::ArgumentErrorOf;
using Quillmere::Testing::LanguageScope;
using Quillmere::Testing::QueryStore;
using Quillmere::Testing::ScriptedDialogs;

namespace {

const Date Today = Date::FromYmd(2024, 5, 1); // the fake clock's day

// "# key|title" for a header, "= id" for a project, the id of a to-do.
QStringList Lines(const ListEntries& entries)
{
    QStringList lines;
    // A header line carries key and title together, so one comparison catches a wrong group as
    // well as a wrong title.
    for (const ListEntry& entry : entries) {
        if (const auto* h = std::get_if<HeaderEntry>(&entry))
            lines.append(u"# "_qs + h->HeaderKey + u'|' + h->Title);
        else if (const auto* p = std::get_if<ProjectEntry>(&entry))
            lines.append(u"= "_qs + p->Row.Id);
        else
            lines.append(KeyOf(entry));
    }
    return lines;
}

// Headers and projects sit in the same list as the to-dos, so the list's size would not tell how
// many to-dos a page holds.
int TodoCount(const ListEntries& entries)
{
    return int(std::count_if(entries.cbegin(), entries.cend(),
                             [](const ListEntry& e) { return std::holds_alternative<TodoEntry>(e); }));
}

} // namespace

TEST(LogbookGroups, KeysTitlesAndLocalDays)
{
    LanguageScope language;
    // The number counts days, with 1 January of year 1 as day 0. 1 May 2024 is therefore 738885 +
    // 121 = 739006, the key expected for Today further down.
    EXPECT_EQ(LogbookGroups::Key(Date::FromYmd(2024, 1, 1)), u"day:738885"_qs);
    EXPECT_EQ(LogbookGroups::Key(std::nullopt), u"day:none"_qs);

    const auto* culture = language.Culture();
    EXPECT_EQ(LogbookGroups::Title(Today, Today, culture), u"Today"_qs);
    EXPECT_EQ(LogbookGroups::Title(Date::FromYmd(2024, 4, 30), Today, culture), u"Yesterday"_qs);
    EXPECT_EQ(LogbookGroups::Title(Date::FromYmd(2024, 3, 9), Today, culture), u"Mar 9"_qs);
    // The year appears when it differs from today's: 31 December 2023 is two days before this
    // "today" and still gets its year, while March 9 above has none.
    EXPECT_EQ(LogbookGroups::Title(Date::FromYmd(2023, 12, 31), Date::FromYmd(2024, 1, 2), culture),
              u"Dec 31 2023"_qs);
    EXPECT_EQ(ArgumentErrorOf([] { LogbookGroups::Title(Today, Today, nullptr); }), u"culture"_qs);

    Quillmere::Foundation::FakeTimeProvider berlin(Instant::FromTicks(Instant::UnixEpochTicks),
                                                   QTimeZone("Europe/Berlin"));
    struct Case {
        std::optional<QString> Text;
        std::optional<Date> Day;
    };
    // Berlin is two hours ahead of UTC in May. 23:30Z is therefore 01:30 on 2 May there, while
    // 23:30+02:00 is already Berlin time and stays on 1 May. Unreadable text and a missing text
    // both give no day.
    const Case cases[] = {
        {u"2024-05-01T23:30:00Z"_qs, Date::FromYmd(2024, 5, 2)},    // past midnight in Berlin
        {u"2024-05-01T23:30:00"_qs, Date::FromYmd(2024, 5, 2)},     // no offset: UTC
        {u"2024-05-01T23:30:00+02:00"_qs, Date::FromYmd(2024, 5, 1)},
        {u"yesterday"_qs, std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LogbookGroups::LocalDay(c.Text, &berlin), c.Day) << c.Text.value_or(u"(none)"_qs).toStdString();
    EXPECT_EQ(ArgumentErrorOf([] { LogbookGroups::LocalDay(u"x"_qs, nullptr); }), u"time"_qs);
}

TEST(LogbookList, PagesAHundredToDosAtATime)
{
    LanguageScope language;
    QueryStore q;
    for (int i = 0; i < 101; ++i) {
        // Each to-do finishes one second after the one before, so t100, at 08:01:40, is the
        // newest.
        const QString id = u"t%1"_qs.arg(i, 3, 10, QChar(u'0'));
        q.Todo(id, id);
        q.Finish(id, q.Local(2024, 4, 30, 8, 0).AddTicks(Instant::TicksPerSecond * i));
    }
    LogbookList list(q.store, q.time);

    ListEntries entries = list.Build(Today, language.Culture());
    EXPECT_EQ(TodoCount(entries), 100);
    EXPECT_TRUE(list.HasMore());
    EXPECT_EQ(list.FooterLinkText(), u"Show more"_qs);
    // Newest first, all under yesterday's header.
    EXPECT_EQ(Lines(entries).mid(0, 3), (QStringList{u"# day:739005|Yesterday"_qs, u"t100"_qs, u"t099"_qs}));

    QSignalSpy changed(&list, &ListDefinition::Changed);
    list.FooterLinkInvoked();
    EXPECT_EQ(changed.count(), 1);
    entries = list.Build(Today, language.Culture());
    EXPECT_EQ(TodoCount(entries), 101);
    EXPECT_FALSE(list.HasMore());
    EXPECT_EQ(list.FooterLinkText(), std::nullopt);
}

// A full page alone must not offer more: with exactly 100 finished to-dos the link would lead to
// nothing.
TEST(LogbookList, ExactlyAHundredToDosShowNoLink)
{
    LanguageScope language;
    QueryStore q;
    for (int i = 0; i < 100; ++i) {
        const QString id = u"t%1"_qs.arg(i);
        q.Todo(id, id);
        q.Finish(id, q.Local(2024, 4, 1, 8, 0));
    }
    LogbookList list(q.store, q.time);
    EXPECT_EQ(TodoCount(list.Build(Today, language.Culture())), 100);
    EXPECT_EQ(list.FooterLinkText(), std::nullopt);
}

TEST(LogbookList, GroupsByLocalDayWithProjectsAmongTheToDos)
{
    LanguageScope language;
    QueryStore q;
    q.Todo(u"today"_qs, u"Today's"_qs);
    q.Finish(u"today"_qs, q.Local(2024, 5, 1, 9, 0));
    q.Todo(u"tie"_qs, u"Tie"_qs);
    q.Finish(u"tie"_qs, q.Local(2024, 4, 30, 18, 0));
    q.Project(u"P"_qs, u"Paint"_qs);
    // The project gets the same completion moment as the to-do "tie", which pins the order within
    // a tie: to-do first, then project.
    q.Put(u"project"_qs, u"P"_qs, u"status"_qs, QueryStore::Text(u"completed"_qs));
    q.Put(u"project"_qs, u"P"_qs, u"completed_at"_qs, QueryStore::Text(q.Local(2024, 4, 30, 18, 0).ToUtcText()));
    q.Todo(u"old"_qs, u"Old"_qs);
    q.Finish(u"old"_qs, q.Local(2023, 6, 2, 10, 0));
    q.Todo(u"odd"_qs, u"Odd"_qs);
    // A finish time that cannot be read does not drop the to-do: it lands in the last group, whose
    // key is day:none and whose title is empty.
    q.Finish(u"odd"_qs, u"completed"_qs, u"not a time"_qs);
    LogbookList list(q.store, q.time);

    const ListEntries entries = list.Build(Today, language.Culture());
    EXPECT_EQ(Lines(entries), (QStringList{u"# day:739006|Today"_qs, u"today"_qs, u"# day:739005|Yesterday"_qs,
                                           u"tie"_qs, u"= P"_qs, u"# day:738672|Jun 2 2023"_qs, u"old"_qs,
                                           u"# day:none|"_qs, u"odd"_qs}))
        << Lines(entries).join(u", "_qs).toStdString();
}

TEST(LogbookList, OptionsAndArguments)
{
    QueryStore q;
    TodoListOptions options;
    options.ShowSubtitle = true;
    options.AllowTrash = true;
    options.AllowUndo = true;
    options.Check = CheckMode::Reopen;
    options.EmptyGlyph = QString(QChar(0xE73A));
    EXPECT_EQ(LogbookList::DefaultOptions(), options);
    LogbookList list(q.store, q.time);
    EXPECT_EQ(list.RowView(), RowView::Logbook);
    EXPECT_FALSE(list.CanReorder());
    EXPECT_TRUE(list.SupportsTagFilter());
    EXPECT_EQ(ArgumentErrorOf([&] { LogbookList(nullptr, q.time); }), u"store"_qs);
    EXPECT_EQ(ArgumentErrorOf([&] { LogbookList(q.store, nullptr); }), u"time"_qs);
}

// Members are destroyed in reverse order, so the list goes before the clock and the writer, and
// the store goes after them. The writer stays null until List() runs, which is why the destructor
// checks it before disposing it.
class TrashListTest : public ::testing::Test {
protected:
    TrashListTest() : clock(std::make_shared<Quillmere::Tasks::Sync::Client::DeviceClock>(q.store->DeviceId(), q.time)) {}
    ~TrashListTest() override
    {
        if (writer)
            writer->Dispose();
    }

    // The list and its writer start at first use: from then on only the writer writes the store, so
    // the test's own rows go in before.
    TrashList& List()
    {
        if (!list) {
            writer = std::make_shared<Quillmere::Tasks::Sync::Client::StoreWriter>(q.store);
            list = std::make_unique<TrashList>(q.store, writer, [this] { return clock; });
        }
        return *list;
    }
    void Flush() { Quillmere::Foundation::Async::Await(writer->Flush()); }

    LanguageScope language;
    QueryStore q;
    std::shared_ptr<Quillmere::Tasks::Sync::Client::StoreWriter> writer;
    std::shared_ptr<Quillmere::Tasks::Sync::Client::DeviceClock> clock;
    std::unique_ptr<TrashList> list;
};

TEST_F(TrashListTest, ShowsTrashedToDosThenProjectsWithTheirProgress)
{
    q.Area(u"A"_qs, u"Home"_qs);
    q.Project(u"P"_qs, u"Paint"_qs, u"A"_qs);
    // The four to-dos of P are trashed as well and still count towards its progress: one of the
    // four is finished, so 1 / 4 = 0.25.
    for (int i = 1; i <= 4; ++i) {
        const QString id = u"p%1"_qs.arg(i);
        q.Todo(id, id);
        q.Place(id, u"P"_qs, std::nullopt, std::nullopt, u"a%1"_qs.arg(i));
        q.Flag(u"todo"_qs, id, u"trashed"_qs);
    }
    q.Finish(u"p1"_qs, q.Local(2024, 4, 1, 8, 0));
    q.Flag(u"project"_qs, u"P"_qs, u"trashed"_qs);
    q.Todo(u"loose"_qs, u"Loose"_qs);
    q.Flag(u"todo"_qs, u"loose"_qs, u"trashed"_qs);

    const ListEntries entries = List().Build(Today, language.Culture());
    // To-dos come back in the reverse of the order they were trashed: loose went last and stands
    // first, then p4 down to p1. P was trashed before loose and still stands at the end, since
    // projects follow the to-dos.
    EXPECT_EQ(Lines(entries), (QStringList{u"loose"_qs, u"p4"_qs, u"p3"_qs, u"p2"_qs, u"p1"_qs, u"= P"_qs}));
    const auto& project = std::get<ProjectEntry>(entries.last());
    EXPECT_DOUBLE_EQ(project.Fraction, 0.25);
    EXPECT_EQ(project.Subtitle, u"Home"_qs);
    EXPECT_EQ(project.Count, std::nullopt);
    EXPECT_EQ(std::get<TodoEntry>(entries[1]).Subtitle, u"Paint"_qs);
    EXPECT_DOUBLE_EQ(List().ProgressOf(u"P"_qs), 0.25);
}

TEST_F(TrashListTest, TheHeaderCommandFollowsWhatTheLastBuildFound)
{
    q.Project(u"P"_qs, u"Paint"_qs);
    q.Flag(u"project"_qs, u"P"_qs, u"trashed"_qs);
    // A trashed project alone is something to empty.
    EXPECT_EQ(Lines(List().Build(Today, language.Culture())), QStringList{u"= P"_qs});
    EXPECT_EQ(List().HeaderCommandText(), u"Empty Trash"_qs);

    ScriptedDialogs confirm({ContentDialogResult::Primary});
    Quillmere::Foundation::Async::Await(List().HeaderCommandInvokedAsync(&confirm));
    // The store is read without a flush: awaiting the command is enough for the deletion to have
    // reached it.
    EXPECT_TRUE(q.store->TrashProjects().isEmpty());
    EXPECT_TRUE(List().Build(Today, language.Culture()).isEmpty());
    EXPECT_EQ(List().HeaderCommandText(), std::nullopt);
}

TEST_F(TrashListTest, EmptyingAsksFirstAndCancelChangesNothing)
{
    q.Todo(u"gone"_qs, u"Gone"_qs);
    q.Flag(u"todo"_qs, u"gone"_qs, u"trashed"_qs);
    // No Build has been called at this point, and the command is offered all the same.
    EXPECT_EQ(List().HeaderCommandText(), u"Empty Trash"_qs);

    ScriptedDialogs cancel({ContentDialogResult::None});
    Quillmere::Foundation::Async::Await(List().HeaderCommandInvokedAsync(&cancel));
    // Flushing first gives any write the cancelled command had queued the chance to land, so the
    // count below cannot pass just by being read too early.
    Flush();
    ASSERT_EQ(cancel.Asked.size(), 1);
    EXPECT_EQ(cancel.Asked[0].Title, u"Empty the Trash?"_qs);
    EXPECT_EQ(cancel.Asked[0].PrimaryButtonText, u"Empty Trash"_qs);
    EXPECT_EQ(cancel.Asked[0].CloseButtonText, u"Cancel"_qs);
    EXPECT_EQ(cancel.Asked[0].SecondaryButtonText, std::nullopt);
    EXPECT_EQ(cancel.Asked[0].DefaultButton, ContentDialogButton::Primary);
    EXPECT_EQ(q.store->Trash().size(), 1);

    ScriptedDialogs confirm({ContentDialogResult::Primary});
    Quillmere::Foundation::Async::Await(List().HeaderCommandInvokedAsync(&confirm));
    EXPECT_TRUE(q.store->Trash().isEmpty());
    EXPECT_EQ(List().HeaderCommandText(), std::nullopt);
    EXPECT_EQ(ArgumentErrorOf([&] { List().HeaderCommandInvokedAsync(nullptr); }), u"dialogs"_qs);
}

TEST_F(TrashListTest, AFailedDeletionFailsTheCommand)
{
    q.Todo(u"gone"_qs, u"Gone"_qs);
    q.Flag(u"todo"_qs, u"gone"_qs, u"trashed"_qs);
    // Called for its side effect: it creates the writer that the second list shares.
    List();
    TrashList noClock(q.store, writer, [] { return std::shared_ptr<Quillmere::Tasks::Sync::Client::DeviceClock>(); });
    ScriptedDialogs confirm({ContentDialogResult::Primary});
    // Although the dialog is confirmed, the missing clock makes the awaited command throw, and the
    // to-do stays in the Trash.
    EXPECT_ANY_THROW(Quillmere::Foundation::Async::Await(noClock.HeaderCommandInvokedAsync(&confirm)));
    EXPECT_EQ(q.store->Trash().size(), 1);
}
