// A new to-do typed into its card is stored when the card closes, whatever closes it and whatever the
// sync did while it was open (the shell with an account on our sync server and a second device of it).

#include "Quillmere.Tasks.App/Cards/CardSession.h"
#include "Quillmere.Tasks.App/Cards/CardState.h"
#include "Quillmere.Tasks.App/Cards/TodoCard.h"
#include "Quillmere.Tasks.App/Lists/HeadingRow.h"
#include "Quillmere.Tasks.App/Lists/RowContainer.h"
#include "Quillmere.Tasks.App/Lists/SurfaceListView.h"
#include "Quillmere.Tasks.App/Lists/TodoRow.h"
#include "Quillmere.Tasks.App/Shell/ListEntityMenu.h"
#include "Quillmere.Tasks.App/Shell/ShellCommandBar.h"
#include "Quillmere.Tasks.App/Shell/ShellHeader.h"
#include "Quillmere.Tasks.App/Shell/Sidebar.h"
#include "Quillmere.Tasks.App/Shell/SidebarItem.h"

#include "tests/Quillmere.Tasks.App/Shell/ShellSyncFixture.h"
#include "tests/Quillmere.Tasks.SyncServer/FieldReads.h"

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QToolButton>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

using namespace Quillmere::Tasks::App;
using Quillmere::Tasks::Sync::Client::SyncStatus;
using Quillmere::Testing::RunUntil;
namespace Server = Quillmere::Tasks::SyncServer;
using namespace std::chrono_literals;

namespace {

using Quillmere::Testing::ShellSync::Email;
using Quillmere::Testing::ShellSync::Password;

class ShellDraftSyncTest : public Quillmere::Testing::ShellSyncFixture {
protected:
    // The other device puts a to-do into the Inbox; waits until this device has pulled it and the
    // shown list has refreshed after it.
    void PulledChange(const QString& id, const QString& title)
    {
        Quillmere::Testing::SyncDevice& device = OtherDevice();
        device.Edit({{u"todo"_qs, id, u"title"_qs, Text(title)}, {u"todo"_qs, id, u"inbox"_qs, u"true"_qs}});
        device.client->RequestSync();
        ASSERT_TRUE(RunUntil(
            nullptr, [&] { return AppData::Store()->FieldValue(u"todo"_qs, id, u"title"_qs) == Text(title); }, 30s));
        Settle();
    }

    // Another window of the program takes the activation, as another program's window would. Hidden
    // again it leaves Qt counting none of the shell's windows active while the window system still sends
    // the keys to the shell's window: what a closed window leaves where no window manager runs.
    void ActivateElsewhere(bool hideAgain)
    {
        elsewhere = std::make_unique<QWidget>();
        elsewhere->resize(200, 100);
        elsewhere->show();
        elsewhere->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(elsewhere.get()));
        if (hideAgain) {
            elsewhere->hide();
            QCoreApplication::processEvents();
            ASSERT_FALSE(window->isActiveWindow());
        }
    }
    void ActivateShell()
    {
        elsewhere.reset();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }

    Views::TodoListView* List() const { return page->TodoList(); }
    Controls::TodoCard* OpenCard() const
    {
        TodoItem* open = List()->ExpandedTodo();
        Views::RowContainer* container = open ? List()->ListControl()->ContainerFor(open) : nullptr;
        Controls::TodoRow* row = container ? container->TodoRowControl() : nullptr;
        return row ? row->Card() : nullptr;
    }
    // Ctrl+N in the Inbox: a draft whose card shows and whose title box has the keyboard of the window.
    Controls::TodoCard* BeginDraft()
    {
        Key(Qt::Key_1, Qt::ControlModifier);
        EXPECT_TRUE(RunUntil(nullptr, [&] { return page->CurrentKey() == u"list:inbox"_qs; }));
        Key(Qt::Key_N, Qt::ControlModifier);
        Controls::TodoCard* card = nullptr;
        EXPECT_TRUE(RunUntil(nullptr, [&] {
            card = OpenCard();
            return card && List()->ExpandedTodo()->IsNew() &&
                   List()->CardSession().State().Phase == Views::CardPhase::Open &&
                   window->focusWidget() == card->TitleBox();
        })) << "no draft card took the keyboard";
        return card;
    }
    bool CardClosed() const { return List()->ExpandedTodo() == nullptr; }

    static bool Stored(const QString& title)
    {
        for (const auto& row : AppData::Store()->OpenTodos())
            if (row.Title == title)
                return true;
        return false;
    }
    // Whether a to-do of that title is stored, waiting for the writer.
    bool StoredSoon(const QString& title)
    {
        Settle();
        return RunUntil(
            nullptr, [&] { return Stored(title); }, 5s);
    }
    QStringList SelectedTitles() const
    {
        QStringList titles;
        for (const TodoItem* item : List()->SelectedTodos())
            titles.append(item->Title());
        return titles;
    }
    static QString FocusName()
    {
        const QWidget* focus = QApplication::focusWidget();
        return focus ? QString::fromLatin1(focus->metaObject()->className()) + u' ' + focus->objectName()
                     : QStringLiteral("none");
    }

    std::unique_ptr<QWidget> elsewhere;
};

} // namespace

// Once the create-account dialog has closed, the main window is the active one and the keyboard is on a
// control of the account section that shows, with a name a screen reader says.
TEST_F(ShellDraftSyncTest, AfterCreatingAnAccountTheKeyboardIsOnAShownNamedControl)
{
    InboxTodo(u"first"_qs, u"First thing"_qs);
    Start();
    CreateAccount();
    AccountSettings* account = AccountSection();
    ASSERT_TRUE(RunUntil(nullptr, [&] { return QApplication::activeWindow() == window; }));
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    EXPECT_TRUE(focus->isVisible()) << FocusName().toStdString();
    EXPECT_TRUE(account->SignedInPanel()->isAncestorOf(focus)) << FocusName().toStdString();
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(focus);
    ASSERT_NE(accessible, nullptr);
    EXPECT_FALSE(accessible->text(QAccessible::Name).isEmpty()) << FocusName().toStdString();
    EXPECT_TRUE(accessible->state().focused) << FocusName().toStdString();
}

// Item by item as a user did it: a store with one to-do, an account created, Ctrl+1, Ctrl+N, a title
// typed, Return; then a second draft stays open while a synchronisation pulls another device's to-do,
// and Escape closes it. Both are stored, and Up and Down move the selection afterwards.
TEST_F(ShellDraftSyncTest, ADraftTypedAfterCreatingAnAccountIsStoredByReturnAndByEscapeAfterASyncRound)
{
    InboxTodo(u"first"_qs, u"First thing"_qs);
    Start();
    CreateAccount();

    Controls::TodoCard* card = BeginDraft();
    ASSERT_NE(card, nullptr);
    Keys(window, u"Second thing"_qs);
    ASSERT_EQ(card->TitleBox()->Text().toStdString(), "Second thing");
    Key(Qt::Key_Return);
    EXPECT_TRUE(RunUntil(
        nullptr, [&] { return CardClosed(); }, 2s))
        << "Return left the draft's card open";
    EXPECT_TRUE(StoredSoon(u"Second thing"_qs));
    if (!CardClosed()) {
        Key(Qt::Key_Escape);
        ASSERT_TRUE(RunUntil(nullptr, [&] { return CardClosed(); }));
    }

    card = BeginDraft();
    ASSERT_NE(card, nullptr);
    Keys(window, u"Third thing"_qs);
    PulledChange(u"pulled"_qs, u"From the other device"_qs);
    ASSERT_NE(List()->ExpandedTodo(), nullptr) << "the pulled change closed the draft's card";
    Key(Qt::Key_Escape);
    ASSERT_TRUE(RunUntil(nullptr, [&] { return CardClosed(); }));
    EXPECT_TRUE(StoredSoon(u"Third thing"_qs));

    // The keyboard is in the list: Up and Down move the selection.
    ASSERT_TRUE(RunUntil(nullptr, [&] { return SelectedTitles() == QStringList{u"Third thing"_qs}; }))
        << SelectedTitles().join(u", ").toStdString();
    const QStringList before = SelectedTitles();
    Key(Qt::Key_Up);
    EXPECT_NE(SelectedTitles(), before) << "focus is on " << FocusName().toStdString();
    Key(Qt::Key_Down);
    EXPECT_EQ(SelectedTitles(), before) << "focus is on " << FocusName().toStdString();
}

// Every way a draft's card closes stores its typed title, with the account's synchronisation running
// beside it: Return, Escape, a click on another row, a list switch, Escape after a pulled change, and
// Escape after the sign-in (the banner's path, over the open card) and the synchronisation it starts;
// also with the keys reaching the window while Qt counts it inactive, and with a pulled change arriving
// while another window was active (the title box then has no keyboard in Qt's sense).
TEST_F(ShellDraftSyncTest, EveryWayADraftsCardClosesStoresItsTitle)
{
    InboxTodo(u"first"_qs, u"First thing"_qs);
    Start();
    CreateAccount();

    struct Case {
        const char* name;
        std::function<void()> whileOpen; // what happens with the card open (none: nothing)
        std::function<void()> close;
        std::function<void()> after = {}; // puts the window back as it was (none: nothing)
    };
    int pulls = 0;
    const auto escape = [&] { Key(Qt::Key_Escape); };
    const Case cases[] = {
        {"Return", {}, [&] { Key(Qt::Key_Return); }},
        {"Escape", {}, escape},
        {"a click on another row",
         {},
         [&] {
             TodoItem* first = nullptr;
             for (QObject* row : List()->Items().Rows())
                 if (auto* todo = qobject_cast<TodoItem*>(row); todo && todo->Title() == u"First thing"_qs)
                     first = todo;
             ASSERT_NE(first, nullptr);
             Views::RowContainer* container = List()->ListControl()->ContainerFor(first);
             ASSERT_NE(container, nullptr);
             QTest::mouseClick(container, Qt::LeftButton, Qt::NoModifier, QPoint(container->width() / 2, 10));
         }},
        {"a list switch", {}, [&] { Key(Qt::Key_2, Qt::ControlModifier); }},
        {"Escape after a pulled change", [&] { PulledChange(u"pulled"_qs + QString::number(++pulls), u"Pulled"_qs); },
         escape},
        {"Escape after signing in again over the card",
         [&] {
             const QFuture<void> out = host->SignOutAsync();
             ASSERT_TRUE(RunUntil(
                 nullptr, [&] { return out.isFinished(); }, 30s));
             // another device's to-do waits for the first synchronisation after the sign-in
             OtherDevice().Edit({{u"todo"_qs, u"waiting"_qs, u"title"_qs, Text(u"Waiting"_qs)},
                                 {u"todo"_qs, u"waiting"_qs, u"inbox"_qs, u"true"_qs}});
             OtherDevice().client->RequestSync();
             ASSERT_TRUE(RunUntil(
                 nullptr, [&] { return OtherDevice().Pending() == 0; }, 30s));
             AccountDialogs::ShowAsync(window, false, Email);
             AccountDialogs::Session* session = OpenedSession(window);
             ASSERT_NE(session, nullptr);
             QTest::mouseClick(session->Form()->PasswordBox(), Qt::LeftButton);
             Keys(session->Dialog(), Password);
             Key(session->Dialog(), Qt::Key_Return);
             ASSERT_TRUE(SignedInAndSynced());
             ASSERT_TRUE(RunUntil(
                 nullptr,
                 [&] { return AppData::Store()->FieldValue(u"todo"_qs, u"waiting"_qs, u"title"_qs) != u""_qs; }, 30s));
             Settle();
         },
         escape},
        {"Return in a window Qt counts inactive", [&] { ActivateElsewhere(true); }, [&] { Key(Qt::Key_Return); },
         [&] { ActivateShell(); }},
        {"Escape after a pulled change while another window was active",
         [&] {
             ActivateElsewhere(false);
             PulledChange(u"pulled"_qs + QString::number(++pulls), u"Pulled"_qs);
             ActivateShell();
         },
         escape},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString title = u"Draft "_qs + QString::number(++n);
        Controls::TodoCard* card = BeginDraft();
        ASSERT_NE(card, nullptr);
        Keys(window, title);
        ASSERT_EQ(card->TitleBox()->Text().toStdString(), title.toStdString());
        if (c.whileOpen)
            c.whileOpen();
        ASSERT_FALSE(CardClosed()) << "the card closed before its close";
        card = OpenCard();
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->TitleBox()->Text().toStdString(), title.toStdString()) << "the typed title left its box";
        c.close();
        EXPECT_TRUE(RunUntil(
            nullptr, [&] { return CardClosed(); }, 2s));
        EXPECT_TRUE(StoredSoon(title));
        if (!CardClosed()) {
            Key(Qt::Key_Escape);
            ASSERT_TRUE(RunUntil(nullptr, [&] { return CardClosed(); }));
        }
        if (c.after)
            c.after();
    }
}

// A new project, a new project of an area and a new heading open their title box signed in as before:
// the box keeps the keyboard while the synchronisation of the creation (a project is stored at once)
// and of another device's change passes, and takes the typed name, which Return stores.
TEST_F(ShellDraftSyncTest, ANewItemsTitleBoxTakesTheTypedNameWhileTheSyncPasses)
{
    InboxTodo(u"first"_qs, u"First thing"_qs);
    Project(u"garden"_qs, u"Garden"_qs);
    Area(u"home"_qs, u"Home"_qs);
    Start();
    CreateAccount();

    const auto headerBox = [&]() -> QLineEdit* { return page->Header()->TitleEditor(); };
    const auto headingBox = [&]() -> QLineEdit* {
        auto* box = qobject_cast<QLineEdit*>(window->focusWidget());
        return box && qobject_cast<Controls::HeadingRow*>(box->parentWidget()) ? box : nullptr;
    };
    const auto projectTitled = [](const QString& title) {
        for (const auto& project : AppData::Store()->Projects())
            if (project.Title == title)
                return true;
        return false;
    };
    const auto headingTitled = [](const QString& title) {
        for (const auto& heading : AppData::Store()->OpenProjectHeadings())
            if (heading.Title == title)
                return true;
        return false;
    };
    struct Case {
        const char* name;
        QString list;                         // the list shown first, the keyboard on its rows
        std::function<void()> create;         // the user's command
        std::function<QLineEdit*()> box;      // the title box that must have the keyboard
        std::function<bool(const QString&)> stored;
    };
    const Case cases[] = {
        {"a new project (Ctrl+Alt+N)", u"list:inbox"_qs, [&] { Key(Qt::Key_N, Qt::ControlModifier | Qt::AltModifier); },
         headerBox, projectTitled},
        {"a new project of an area (its list menu)", u"area:home"_qs,
         [&] {
             QTest::mouseClick(page->Header()->ListMenuButton(), Qt::LeftButton);
             QMenu* menu = OpenedMenu();
             ASSERT_NE(menu, nullptr);
             QAction* newProject = nullptr;
             for (QAction* entry : ListEntityMenu::Entries(menu))
                 if (entry->objectName() == u"AreaNewProject"_qs)
                     newProject = entry;
             ASSERT_NE(newProject, nullptr);
             menu->setActiveAction(newProject);
             QTest::keyClick(menu, Qt::Key_Return);
             QCoreApplication::processEvents();
         },
         headerBox, projectTitled},
        {"a new heading (Ctrl+Shift+N)", u"project:garden"_qs,
         [&] { Key(Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier); }, headingBox, headingTitled},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString title = u"Named "_qs + QString::number(++n);
        page->Select(c.list);
        ASSERT_TRUE(RunUntil(nullptr, [&] { return page->CurrentKey() == c.list; }));
        page->FocusHome(u"test"_qs);
        Settle();

        c.create();
        ASSERT_TRUE(RunUntil(nullptr, [&] {
            QLineEdit* box = c.box();
            return box && box->isVisible() && window->focusWidget() == box;
        })) << "no title box took the keyboard; focus is on " << FocusName().toStdString();

        // the creation is synchronised, and another device's change is pulled, while the box is open
        ASSERT_TRUE(RunUntil(
            nullptr,
            [&] { return host->State().Status == SyncStatus::Idle && AppData::Store()->PendingCount() == 0; }, 30s));
        Settle();
        PulledChange(u"pulled"_qs + QString::number(n), u"Pulled "_qs + QString::number(n));
        QLineEdit* box = c.box();
        ASSERT_TRUE(box && box->isVisible() && window->focusWidget() == box)
            << "the title box closed while the sync passed; focus is on " << FocusName().toStdString();

        // Typed as the user types it: the name replaces the placeholder the box opened with.
        Keys(window, title);
        EXPECT_EQ(box->text().toStdString(), title.toStdString());
        Key(Qt::Key_Return);
        Settle();
        EXPECT_TRUE(RunUntil(
            nullptr, [&] { return c.stored(title); }, 5s))
            << "nothing is stored under the typed name";
    }
}

namespace {

// How a title edit begins: F2 on an existing project, area or person, or a new project made by the
// New Project command (whose edit opens with its placeholder name selected).
struct TitleEditSubject {
    const char* name;
    QString type;     // the stored entity type
    QString existing; // the list key of an existing entity; empty: a new project
};

void PrintTo(const TitleEditSubject& subject, std::ostream* out)
{
    *out << subject.name;
}

class ShellTitleEditSyncTest : public ShellDraftSyncTest, public ::testing::WithParamInterface<TitleEditSubject> {};

} // namespace

// A title edit left open while another device renames the list writes only what the user changed. An
// untouched editor takes the pulled name and ending it writes nothing, so the other device's rename
// stands everywhere, whichever way the edit ends; a name typed after the pull is the user's later edit
// and stands everywhere (Escape drops it). Checked on both devices once the other one has pulled what
// this one sent after the edit ended.
TEST_P(ShellTitleEditSyncTest, AnOpenTitleEditNeverWritesBackANameAnotherDeviceChanged)
{
    const TitleEditSubject subject = GetParam();
    InboxTodo(u"first"_qs, u"First thing"_qs);
    Project(u"garden"_qs, u"Garden"_qs);
    Area(u"home"_qs, u"Home"_qs);
    Person(u"ann"_qs, u"Ann"_qs);
    Start();
    CreateAccount();
    Quillmere::Testing::SyncDevice& device = OtherDevice();

    QLineEdit* editor = page->Header()->TitleEditor();
    const auto clickInbox = [&] {
        QWidget* inbox = page->SidebarList()->ItemOf(u"list:inbox"_qs);
        ASSERT_NE(inbox, nullptr);
        QTest::mouseClick(inbox, Qt::LeftButton, Qt::NoModifier, QPoint(inbox->width() / 2, inbox->height() / 2));
    };
    struct Ending {
        const char* name;
        std::function<void()> end;
        bool keepsTyped; // whether a typed name is written
    };
    const Ending endings[] = {
        {"Return", [&] { Key(Qt::Key_Return); }, true},
        {"Tab", [&] { Key(Qt::Key_Tab); }, true},
        {"Escape", [&] { Key(Qt::Key_Escape); }, false},
        {"a click on another list", clickInbox, true},
        {"Ctrl+1", [&] { Key(Qt::Key_1, Qt::ControlModifier); }, true},
    };

    QMap<QString, QString> ends; // each edited entity's id and the title it ends on
    int round = 0;
    for (const Ending& ending : endings) {
        for (const bool typed : {false, true}) {
            SCOPED_TRACE(std::string(ending.name) + (typed ? ", a name typed after the pull" : ", nothing typed"));
            ++round;
            const QString renamed = u"Renamed elsewhere "_qs + QString::number(round);
            const QString mine = u"Mine "_qs + QString::number(round);

            // The edit opens on the list, the keyboard in its title box.
            page->Select(u"list:inbox"_qs);
            ASSERT_TRUE(RunUntil(nullptr, [&] { return page->CurrentKey() == u"list:inbox"_qs; }));
            QString key = subject.existing;
            if (key.isEmpty()) {
                // Ctrl+Alt+N from the list's rows once the synchronisation of the round before has
                // ended: a refresh after one of its writes, settling between the command and the
                // project's own write, would select the project before it exists.
                ASSERT_TRUE(RunUntil(
                    nullptr,
                    [&] { return host->State().Status == SyncStatus::Idle && AppData::Store()->PendingCount() == 0; },
                    30s));
                Settle();
                page->FocusHome(u"test"_qs);
                ASSERT_TRUE(RunUntil(nullptr, [&] {
                    QWidget* focus = window->focusWidget();
                    return focus && List()->ListControl()->isAncestorOf(focus);
                })) << "focus is on " << FocusName().toStdString();
                Key(Qt::Key_N, Qt::ControlModifier | Qt::AltModifier);
                ASSERT_TRUE(RunUntil(nullptr, [&] { return page->CurrentKey().startsWith(u"project:"_qs); }))
                    << "the new project was not selected; the list is " << page->CurrentKey().toStdString();
                key = page->CurrentKey();
            } else {
                page->Select(key);
                ASSERT_TRUE(RunUntil(nullptr, [&] { return page->CurrentKey() == key; }));
                page->FocusHome(u"test"_qs);
                Key(Qt::Key_F2);
            }
            ASSERT_TRUE(RunUntil(nullptr, [&] { return editor->isVisible() && window->focusWidget() == editor; }))
                << "no title edit took the keyboard; focus is on " << FocusName().toStdString();
            const QString id = key.section(u':', 1);
            const QString shownBefore = editor->text();
            // What this device knows is sent before the other device renames: its rename is the later one.
            ASSERT_TRUE(RunUntil(
                nullptr,
                [&] { return host->State().Status == SyncStatus::Idle && AppData::Store()->PendingCount() == 0; },
                30s));

            device.Edit({{subject.type, id, u"title"_qs, Text(renamed)}});
            device.client->RequestSync();
            ASSERT_TRUE(RunUntil(
                nullptr, [&] { return AppData::Store()->FieldValue(subject.type, id, u"title"_qs) == Text(renamed); },
                30s));
            Settle();
            ASSERT_TRUE(editor->isVisible() && window->focusWidget() == editor)
                << "the pull ended the title edit; focus is on " << FocusName().toStdString();
            EXPECT_EQ(page->Header()->TitleText()->text().toStdString(), renamed.toStdString());
            EXPECT_EQ(editor->text().toStdString(), renamed.toStdString())
                << "the untouched editor kept \"" << shownBefore.toStdString() << "\"";
            if (subject.existing.isEmpty()) {
                EXPECT_EQ(editor->selectedText().toStdString(), renamed.toStdString())
                    << "the new project's name is no longer selected for the typed one";
            }

            if (typed) {
                if (subject.existing.isEmpty()) {
                    Keys(window, mine); // replaces the selected name
                } else {
                    Key(Qt::Key_A, Qt::ControlModifier);
                    Keys(window, mine);
                }
                ASSERT_EQ(editor->text().toStdString(), mine.toStdString());
            }
            ending.end();
            ASSERT_TRUE(RunUntil(nullptr, [&] { return !page->Header()->IsEditingTitle(); }))
                << "the edit is still open";
            const QString expected = typed && ending.keepsTyped ? mine : renamed;
            ends.insert(id, expected);

            // Whatever this device wrote has reached the server and the other device once a to-do
            // written after it has.
            Settle();
            const QString marker = u"marker"_qs + QString::number(round);
            InboxTodo(marker, marker);
            ASSERT_TRUE(RunUntil(
                nullptr, [&] { return device.Field(marker, u"title"_qs) == Text(marker); }, 30s))
                << "the other device did not pull what this device sent";
            EXPECT_EQ(device.store->FieldValue(subject.type, id, u"title"_qs).toStdString(), Text(expected).toStdString())
                << "on the other device";
            EXPECT_EQ(AppData::Store()->FieldValue(subject.type, id, u"title"_qs).toStdString(),
                      Text(expected).toStdString())
                << "on this device";
        }
    }
    // The server holds what both devices show: a device that joins now reads it.
    Quillmere::Testing::SyncDevice joined(u"joined"_qs, QUrl(url));
    joined.SignIn(Email, Password);
    joined.client->Start();
    ASSERT_TRUE(RunUntil(
        nullptr, [&] { return joined.Field(u"marker"_qs + QString::number(round), u"title"_qs) != u""_qs; }, 30s));
    for (auto end = ends.cbegin(); end != ends.cend(); ++end) {
        EXPECT_EQ(Quillmere::Testing::ServerValue(*serverStore, end.key(), u"title"_qs).toStdString(),
                  Text(end.value()).toStdString())
            << "on the server";
        EXPECT_TRUE(RunUntil(
            nullptr,
            [&] { return joined.store->FieldValue(subject.type, end.key(), u"title"_qs) == Text(end.value()); }, 30s))
            << "on a device that joins afterwards: "
            << joined.store->FieldValue(subject.type, end.key(), u"title"_qs).toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Subjects, ShellTitleEditSyncTest,
    ::testing::Values(TitleEditSubject{"AProject", u"project"_qs, u"project:garden"_qs},
                      TitleEditSubject{"AnArea", u"area"_qs, u"area:home"_qs},
                      TitleEditSubject{"APerson", u"contact"_qs, u"person:ann"_qs},
                      TitleEditSubject{"ANewProject", u"project"_qs, QString()}),
    [](const ::testing::TestParamInfo<TitleEditSubject>& info) { return std::string(info.param.name); });
