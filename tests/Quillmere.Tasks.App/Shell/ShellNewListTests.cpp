// The new-list button's menu in a shown window, driven from the keyboard as a user does: a new area is
// selected with no title edit, and a new project's or person's title edit takes the typed name in place
// of the placeholder one; a new list is selected however the refreshes of other writes fall around its
// own, its title edit opens once and never on a later visit; and every command that selects a list
// shows its row in the sidebar, however far down the sidebar it stands.

#include "Quillmere.Tasks.App/Host/AppData.h"
#include "Quillmere.Tasks.App/Lists/Lists.h"
#include "Quillmere.Tasks.App/Lists/SurfaceListView.h"
#include "Quillmere.Tasks.App/Lists/TodoListView.h"
#include "Quillmere.Tasks.App/Shell/QuickFind.h"
#include "Quillmere.Tasks.App/Shell/QuickFindHost.h"
#include "Quillmere.Tasks.App/Shell/ShellCommandBar.h"
#include "Quillmere.Tasks.App/Shell/ShellHeader.h"
#include "Quillmere.Tasks.App/Shell/ShellPage.h"
#include "Quillmere.Tasks.App/Shell/ShellQuickFind.h"
#include "Quillmere.Tasks.App/Shell/Sidebar.h"
#include "Quillmere.Tasks.App/Shell/SidebarItem.h"
#include "Quillmere.Tasks.Sync.Client/LocalActions.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Client/StoreWriter.h"

#include "tests/Quillmere.Tasks.App/Shell/ShownShellFixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <memory>

using namespace Quillmere::Tasks::App;
using Quillmere::Testing::ClickWithKeysHeld;
using Quillmere::Testing::Pumped;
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
        // On a desktop the closed menu hands the activation back to the window; the offscreen platform
        // may deliver the menu's own activation after the menu has closed, leaving the window inactive.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        QCoreApplication::processEvents();
    }

    // Every write posted so far has run and the refreshes it queued have run too.
    void Drain()
    {
        Pumped(nullptr, AppData::Writer()->Flush());
        QCoreApplication::processEvents();
    }

    // A write of the user's to-do that has settled, with the sidebar's refresh it queued not yet run, as
    // when a synchronisation's write settles just before the user's key: waits on the writer's Settled
    // without turning the event loop, so the refresh stays queued.
    static void SettleAWriteAndLeaveItsRefreshQueued(const QString& todoId, const QString& title)
    {
        const auto writer = AppData::Writer();
        auto settled = std::make_shared<std::promise<void>>();
        auto once = std::make_shared<std::atomic<bool>>(false);
        std::future<void> done = settled->get_future();
        // Subscribed after the sidebar: when this handler runs, the sidebar's refresh is queued.
        const auto token = writer->Settled().Subscribe([settled, once] {
            if (!once->exchange(true))
                settled->set_value();
        });
        const QList<LocalField> fields{{u"todo"_qs, todoId, u"title"_qs, Text(title)}};
        writer->Post([clock = AppData::Clock(), fields](Quillmere::Tasks::Sync::Client::LocalStore& store) {
            Quillmere::Tasks::Sync::Client::LocalActions::WriteLocalAction(&store, clock.get(), fields, {});
        });
        done.wait();
        writer->Settled().Unsubscribe(token);
    }

    // Holds the writer's next jobs back until the gate opens (also when the test stops early).
    struct WriterGate {
        WriterGate()
        {
            std::shared_future<void> opened = m_open.get_future().share();
            AppData::Writer()->Post([opened](Quillmere::Tasks::Sync::Client::LocalStore&) { opened.wait(); });
        }
        ~WriterGate() { Open(); }
        void Open()
        {
            if (!m_opened.exchange(true))
                m_open.set_value();
        }

    private:
        std::promise<void> m_open;
        std::atomic<bool> m_opened{false};
    };

    static QString StoredTitle(const QString& key)
    {
        const QString type = key.startsWith(u"person:"_qs) ? u"contact"_qs : key.section(u':', 0, 0);
        return AppData::Store()->FieldValue(type, key.section(u':', 1), u"title"_qs);
    }
};

// The shell page in a shown window of 1000x700 with the window's own keys (Ctrl+1 to Ctrl+6) attached,
// over more lists than its sidebar shows at once.
class ShellSidebarRevealTest : public Quillmere::Testing::ShownShellFixture {
protected:
    ShellPage& Show()
    {
        return ShownShellFixture::Show([this](QWidget* shown) {
            AttachWindowKeys(shown);
            shown->resize(1000, 700);
        });
    }

    QScrollArea* SidebarScroll() const { return page->SidebarList()->ScrollArea(); }
    void ScrollSidebar(bool toEnd) const
    {
        QScrollBar* bar = SidebarScroll()->verticalScrollBar();
        bar->setValue(toEnd ? bar->maximum() : 0);
    }
    // Whether the key's row lies wholly inside the sidebar's viewport.
    bool InSight(const QString& key) const
    {
        const SidebarItem* row = page->SidebarList()->ItemOf(key);
        const QWidget* viewport = SidebarScroll()->viewport();
        return row && row->isVisible() && viewport->rect().contains(QRect(row->mapTo(viewport, QPoint()), row->size()));
    }
    bool Selected(const QString& key) const
    {
        const SidebarItem* row = page->SidebarList()->ItemOf(key);
        return page->CurrentKey() == key && row && page->SidebarList()->SelectedItem() == row;
    }
    QString Where(const QString& key) const
    {
        const SidebarItem* row = page->SidebarList()->ItemOf(key);
        if (!row)
            return u"no row"_qs;
        const QPoint at = row->mapTo(SidebarScroll()->viewport(), QPoint());
        return QStringLiteral("row at y=%1 (height %2, shown %3) in a viewport of height %4, scrolled to %5")
            .arg(at.y())
            .arg(row->height())
            .arg(row->isVisible())
            .arg(SidebarScroll()->viewport()->height())
            .arg(SidebarScroll()->verticalScrollBar()->value());
    }
    void Drain()
    {
        Pumped(nullptr, AppData::Writer()->Flush());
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

// A new project, area or person is selected, and a project's or person's title edit opens with the
// placeholder selected, also when a write settled just before the command and its refresh runs before the
// new list's own write (the refresh then finds no row for it); the edit opens once and never again when
// the list is shown later.
TEST_F(ShellNewListTest, ANewListIsSelectedAndItsTitleEditOpensOnceWhateverRefreshIsQueuedBeforeIt)
{
    InboxTodo(u"i1"_qs, u"Call the plumber"_qs);
    ShellPage& shell = Show();
    int rebuilds = 0;
    QObject::connect(shell.SidebarList(), &Sidebar::RebuildRequested, &shell, [&rebuilds] { ++rebuilds; });
    struct Case {
        const char* name;
        std::function<void()> command;
        QString prefix;
        bool renames;
        bool queued; // a write settled just before the command, its refresh still queued
    };
    QList<Case> cases;
    for (const bool queued : {false, true}) {
        cases.append({"a new project (Ctrl+Alt+N)",
                      [&] { ClickWithKeysHeld(held, Qt::Key_N, Qt::ControlModifier | Qt::AltModifier); },
                      u"project:"_qs, true, queued});
        cases.append({"a new area", [&] { shell.CommandBar()->NewAreaItem()->trigger(); }, u"area:"_qs, false, queued});
        cases.append(
            {"a new person", [&] { shell.CommandBar()->NewPersonItem()->trigger(); }, u"person:"_qs, true, queued});
    }
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.queued ? ", a refresh queued before it" : ", nothing queued"));
        const QString name = u"Garden "_qs + QString::number(++n);
        shell.Select(u"list:inbox"_qs);
        Drain();
        ASSERT_EQ(shell.CurrentKey(), u"list:inbox"_qs);
        shell.FocusHome(u"test"_qs);

        std::optional<WriterGate> gate;
        const int before = rebuilds;
        if (c.queued) {
            SettleAWriteAndLeaveItsRefreshQueued(u"i1"_qs, u"Call the plumber "_qs + QString::number(n));
            // The new list's write waits until the queued refresh has run.
            gate.emplace();
        }
        c.command();
        const QString key = shell.Navigation().PendingKey().value_or(QString());
        ASSERT_TRUE(key.startsWith(c.prefix)) << key.toStdString();
        if (c.queued) {
            ASSERT_TRUE(RunUntil(nullptr, [&] { return rebuilds > before; }));
            EXPECT_EQ(shell.CurrentKey(), u"list:inbox"_qs) << "the list shown changed before the write ran";
            gate->Open();
        }

        // Selected in the sidebar and shown.
        EXPECT_TRUE(RunUntil(nullptr,
                             [&] {
                                 const SidebarItem* row = shell.SidebarList()->ItemOf(key);
                                 return shell.CurrentKey() == key && row && shell.SidebarList()->SelectedItem() == row;
                             }))
            << "shown: " << shell.CurrentKey().toStdString();
        Drain();
        EXPECT_EQ(shell.CurrentKey(), key);
        EXPECT_FALSE(shell.Navigation().PendingKey().has_value());
        EXPECT_FALSE(shell.Navigation().RenameKey().has_value());

        QLineEdit* editor = shell.Header()->TitleEditor();
        if (c.renames && shell.CurrentKey() == key) {
            // The title edit has the keyboard with the placeholder selected: the typed name replaces it.
            EXPECT_TRUE(shell.Header()->IsEditingTitle());
            EXPECT_TRUE(RunUntil(nullptr, [&] { return QApplication::focusWidget() == editor; }))
                << "focus is on " << FocusName().toStdString();
            EXPECT_FALSE(editor->text().isEmpty());
            EXPECT_EQ(editor->selectedText(), editor->text());
            if (QApplication::focusWidget() == editor) {
                Type(name);
                Press(Qt::Key_Return);
                Drain();
                EXPECT_TRUE(RunUntil(nullptr, [&] { return StoredTitle(key) == Text(name); }))
                    << StoredTitle(key).toStdString();
            }
        } else {
            EXPECT_FALSE(shell.Header()->IsEditingTitle());
        }
        shell.Header()->CancelTitleEdit();

        // A later visit opens no title edit.
        shell.Select(u"list:today"_qs);
        shell.Select(key);
        Drain();
        EXPECT_EQ(shell.CurrentKey(), key);
        EXPECT_FALSE(shell.Header()->IsEditingTitle()) << "a title edit opened on a later visit";
        EXPECT_FALSE(editor->isVisible());
        shell.Header()->CancelTitleEdit();
    }
}

// With more lists than the sidebar shows, every command that selects a list scrolls the sidebar to that
// list's row: a new project, area or person, a project moved into a collapsed area far down (the move
// expands it), quick find, Ctrl+1 to Ctrl+6 and the seventh list, and back. A project that stays inside a
// collapsed area shows through its area's row.
TEST_F(ShellSidebarRevealTest, EveryCommandThatSelectsAListBringsItsRowIntoTheSidebarsView)
{
    // Order keys of one integer digit: "a0", "a1", ... in the order written.
    const auto rank = [](int i) { return u"a"_qs + u"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"_qs.at(i); };
    for (int i = 0; i < 30; ++i)
        Project(u"p%1"_qs.arg(i, 2, 10, QChar(u'0')), u"Project %1"_qs.arg(i, 2, 10, QChar(u'0')), std::nullopt,
                rank(i));
    Area(u"home"_qs, u"Home"_qs, rank(0));
    Project(u"h1"_qs, u"Kitchen"_qs, u"home"_qs, rank(0));
    Area(u"attic"_qs, u"Attic"_qs, rank(1));
    Project(u"a1"_qs, u"Old boxes"_qs, u"attic"_qs, rank(0));
    Area(u"cellar"_qs, u"Cellar"_qs, rank(2));
    Project(u"c1"_qs, u"Wine rack"_qs, u"cellar"_qs, rank(0));
    Person(u"ann"_qs, u"Ann"_qs);
    Person(u"zed"_qs, u"Zed Zimmer"_qs);
    AppSettings::Current().CollapsedAreas = QStringList{u"attic"_qs, u"cellar"_qs};
    AppSettings::Current().Save();
    ShellPage& shell = Show();
    Drain();
    ASSERT_GT(SidebarScroll()->verticalScrollBar()->maximum(), 0) << "the sidebar shows every list at once";

    const auto quickFind = [&](const QString& text, const QString& key) {
        Press(Qt::Key_F, Qt::ControlModifier);
        ASSERT_TRUE(shell.QuickFind().IsOpen());
        Type(text);
        Controls::QuickFind* find = shell.QuickFind().Host().Content();
        ASSERT_TRUE(RunUntil(
            nullptr, [&] { return find->SelectedIndex() >= 0 && find->Shown()[find->SelectedIndex()].Key == key; }));
        Press(Qt::Key_Return);
    };
    const auto newList = [&](const std::function<void()>& command) {
        command();
        return shell.Navigation().PendingKey().value_or(QString());
    };
    struct Command {
        const char* name;
        QString from;                 // the list shown before
        bool sidebarAtEnd;            // the sidebar scrolled to its end before (else to its top)
        std::function<QString()> run; // the command; answers the key it selects
        std::function<QString(const QString&)> row = [](const QString& key) { return key; }; // the row in sight
    };
    const QString inbox = u"list:inbox"_qs;
    QList<Command> commands{
        {"a new project (Ctrl+Alt+N)", inbox, false,
         [&] { return newList([&] { Press(Qt::Key_N, Qt::ControlModifier | Qt::AltModifier); }); }},
        {"a new area", inbox, false, [&] { return newList([&] { shell.CommandBar()->NewAreaItem()->trigger(); }); }},
        {"a new person", inbox, false,
         [&] { return newList([&] { shell.CommandBar()->NewPersonItem()->trigger(); }); }},
        {"a project moved into a collapsed area", inbox, false,
         [&] {
             shell.MoveProjectTo(u"p00"_qs, u"attic"_qs);
             return u"project:p00"_qs;
         }},
        {"quick find", inbox, false,
         [&] {
             quickFind(u"Zed Zimmer"_qs, u"person:zed"_qs);
             return u"person:zed"_qs;
         }},
        {"quick find to a project inside a collapsed area", inbox, false,
         [&] {
             quickFind(u"Wine rack"_qs, u"project:c1"_qs);
             return u"project:c1"_qs;
         },
         [](const QString&) { return u"area:cellar"_qs; }},
    };
    const QList<ListDescriptor>& lists = Lists::All();
    for (int i = 0; i < 6; ++i)
        commands.append({"Ctrl+number", u"person:zed"_qs, true, [&, i] {
                             Press(Qt::Key(Qt::Key_1 + i), Qt::ControlModifier);
                             return ShellNavigation::Key(lists[i]);
                         }});
    commands.append({"the seventh list (Trash, no key of its own)", u"person:zed"_qs, true, [&] {
                         shell.SelectShortcutList(6);
                         return ShellNavigation::Key(lists[6]);
                     }});
    commands.append({"back (Alt+Left)", u"person:ann"_qs, false, [&] {
                         // Ann's list was left for the Inbox, which brought the sidebar to its top.
                         shell.Select(inbox);
                         Drain();
                         ScrollSidebar(false);
                         shell.FocusHome(u"test"_qs);
                         Press(Qt::Key_Left, Qt::AltModifier);
                         return u"person:ann"_qs;
                     }});

    int n = 0;
    for (const Command& command : commands) {
        SCOPED_TRACE(std::string(command.name) + " #" + std::to_string(++n));
        shell.Header()->CancelTitleEdit();
        shell.Select(command.from);
        Drain();
        ASSERT_EQ(shell.CurrentKey(), command.from);
        ScrollSidebar(command.sidebarAtEnd);
        shell.FocusHome(u"test"_qs);

        const QString key = command.run();
        ASSERT_FALSE(key.isEmpty());
        const QString row = command.row(key);
        ASSERT_TRUE(RunUntil(nullptr, [&] { return Selected(key); })) << "shown: " << shell.CurrentKey().toStdString();
        EXPECT_TRUE(RunUntil(nullptr, [&] { return InSight(row); })) << Where(row).toStdString();
        // It stays in sight once the writes behind it have settled.
        Drain();
        EXPECT_TRUE(InSight(row)) << Where(row).toStdString();
    }
}

// With the pane closed, a list selected from the keyboard is in the sidebar's view when the pane opens
// again, also when a change of the lists made the sidebar's rows anew while it was closed.
TEST_F(ShellSidebarRevealTest, AListSelectedWhileThePaneIsClosedIsInSightWhenItOpensAfterItsRowWasMadeAnew)
{
    for (int i = 0; i < 30; ++i)
        Project(u"p%1"_qs.arg(i, 2, 10, QChar(u'0')), u"Project %1"_qs.arg(i, 2, 10, QChar(u'0')));
    Person(u"zed"_qs, u"Zed Zimmer"_qs);
    ShellPage& shell = Show();
    Drain();
    const QString zed = u"person:zed"_qs;
    ASSERT_FALSE(InSight(zed)) << Where(zed).toStdString();
    shell.SetPaneOpen(false);
    ASSERT_TRUE(RunUntil(nullptr, [&] { return !SidebarScroll()->isVisible(); }));

    shell.FocusHome(u"test"_qs);
    Press(Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(shell.QuickFind().IsOpen());
    Type(u"Zed Zimmer"_qs);
    Controls::QuickFind* find = shell.QuickFind().Host().Content();
    ASSERT_TRUE(
        RunUntil(nullptr, [&] { return find->SelectedIndex() >= 0 && find->Shown()[find->SelectedIndex()].Key == zed; }));
    Press(Qt::Key_Return);
    ASSERT_TRUE(RunUntil(nullptr, [&] { return Selected(zed); })) << "shown: " << shell.CurrentKey().toStdString();

    // Another list arrives: the sidebar makes its rows anew while it is hidden.
    const QPointer<SidebarItem> before = shell.SidebarList()->ItemOf(zed);
    Project(u"late"_qs, u"A late project"_qs);
    Drain();
    ASSERT_TRUE(RunUntil(nullptr, [&] { return before.isNull() && shell.SidebarList()->ItemOf(zed); }))
        << "the rows were not made anew";
    ASSERT_TRUE(Selected(zed));

    shell.SetPaneOpen(true);
    EXPECT_TRUE(RunUntil(nullptr, [&] { return InSight(zed); })) << Where(zed).toStdString();
}
