// The new-list button's menu in a shown window, driven from the keyboard as a user does: a new area is
// selected with no title edit, and a new project's or person's title edit takes the typed name in place
// of the placeholder one.

#include "Quillmere.Tasks.App/Host/AppData.h"
#include "Quillmere.Tasks.App/Lists/SurfaceListView.h"
#include "Quillmere.Tasks.App/Lists/TodoListView.h"
#include "Quillmere.Tasks.App/Shell/ShellCommandBar.h"
#include "Quillmere.Tasks.App/Shell/ShellHeader.h"
#include "Quillmere.Tasks.App/Shell/ShellPage.h"
#include "Quillmere.Tasks.App/Shell/Sidebar.h"
#include "Quillmere.Tasks.App/Shell/SidebarItem.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"

#include "tests/Quillmere.Tasks.App/Shell/ShownShellFixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace Quillmere::Tasks::App;
using Quillmere::Testing::RunUntil;

namespace {

class ShellNewListTest : public Quillmere::Testing::ShownShellFixture {
protected:
    static QString FocusName()
    {
        const QWidget* focus = QApplication::focusWidget();
        return focus ? QString::fromLatin1(focus->metaObject()->className()) + u' ' + focus->objectName()
                     : QStringLiteral("none");
    }
    // The new-list button takes the keyboard (as Tab brings it there), Space opens its menu, and the
    // entry is picked with Down and Return.
    void PickFromNewListMenu(QAction* entry)
    {
        QToolButton* button = page->CommandBar()->NewListButton();
        // The window is the active one again (a menu or a list switch before may have left it
        // waiting for its activation) and the button has the keyboard, as Tab brings it there.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        button->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(RunUntil(nullptr, [&] { return QApplication::focusWidget() == button; }))
            << "focus is on " << FocusName().toStdString();
        // The button's menu runs its own event loop: the keys for it are typed from within that loop,
        // once the menu shows.
        bool picked = false;
        QTimer typist;
        typist.setInterval(10);
        QObject::connect(&typist, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (menu == nullptr || !menu->isVisible())
                return;
            typist.stop();
            for (int i = 0; i < menu->actions().size() && menu->activeAction() != entry; ++i)
                QTest::keyClick(menu, Qt::Key_Down);
            picked = menu->activeAction() == entry;
            QTest::keyClick(menu, picked ? Qt::Key_Return : Qt::Key_Escape);
        });
        typist.start();
        Press(Qt::Key_Space);
        typist.stop();
        ASSERT_TRUE(picked) << "the new-list menu did not offer the entry";
        QCoreApplication::processEvents();
    }
};

} // namespace

// Picked from the keyboard: a new area is selected in the sidebar and shown, with no title edit, the
// keyboard back on the new-list button its menu closed to; a new project's and a new person's title
// edit opens with the placeholder name selected, so the name typed replaces it and Return stores it.
TEST_F(ShellNewListTest, ANewAreaIsSelectedWithoutATitleEditAndANewProjectOrPersonTakesTheTypedName)
{
    InboxTodo(u"i1"_qs, u"Call the plumber"_qs);
    ShellPage& shell = Show();
    const auto titleOf = [](const QString& key) -> QString {
        const QString type = key.startsWith(u"person:"_qs) ? u"contact"_qs : key.section(u':', 0, 0);
        return AppData::Store()->FieldValue(type, key.section(u':', 1), u"title"_qs);
    };
    struct Case {
        const char* name;
        QAction* entry;
        QString prefix;
        bool renames;
    };
    const Case cases[] = {
        {"a new area", shell.CommandBar()->NewAreaItem(), u"area:"_qs, false},
        {"a new project", shell.CommandBar()->NewProjectItem(), u"project:"_qs, true},
        {"a new person", shell.CommandBar()->NewPersonItem(), u"person:"_qs, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shell.Select(u"list:inbox"_qs);
        ASSERT_TRUE(RunUntil(nullptr, [&] { return shell.CurrentKey() == u"list:inbox"_qs; }));
        PickFromNewListMenu(c.entry);
        ASSERT_TRUE(RunUntil(nullptr, [&] { return shell.CurrentKey().startsWith(c.prefix); }));
        const QString key = shell.CurrentKey();
        Settle();
        const SidebarItem* item = shell.SidebarList()->ItemOf(key);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(shell.SidebarList()->SelectedItem(), item);
        QLineEdit* editor = shell.Header()->TitleEditor();
        if (!c.renames) {
            EXPECT_FALSE(shell.Header()->IsEditingTitle());
            EXPECT_FALSE(editor->isVisible());
            EXPECT_FALSE(shell.Navigation().RenameKey().has_value());
            // The menu closed to the button it opened from: the window's keyboard is there.
            EXPECT_TRUE(RunUntil(nullptr, [&] { return window->focusWidget() == shell.CommandBar()->NewListButton(); }))
                << "the window's focus is on "
                << (window->focusWidget() ? window->focusWidget()->objectName().toStdString() : std::string("none"));
            continue;
        }
        ASSERT_TRUE(shell.Header()->IsEditingTitle());
        ASSERT_TRUE(RunUntil(nullptr, [&] { return QApplication::focusWidget() == editor; }))
            << "focus is on " << FocusName().toStdString();
        const QString placeholder = editor->text();
        EXPECT_FALSE(placeholder.isEmpty());
        EXPECT_EQ(editor->selectedText(), placeholder);
        Type(u"Garden"_qs);
        Press(Qt::Key_Return);
        Settle();
        EXPECT_EQ(titleOf(key).toStdString(), Text(u"Garden"_qs).toStdString());
    }
}
