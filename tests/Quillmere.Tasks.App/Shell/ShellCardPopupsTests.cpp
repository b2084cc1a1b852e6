// The pickers of an open card near the bottom of a shown window, for a to-do with thirteen tags: each,
// opened with the mouse at its button or with its keys, lies inside the window and takes typing at
// once.
#include "Quillmere.Tasks.App/Cards/CardSession.h"
#include "Quillmere.Tasks.App/Cards/TodoCard.h"
#include "Quillmere.Tasks.App/Controls/PopupHost.h"
#include "Quillmere.Tasks.App/Lists/Items.h"
#include "Quillmere.Tasks.App/Lists/ListActions.h"
#include "Quillmere.Tasks.App/Lists/ListWindows.h"
#include "Quillmere.Tasks.App/Lists/RowContainer.h"
#include "Quillmere.Tasks.App/Lists/SurfaceListView.h"
#include "Quillmere.Tasks.App/Lists/TodoItem.h"
#include "Quillmere.Tasks.App/Lists/TodoListView.h"
#include "Quillmere.Tasks.App/Lists/TodoRow.h"
#include "Quillmere.Tasks.Sync.Client/FieldJson.h"

#include "tests/Quillmere.Tasks.App/Shell/ShownShellFixture.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>

using namespace Quillmere::Tasks::App;
using Quillmere::Testing::RunUntil;

namespace {

class ShellCardPopups : public Quillmere::Testing::ShownShellFixture {
protected:
    Views::TodoListView* List() const { return page->TodoList(); }
    Controls::PopupHost* OpenPicker() const { return List()->Actions().Windows().OpenPopup(); }
    // The card of the to-do, opened with Enter when it is not open.
    Controls::TodoCard* OpenCard(TodoItem* item)
    {
        if (List()->ExpandedTodo() != item) {
            List()->SelectOnly(item);
            EXPECT_TRUE(List()->FocusHome(u"test"_qs));
            Press(Qt::Key_Return);
        }
        EXPECT_TRUE(RunUntil(nullptr, [&] { return List()->CardSession().State().Phase == Views::CardPhase::Open; }));
        Views::RowContainer* container = List()->ListControl()->ContainerFor(item);
        if (!container || !container->TodoRowControl())
            return nullptr;
        Controls::TodoCard* card = container->TodoRowControl()->Card();
        EXPECT_TRUE(RunUntil(nullptr, [&] { return card && card->isAncestorOf(QApplication::focusWidget()); }));
        return card;
    }
};

TEST_F(ShellCardPopups, EveryPickerOfALowCardOpensInsideTheWindowAndTakesTyping)
{
    Person(u"c1"_qs, u"Ada"_qs);
    // (The Inbox lists them in the order of their ids.)
    for (int i = 1; i <= 10; ++i)
        InboxTodo(u"t%1"_qs.arg(i, 2, 10, QChar(u'0')), u"Task number "_qs + QString::number(i));
    InboxTodo(u"t11"_qs, u"Task with many tags"_qs);
    QStringList tags;
    for (int i = 0; i < 13; ++i) {
        const QString id = u"g"_qs + QString::number(i);
        Write({{u"tag"_qs, id, u"title"_qs, Text(u"tag "_qs + QString::number(i))},
               {u"tag"_qs, id, u"rank"_qs, Text(u"M"_qs + QChar(u'a' + i))}});
        tags.append(id);
    }
    Set(u"todo"_qs, u"t11"_qs, u"tags"_qs, Quillmere::Tasks::Sync::Client::FieldJson::Of(tags));
    // The offscreen screen is 800 px wide: the window keeps inside it, as the program's does on its own.
    Show();
    window->resize(780, 700);
    Settle();
    TodoItem* item = ShownTodo(u"t11"_qs);
    ASSERT_NE(item, nullptr);
    Controls::TodoCard* card = OpenCard(item);
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(card->TagsField()->isVisible());
    const QRect cardRect(card->mapToGlobal(QPoint(0, 0)), card->size());
    const QRect windowRect(window->mapToGlobal(QPoint(0, 0)), window->size());
    ASSERT_GT(cardRect.bottom(), windowRect.top() + windowRect.height() * 3 / 4) << "the card is near the bottom";

    struct Case {
        const char* name;
        const char* button; // clicked, or none for the keys
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool cardsOwn; // the card's own picker, at its button; else the selected row's, at the row
    };
    const Case cases[] = {
        {"the tags field", "TagsField", Qt::Key_unknown, {}, true},
        {"the tags keys", nullptr, Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier, true},
        {"the Person button", "AddPerson", Qt::Key_unknown, {}, true},
        {"the person keys", nullptr, Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier, true},
        {"the When button", "AddWhen", Qt::Key_unknown, {}, true},
        {"the When keys", nullptr, Qt::Key_S, Qt::ControlModifier, false},
        {"the deadline button", "AddDeadline", Qt::Key_unknown, {}, true},
        {"the deadline keys", nullptr, Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        card = OpenCard(item);
        ASSERT_NE(card, nullptr);
        if (c.button) {
            auto* button = card->findChild<QAbstractButton*>(QString::fromLatin1(c.button));
            ASSERT_NE(button, nullptr);
            ASSERT_TRUE(button->isVisible());
            QTest::mouseClick(button, Qt::LeftButton);
            QCoreApplication::processEvents();
        } else {
            card->FocusTitle();
            Press(c.key, c.modifiers);
        }
        QPointer<Controls::PopupHost> popup = OpenPicker();
        ASSERT_TRUE(popup && popup->isVisible()) << "no picker opened";
        EXPECT_EQ(card->PopupOpen(), c.cardsOwn);
        QCoreApplication::processEvents();

        // (The offscreen platform gives a popup a frame the real one has not.)
        const int slack = popup->windowHandle() ? popup->windowHandle()->frameMargins().top() : 0;
        const QRect got = popup->geometry();
        EXPECT_TRUE(windowRect.adjusted(-slack, -slack, slack, slack).contains(got))
            << "popup " << got.left() << "," << got.top() << " " << got.width() << "x" << got.height() << " in window "
            << windowRect.left() << "," << windowRect.top() << " " << windowRect.width() << "x" << windowRect.height();

        auto* box = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(box, nullptr) << "the keyboard is not in a text box";
        EXPECT_TRUE(popup->isAncestorOf(box)) << "the keyboard is outside the picker";
        Type(u"ab"_qs);
        EXPECT_EQ(box->text(), u"ab"_qs) << "the picker took no typing";
        popup->close();
        QCoreApplication::processEvents();
    }
}

} // namespace
