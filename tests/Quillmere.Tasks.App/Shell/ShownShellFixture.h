#pragma once

#include "Quillmere.Navigation/KeyState.h"
#include "Quillmere.Tasks.App/Cards/TodoCard.h"
#include "Quillmere.Tasks.App/Controls/PopupHost.h"
#include "Quillmere.Tasks.App/Host/WindowShortcuts.h"
#include "Quillmere.Tasks.App/Keyboard/KeyDispatcher.h"
#include "Quillmere.Tasks.App/Lists/Items.h"
#include "Quillmere.Tasks.App/Lists/RowContainer.h"
#include "Quillmere.Tasks.App/Lists/SurfaceListView.h"
#include "Quillmere.Tasks.App/Lists/TodoItem.h"
#include "Quillmere.Tasks.App/Lists/TodoListView.h"
#include "Quillmere.Tasks.App/Lists/TodoRow.h"
#include "Quillmere.Tasks.App/Shell/ShellPage.h"

#include "tests/Quillmere.Tasks.App/Keyboard/HeldKeys.h"
#include "tests/Quillmere.Tasks.App/Shell/ShellTestSupport.h"

#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QSet>
#include <QTest>
#include <QVBoxLayout>

#include <functional>

namespace Quillmere::Testing {

// The shell page in a shown, active window, with keys typed as a keyboard does (the modifiers held in
// the key state for each key).
class ShownShellFixture : public ShellFixture {
protected:
    void TearDown() override
    {
        // the day's first jobs (started by the first frame) finish before the page goes
        Pumped(nullptr, Tasks::App::AppData::Writer()->Flush());
        QCoreApplication::processEvents();
        if (window)
            Tasks::App::Keyboard::KeyDispatcher::Instance().UnregisterWindow(window);
        // the page goes first, while its window is whole (as the main window removes it)
        delete page;
        page = nullptr;
        delete window;
        window = nullptr;
        Navigation::KeyState::ResetForTesting();
        ShellFixture::TearDown();
    }

    // Shows the page in a window of its own. attach joins the window to the key handling before it
    // shows; without it the window is registered with the key dispatcher once it is active.
    Tasks::App::ShellPage& Show(const std::function<void(QWidget*)>& attach = {})
    {
        Navigation::KeyState::Override([this](int key) { return held.contains(key); });
        window = new QWidget();
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        page = new Tasks::App::ShellPage(time, window);
        layout->addWidget(page);
        window->resize(1100, 750);
        if (attach)
            attach(window);
        window->show();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        if (!attach)
            Tasks::App::Keyboard::KeyDispatcher::Instance().RegisterWindow(window);
        QCoreApplication::processEvents();
        return *page;
    }

    // Joins the window to the main window's own keys, to be called from Show's attach: Ctrl+1 to Ctrl+6
    // reach the page as the main window hands them on (MainWindow::SelectShortcutList).
    void AttachWindowKeys(QWidget* shown)
    {
        Tasks::App::WindowShortcutTargets targets;
        const QPointer<Tasks::App::ShellPage> shell(page);
        targets.SelectShortcutList = [shell](int index) {
            if (!shell || !shell->SelectShortcutList(index))
                return false;
            shell->FocusHome(u"SelectShortcutList"_qs);
            return true;
        };
        Tasks::App::WindowShortcuts::Attach(shown, shown, targets);
    }

    // The shown list's row of the to-do, or null.
    Tasks::App::TodoItem* ShownTodo(const QString& id) const
    {
        for (QObject* row : page->TodoList()->Items().Rows())
            if (auto* todo = qobject_cast<Tasks::App::TodoItem*>(row); todo && todo->Id() == id)
                return todo;
        return nullptr;
    }
    // The menu that opened, once it shows; null when none does.
    static QMenu* OpenedMenu()
    {
        QMenu* menu = nullptr;
        RunUntil(nullptr, [&] {
            menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            return menu != nullptr && menu->isVisible();
        });
        return menu;
    }

    // The popup that opened, once it shows; null when none does.
    static Tasks::App::Controls::PopupHost* OpenedPopup()
    {
        Tasks::App::Controls::PopupHost* popup = nullptr;
        RunUntil(nullptr, [&] {
            popup = qobject_cast<Tasks::App::Controls::PopupHost*>(QApplication::activePopupWidget());
            return popup != nullptr && popup->isVisible();
        });
        return popup;
    }
    // The card open in the shown list, or null.
    Tasks::App::Controls::TodoCard* OpenCard() const
    {
        Tasks::App::Views::TodoListView* list = page->TodoList();
        Tasks::App::TodoItem* open = list->ExpandedTodo();
        Tasks::App::Views::RowContainer* container = open ? list->ListControl()->ContainerFor(open) : nullptr;
        Tasks::App::Controls::TodoCard* card =
            container && container->TodoRowControl() ? container->TodoRowControl()->Card() : nullptr;
        return card && card->Item() == open ? card : nullptr;
    }

    // One key at the focused widget, then the events it posted.
    void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        ClickWithKeysHeld(held, key, modifiers);
        QCoreApplication::processEvents();
    }
    // The text typed into the focused widget, then the events it posted.
    void Type(const QString& text)
    {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr) << "no widget has focus for the text";
        QTest::keyClicks(focus, text);
        QCoreApplication::processEvents();
    }
    // Every write posted so far has run and the list has refreshed after it.
    void Settle()
    {
        for (int i = 0; i < 3; ++i) {
            Pumped(nullptr, Tasks::App::AppData::Writer()->Flush());
            QTest::qWait(20);
        }
    }

    QSet<int> held;
    QWidget* window = nullptr;
    Tasks::App::ShellPage* page = nullptr;
};

} // namespace Quillmere::Testing
