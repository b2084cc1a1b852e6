// The selected row stays in sight in a list longer than the window, whatever write or key moves it or
// keeps it: key by key through the shell page in a shown window, as a user types them.

#include "Quillmere.Tasks.App/Lists/InboxDepartureNotice.h"
#include "Quillmere.Tasks.App/Lists/Items.h"
#include "Quillmere.Tasks.App/Lists/ListActions.h"
#include "Quillmere.Tasks.App/Lists/ListRows.h"
#include "Quillmere.Tasks.App/Lists/RowContainer.h"
#include "Quillmere.Tasks.App/Lists/SurfaceListView.h"
#include "Quillmere.Tasks.App/Lists/TodoItem.h"
#include "Quillmere.Tasks.App/Lists/TodoListView.h"
#include "Quillmere.Tasks.App/Shell/ShellPage.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Client/LogbookPolicy.h"
#include "Quillmere.Tasks.Sync.Client/Placements.h"

#include "tests/Quillmere.Tasks.App/Lists/SteppedPauseTimers.h"
#include "tests/Quillmere.Tasks.App/Shell/ShownShellFixture.h"

#include <QApplication>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace Quillmere::Tasks::App;
using namespace std::chrono_literals;
using Quillmere::Testing::RunUntil;

namespace {

class SelectionInSightTest : public Quillmere::Testing::ShownShellFixture {
protected:
    // count to-dos "To-do 000" ... in the Inbox, in that order, in one write.
    void SeedInbox(int count)
    {
        QList<LocalField> fields;
        for (int i = 0; i < count; ++i) {
            const QString number = QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0'));
            const QString id = u"t"_qs + number;
            fields.append({u"todo"_qs, id, u"title"_qs, Text(u"To-do "_qs + number)});
            fields.append({u"todo"_qs, id, u"inbox"_qs, u"true"_qs});
            fields.append({u"todo"_qs, id, u"placement"_qs,
                           Quillmere::Tasks::Sync::Client::FieldJson::Of(Quillmere::Tasks::Sync::Client::TodoPlacement{
                               std::nullopt, std::nullopt, std::nullopt, u"r"_qs + number})});
        }
        Write(fields);
    }

    Views::TodoListView* List() const { return page->TodoList(); }
    TodoItem* Item(const QString& title) const
    {
        for (QObject* row : List()->Items().Rows())
            if (auto* todo = qobject_cast<TodoItem*>(row); todo && todo->Title() == title)
                return todo;
        return nullptr;
    }
    QStringList SelectedTitles() const
    {
        QStringList titles;
        for (const TodoItem* item : List()->SelectedTodos())
            titles.append(item->Title());
        return titles;
    }
    // The row's container (a row, or its open card) lies whole inside the list's viewport.
    void ExpectWholeInSight(const QString& title)
    {
        TodoItem* item = Item(title);
        ASSERT_NE(item, nullptr);
        Views::SurfaceListView* list = List()->ListControl();
        list->LayoutNow();
        Views::RowContainer* container = list->ContainerFor(item);
        ASSERT_NE(container, nullptr) << "the row has no container: far out of sight";
        const QRect shown(container->mapTo(list->viewport(), QPoint(0, 0)), container->size());
        EXPECT_TRUE(container->isVisible());
        EXPECT_TRUE(list->viewport()->rect().contains(shown))
            << "row at " << shown.top() << ".." << shown.bottom() << ", viewport 0.." << list->viewport()->height();
    }
    // ... and the row has keyboard focus.
    void ExpectInSightWithFocus(const QString& title)
    {
        ExpectWholeInSight(title);
        TodoItem* item = Item(title);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(QApplication::focusWidget(), List()->ListControl()->ContainerFor(item));
    }
    QPushButton* NoticeOk() const
    {
        Views::RowContainer* container = List()->ListControl()->ContainerFor(List()->Rows().DepartureNotice());
        return container ? container->findChild<QPushButton*>() : nullptr;
    }

    void RunSteps(bool pause);

    Quillmere::Testing::SteppedTimers timers;
};

} // namespace

// A Move out of a long Inbox and every other write or key that moves or keeps the selected row, in turn,
// under a logbook policy with a completion pause and under one that keeps completed rows in place.
void SelectionInSightTest::RunSteps(bool pause)
{
    Project(u"g"_qs, u"Garden"_qs);
    SeedInbox(200);
    // Completions made on the test's clock count as not yet logged.
    AppData::Store()->SetLogbookPolicy(
        Quillmere::Tasks::Sync::Client::LogbookPolicy(pause ? u"Immediately"_qs : u"Daily"_qs, std::nullopt));
    ShellPage& shell = Show();
    ASSERT_EQ(shell.CurrentKey(), u"list:inbox"_qs);
    List()->Actions().UsePauseTimers(timers.Factory(), 1000ms);
    ASSERT_GT(List()->ListControl()->verticalScrollBar()->maximum(), 0) << "the list must be longer than the window";
    List()->SelectOnly(Item(u"To-do 001"_qs));
    ASSERT_TRUE(List()->FocusHome(u"test"_qs));

    struct Step {
        const char* name;
        std::function<void()> keys;
        QString selected;
        bool departed;
    };
    const Step steps[] = {
        // the row goes to the bottom, under the notice
        {"move",
         [&] {
             Press(Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier);
             Type(u"garden"_qs);
             Press(Qt::Key_Return);
         },
         u"To-do 001"_qs, true},
        {"undo", [&] { Press(Qt::Key_Z, Qt::ControlModifier); }, u"To-do 001"_qs, false},
        {"redo", [&] { Press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); }, u"To-do 001"_qs, true},
        // the notice's OK takes the departures away; the last Inbox row is selected
        {"dismiss the departures", [&] { QTest::mouseClick(NoticeOk(), Qt::LeftButton); }, u"To-do 199"_qs, false},
        {"first row", [&] { Press(Qt::Key_Home); }, u"To-do 000"_qs, false},
        {"When today", [&] { Press(Qt::Key_T, Qt::ControlModifier); }, u"To-do 000"_qs, true},
        {"undo the When", [&] { Press(Qt::Key_Z, Qt::ControlModifier); }, u"To-do 000"_qs, false},
        {"When tomorrow from the picker",
         [&] {
             Press(Qt::Key_S, Qt::ControlModifier);
             Type(u"tomorrow"_qs);
             Press(Qt::Key_Return);
         },
         u"To-do 000"_qs, true},
        // completed, a departure stays for its pause; with no pause it goes at once, and the row above
        // it is selected
        {"complete the departure", [&] { Press(Qt::Key_K, Qt::ControlModifier); },
         pause ? u"To-do 000"_qs : u"To-do 199"_qs, pause},
        {"its pause ends", [&] { timers.Step(1000ms); }, u"To-do 199"_qs, false},
        // completed, an Inbox row stays for its pause, or in its place while the policy keeps it
        {"complete the last row", [&] { Press(Qt::Key_K, Qt::ControlModifier); }, u"To-do 199"_qs, false},
        {"the row's pause ends", [&] { timers.Step(1000ms); }, pause ? u"To-do 198"_qs : u"To-do 199"_qs, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.keys();
        Settle();
        const QStringList selected = SelectedTitles();
        ASSERT_EQ(selected.size(), 1) << selected.join(u", "_qs).toStdString();
        EXPECT_EQ(selected.first(), step.selected);
        TodoItem* item = Item(selected.first());
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(List()->Rows().Departures().contains(item), step.departed);
        ExpectInSightWithFocus(selected.first());
    }
}

TEST_F(SelectionInSightTest, WithACompletionPauseEveryWriteOrKeyLeavesTheSelectedRowInSight)
{
    RunSteps(true);
}

TEST_F(SelectionInSightTest, WithCompletedRowsKeptEveryWriteOrKeyLeavesTheSelectedRowInSight)
{
    RunSteps(false);
}

// A card opened on the last row grows below the window's edge unless the list follows it; so does a card
// that a When sends under the departures notice and that gains its date line there.
TEST_F(SelectionInSightTest, AnOpenCardStaysWholeInSightAsItOpensMovesAndGrows)
{
    SeedInbox(200);
    ShellPage& shell = Show();
    ASSERT_EQ(shell.CurrentKey(), u"list:inbox"_qs);
    ASSERT_TRUE(List()->FocusHome(u"test"_qs));
    Press(Qt::Key_End);
    Settle();
    ASSERT_EQ(SelectedTitles(), QStringList{u"To-do 199"_qs});
    Press(Qt::Key_Return);
    ASSERT_TRUE(RunUntil(nullptr, [&] { return List()->ExpandedTodo() == Item(u"To-do 199"_qs); }, 2s));
    Settle();
    {
        SCOPED_TRACE("opened on the last row");
        ExpectWholeInSight(u"To-do 199"_qs);
    }
    Press(Qt::Key_Escape);
    Settle();
    ASSERT_EQ(List()->ExpandedTodo(), nullptr);
    Press(Qt::Key_Home);
    Settle();
    Press(Qt::Key_Return);
    ASSERT_TRUE(RunUntil(nullptr, [&] { return List()->ExpandedTodo() == Item(u"To-do 000"_qs); }, 2s));
    Settle();
    Press(Qt::Key_S, Qt::ControlModifier);
    Type(u"tomorrow"_qs);
    Press(Qt::Key_Return);
    Settle();
    ASSERT_EQ(List()->ExpandedTodo(), Item(u"To-do 000"_qs));
    ASSERT_TRUE(List()->Rows().Departures().contains(Item(u"To-do 000"_qs)));
    SCOPED_TRACE("moved under the notice with its new date line");
    ExpectWholeInSight(u"To-do 000"_qs);
}
