// The person command (Ctrl+Shift+P) in a shown shell: with a to-do's card open, the card opens its own
// person picker, at its Person button; without a card the picker opens for the
// selected rows at the row.
#include "Quillmere.Tasks.App/Cards/CardSession.h"
#include "Quillmere.Tasks.App/Cards/TodoCard.h"
#include "Quillmere.Tasks.App/Controls/FilterList.h"
#include "Quillmere.Tasks.App/Controls/PopupHost.h"
#include "Quillmere.Tasks.App/Lists/Items.h"
#include "Quillmere.Tasks.App/Lists/ListActions.h"
#include "Quillmere.Tasks.App/Lists/ListWindows.h"
#include "Quillmere.Tasks.App/Lists/RowContainer.h"
#include "Quillmere.Tasks.App/Lists/SurfaceListView.h"
#include "Quillmere.Tasks.App/Lists/TodoItem.h"
#include "Quillmere.Tasks.App/Lists/TodoListView.h"
#include "Quillmere.Tasks.App/Lists/TodoRow.h"

#include "tests/Quillmere.Tasks.App/Shell/ShownShellFixture.h"

#include <QAbstractButton>
#include <QListWidget>
#include <QPointer>
#include <QScrollBar>

#include <gtest/gtest.h>

using namespace Quillmere::Tasks::App;
using Quillmere::Testing::RunUntil;

namespace {

class ShellCardPersonPicker : public Quillmere::Testing::ShownShellFixture {
protected:
    Views::TodoListView* List() const { return page->TodoList(); }
    Controls::PopupHost* OpenPicker() const { return List()->Actions().Windows().OpenPopup(); }
};

TEST_F(ShellCardPersonPicker, AnOpenCardOpensItsOwnPickerElseTheRowsPickerOpens)
{
    Person(u"c1"_qs, u"Ada"_qs);
    InboxTodo(u"t1"_qs, u"Call the plumber"_qs);
    InboxTodo(u"t2"_qs, u"Pay the bill"_qs);
    Show();
    Settle();
    TodoItem* item = ShownTodo(u"t1"_qs);
    ASSERT_NE(item, nullptr);

    // no card: the picker for the selected row, at the row
    List()->SelectOnly(item);
    ASSERT_TRUE(List()->FocusHome(u"test"_qs));
    Press(Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    QPointer<Controls::PopupHost> rowPicker = OpenPicker();
    ASSERT_NE(rowPicker, nullptr);
    EXPECT_TRUE(rowPicker->isVisible());
    EXPECT_EQ(rowPicker->Anchor(), List()->ListControl()->ContainerFor(item));
    rowPicker->close();
    QCoreApplication::processEvents();

    // Enter opens the card; in its title, the same keys open the card's picker at its Person button
    ASSERT_TRUE(List()->FocusHome(u"test"_qs));
    Press(Qt::Key_Return);
    ASSERT_TRUE(RunUntil(nullptr, [&] { return List()->CardSession().State().Phase == Views::CardPhase::Open; }));
    Views::RowContainer* container = List()->ListControl()->ContainerFor(item);
    ASSERT_NE(container, nullptr);
    ASSERT_NE(container->TodoRowControl(), nullptr);
    Controls::TodoCard* card = container->TodoRowControl()->Card();
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(RunUntil(nullptr, [&] { return card->isAncestorOf(QApplication::focusWidget()); }));
    ASSERT_FALSE(card->PopupOpen());
    Press(Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    QPointer<Controls::PopupHost> cardPicker = OpenPicker();
    ASSERT_NE(cardPicker, nullptr);
    EXPECT_TRUE(cardPicker->isVisible());
    EXPECT_TRUE(card->PopupOpen()) << "the card opened no picker of its own";
    ASSERT_TRUE(card->PersonRow()->isHidden()) << "no person yet: the action bar's Person button";
    auto* person = card->findChild<QAbstractButton*>(u"AddPerson"_qs);
    ASSERT_NE(person, nullptr);
    EXPECT_EQ(cardPicker->Anchor(), person);
    EXPECT_EQ(List()->ExpandedTodo(), item);

    // Escape closes the card's picker; the card stays open
    Press(Qt::Key_Escape);
    EXPECT_FALSE(cardPicker && cardPicker->isVisible());
    EXPECT_FALSE(card->PopupOpen());
    EXPECT_EQ(List()->ExpandedTodo(), item);
}

} // namespace

// In the shown shell, the row's and the card's person pickers with two people (and, once a person is
// set, the clearing row) show every row whole and no scroll bar.
TEST_F(ShellCardPersonPicker, APickerOfAFewPeopleShowsThemWholeWithoutAScrollBar)
{
    Person(u"c1"_qs, u"Ada"_qs);
    Person(u"c2"_qs, u"Bea"_qs);
    InboxTodo(u"t1"_qs, u"Call the plumber"_qs);
    Show();
    Settle();
    TodoItem* item = ShownTodo(u"t1"_qs);
    ASSERT_NE(item, nullptr);
    const auto expectWhole = [this](const char* what) {
        SCOPED_TRACE(what);
        QPointer<Controls::PopupHost> popup = OpenPicker();
        ASSERT_TRUE(popup && popup->isVisible());
        Settle();
        auto* list = qobject_cast<Controls::FilterList*>(popup->Content());
        ASSERT_NE(list, nullptr);
        QListWidget* rows = list->ChoiceList();
        ASSERT_GE(rows->count(), 2);
        EXPECT_FALSE(rows->verticalScrollBar()->isVisible());
        for (int i = 0; i < rows->count(); ++i)
            EXPECT_TRUE(rows->viewport()->rect().contains(rows->visualItemRect(rows->item(i)))) << "row " << i;
        popup->close();
        QCoreApplication::processEvents();
    };
    List()->SelectOnly(item);
    ASSERT_TRUE(List()->FocusHome(u"test"_qs));
    Press(Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    expectWhole("the row's picker");
    ASSERT_TRUE(List()->FocusHome(u"test"_qs));
    Press(Qt::Key_Return);
    ASSERT_TRUE(RunUntil(nullptr, [&] { return List()->CardSession().State().Phase == Views::CardPhase::Open; }));
    Controls::TodoCard* card = List()->ListControl()->ContainerFor(item)->TodoRowControl()->Card();
    ASSERT_TRUE(RunUntil(nullptr, [&] { return card->isAncestorOf(QApplication::focusWidget()); }));
    Press(Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    expectWhole("the card's picker");
}
