/*
 * Checks the menus of projects and areas from three sides: the catalogue that names the entries,
 * the menus built from it, and the way an area's icon is chosen and written. The menu tests run
 * against a shell that only logs, so a chosen entry travels from the menu through the event loop
 * to a line in the log, which the test compares as text. The icon tests use a real shell page,
 * store writer and settings instead, because there the order of popup, write and focus matters.
 * Entries act queued, so a test must let the event loop turn before it looks at the result.
 */
#include "Quillmere.Tasks.App/Controls/IconCatalog.h"
#include "Quillmere.Tasks.App/Controls/IconPicker.h"
#include "Quillmere.Tasks.App/Controls/PopupHost.h"
#include "Quillmere.Tasks.App/Lists/TodoListView.h"
#include "Quillmere.Tasks.App/Shell/AreaIconMenu.h"
#include "Quillmere.Tasks.App/Shell/IconWriteFocus.h"
#include "Quillmere.Tasks.App/Shell/ListEntityMenu.h"
#include "Quillmere.Tasks.App/Shell/ListMenuCatalog.h"
#include "Quillmere.Tasks.App/Shell/ShellPage.h"
#include "Quillmere.Tasks.App/Shell/Sidebar.h"
#include "Quillmere.Tasks.App/Shell/SidebarItem.h"
#include "Quillmere.Tasks.Core/IconCatalog.h"
#include "Quillmere.Tasks.Sync.Client/AreaRow.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Client/ProjectRow.h"

#include "tests/Quillmere.Tasks.App/EventLoopWait.h"
#include "tests/Quillmere.Tasks.App/Shell/ShellTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPromise>
#include <QPushButton>
#include <QSemaphore>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

using namespace Quillmere::Tasks::App;
using Quillmere::Foundation::InvalidOperationException;
using Quillmere::Tasks::Sync::Client::AreaRow;
using Quillmere::Tasks::Sync::Client::ProjectRow;
using Quillmere::Testing::WaitUntil;
using HeaderAction = ListEntityShell::HeaderAction;

namespace {

// Object names in menu order. They stay the same in any language, and an action without a name
// still adds an empty string, so positions and counts are kept.
QStringList NamesOf(const QList<QAction*>& actions)
{
    QStringList names;
    for (const QAction* action : actions)
        names.append(action->objectName());
    return names;
}

// The texts as set on the actions, including a tab and the chord behind it, as in "Rename\tF2".
QStringList TextsOf(const QList<QAction*>& actions)
{
    QStringList texts;
    for (const QAction* action : actions)
        texts.append(action->text());
    return texts;
}

// Builds a row in memory only; nothing reaches a store. An empty or null title becomes no title at
// all, which is how the move test gets its untitled area.
AreaRow Area(const QString& id, const QString& title, const std::optional<QString>& icon = std::nullopt)
{
    AreaRow area;
    area.Id = id;
    area.Title = title;
    area.Icon = icon;
    if (title.isEmpty())
        area.Title.reset();
    return area;
}

// A shell that records what the menus ask of it. Select reaches only the keys in Reachable.
class RecordingShell final : public ListEntityShell {
public:
    // The request is logged whether or not it succeeds. For a key outside Reachable, Current stays
    // as it was, which is how a test plays a navigation that fails.
    void Select(const QString& key) override
    {
        Log.append(u"select "_qs + key);
        if (Reachable.contains(key))
            Current = key;
    }
    QString CurrentKey() const override { return Current; }
    QList<AreaRow> Areas() const override { return AreaRows; }
    // An unknown id gives nullopt, which differs from a known project whose AreaId is empty: the
    // move menu checks "No Area" only for the latter.
    std::optional<ProjectRow> Project(const QString& projectId) const override
    {
        const auto found = Projects.constFind(projectId);
        return found == Projects.constEnd() ? std::nullopt : std::optional<ProjectRow>(*found);
    }
    void NewProjectInArea(const QString& areaId) override { Log.append(u"new project in "_qs + areaId); }
    void MoveProjectTo(const QString& projectId, const std::optional<QString>& areaId) override
    {
        Log.append(u"move "_qs + projectId + u" to "_qs + areaId.value_or(u"none"_qs));
    }
    // The callback is dropped and never called, so nothing that waits for the write's result runs
    // with this shell.
    void SetAreaIcon(const QString& areaId, const std::optional<QString>& icon, std::function<void(bool)>) override
    {
        Log.append(u"icon "_qs + areaId + u" "_qs + icon.value_or(u"none"_qs));
    }
    std::shared_ptr<Quillmere::Tasks::Sync::Client::StoreWriter> Writer() const override { return nullptr; }
    // Logs the action as its enum number, then returns a future that is already finished. With
    // Fails set the error travels inside the future and is not thrown from the call, so the caller
    // has to inspect the future to notice it.
    QFuture<void> RunHeaderAction(HeaderAction action) override
    {
        Log.append(u"header "_qs + QString::number(int(action)));
        if (Fails) {
            QPromise<void> promise;
            promise.start();
            // The exception has to go in before finish(), since a finished promise takes no
            // further reports.
            promise.setException(std::make_exception_ptr(InvalidOperationException(u"The dialog broke."_qs)));
            promise.finish();
            return promise.future();
        }
        QPromise<void> promise;
        promise.start();
        promise.finish();
        return promise.future();
    }
    QWidget* ListMenuButton() const override { return Button; }
    QWidget* SidebarItemOf(const QString& key) const override { return Items.value(key); }
    QWidget* FirstSidebarItem() const override { return First; }
    // The returned function writes through a pointer into this shell, so it must not be called
    // after the shell is gone.
    UiActionFailure::Show FailureShow() const override
    {
        return [log = &Failures](const QString& title, const QString& message) {
            log->append(title + u": "_qs + message);
        };
    }

    QStringList Log;
    // Mutable because FailureShow is const but hands out a pointer that appends here.
    mutable QStringList Failures;
    // Starts on a list that is neither a project nor an area, so a header entry has to navigate
    // before it can act.
    QString Current = u"list:inbox"_qs;
    QSet<QString> Reachable;
    QList<AreaRow> AreaRows;
    QHash<QString, ProjectRow> Projects;
    bool Fails = false;
    // The widget pointers are borrowed from the test's window; left null, the shell simply has no
    // such widget.
    QWidget* Button = nullptr;
    QWidget* First = nullptr;
    QHash<QString, QWidget*> Items;
};

// The member order matters: the language is set before anything makes texts, the shell exists
// before the menus that take it, and the menus are destroyed before the window and its anchor. The
// window owns the anchor, so no test deletes it.
class ListEntityMenuTest : public ::testing::Test {
protected:
    Quillmere::Testing::LanguageScope language;
    std::shared_ptr<RecordingShell> shell = std::make_shared<RecordingShell>();
    QWidget window;
    QPushButton* anchor = new QPushButton(u"anchor"_qs, &window);
    ListEntityMenu menus{shell};

    // The entry's action runs queued: nothing at once, all of it once the event loop turns.
    void Choose(QMenu* menu, const QString& automationId)
    {
        QAction* action = nullptr;
        for (QAction* entry : ListEntityMenu::Entries(menu))
            if (entry->objectName() == automationId)
                action = entry;
        // A failed ASSERT leaves only this helper, not the test that called it, so the test goes
        // on with whatever state it has.
        ASSERT_NE(action, nullptr) << automationId.toStdString();
        // The log is compared with this copy right after trigger(), which proves that the entry
        // did not act inside the call; the turn of the event loop below then lets it run.
        const QStringList before = shell->Log;
        action->trigger();
        EXPECT_EQ(shell->Log, before) << "ran before the menu closed";
        QCoreApplication::processEvents();
    }
};

} // namespace

// Pins the ids and their order for each kind. SetIcon is there for an area with or without an
// icon, while RemoveIcon needs the flag.
TEST(ListMenuCatalogTests, EntriesPerKindInOrder)
{
    EXPECT_EQ(ListMenuCatalog::Items(u"project"_qs, false),
              (QStringList{u"Complete"_qs, u"Move"_qs, u"Tags"_qs, u"Separator"_qs, u"Rename"_qs, u"DeleteProject"_qs}));
    // The icon flag only matters for areas.
    EXPECT_EQ(ListMenuCatalog::Items(u"project"_qs, true), ListMenuCatalog::Items(u"project"_qs, false));
    EXPECT_EQ(ListMenuCatalog::Items(u"area"_qs, false),
              (QStringList{u"NewProject"_qs, u"Separator"_qs, u"Rename"_qs, u"Tags"_qs, u"SetIcon"_qs, u"Separator"_qs,
                           u"DeleteArea"_qs}));
    EXPECT_EQ(ListMenuCatalog::Items(u"area"_qs, true),
              (QStringList{u"NewProject"_qs, u"Separator"_qs, u"Rename"_qs, u"Tags"_qs, u"SetIcon"_qs, u"RemoveIcon"_qs,
                           u"Separator"_qs, u"DeleteArea"_qs}));
    // Kinds are matched exactly, case included: "Project" yields nothing just like an unknown
    // word.
    for (const QString& kind : {u"person"_qs, u"list"_qs, u"tag"_qs, QString(), u"Project"_qs})
        EXPECT_TRUE(ListMenuCatalog::Items(kind, true).isEmpty()) << kind.toStdString();
}

// TextKey holds the key of a translated string, not the words a user sees; the shown words are
// compared in the menu test below.
TEST(ListMenuCatalogTests, TextsAndAutomationIds)
{
    struct Case {
        QString id;
        QString text;
        QString automationId;
        bool chord;
    };
    // Deleting a project and deleting an area share one automation id and differ only in their
    // text. The last row pins the fallback: an id the catalogue does not know is described as the
    // area's delete entry.
    const Case cases[] = {
        {u"Complete"_qs, u"ListMenu_Complete"_qs, u"ProjectComplete"_qs, false},
        {u"Move"_qs, u"RowMenu_Move"_qs, u"ProjectMove"_qs, false},
        {u"Tags"_qs, u"RowMenu_Tags"_qs, u"AddTags"_qs, false},
        {u"Rename"_qs, u"ShellPage_RenameList.Text"_qs, u"RenameList"_qs, true},
        {u"SetIcon"_qs, u"ShellPage_SetIcon.Text"_qs, u"SetIcon"_qs, false},
        {u"RemoveIcon"_qs, u"ShellPage_RemoveIcon.Text"_qs, u"RemoveIcon"_qs, false},
        {u"NewProject"_qs, u"ListMenu_NewProject"_qs, u"AreaNewProject"_qs, false},
        {u"DeleteProject"_qs, u"ListMenu_DeleteProject"_qs, u"DeleteList"_qs, false},
        {u"DeleteArea"_qs, u"ListMenu_DeleteArea"_qs, u"DeleteList"_qs, false},
        {u"Unknown"_qs, u"ListMenu_DeleteArea"_qs, u"DeleteList"_qs, false},
    };
    for (const Case& c : cases) {
        const ListMenuEntry entry = ListMenuCatalog::Describe(c.id);
        EXPECT_EQ(entry.TextKey, c.text) << c.id.toStdString();
        EXPECT_EQ(entry.AutomationId, c.automationId) << c.id.toStdString();
        EXPECT_EQ(entry.Shortcut.has_value(), c.chord) << c.id.toStdString();
    }
    EXPECT_EQ(ListMenuCatalog::Describe(u"Rename"_qs).Shortcut, Keyboard::ShortcutCommand::Rename);
    const auto complete = ListMenuCatalog::CompleteEntries();
    // Stops here on a wrong count, because the lines below index both entries.
    ASSERT_EQ(complete.size(), 2);
    EXPECT_EQ(complete[0].AutomationId, u"CompleteProject"_qs);
    EXPECT_EQ(complete[1].AutomationId, u"CancelProject"_qs);
}

TEST_F(ListEntityMenuTest, MenusCarryTheIdsInCatalogueOrderWithChordTextOnly)
{
    shell->AreaRows = {Area(u"a1"_qs, u"Home"_qs), Area(u"a2"_qs, u"Work"_qs, u"🏠"_qs)};

    QMenu* project = menus.Create(u"project"_qs, u"p1"_qs, anchor);
    EXPECT_EQ(project->objectName(), u"ListEntityMenu"_qs);
    // Entries goes into the submenu and leaves separators out: the catalogue's six items become
    // five entries plus the two inside Complete, seven names. The menu's own actions() keeps the
    // separators and not the submenu's entries, so there the separator is at index 3, after
    // Complete, Move and Tags.
    EXPECT_EQ(NamesOf(ListEntityMenu::Entries(project)),
              (QStringList{u"ProjectComplete"_qs, u"CompleteProject"_qs, u"CancelProject"_qs, u"ProjectMove"_qs,
                           u"AddTags"_qs, u"RenameList"_qs, u"DeleteList"_qs}));
    // Qt shows what follows the tab in the menu's shortcut column without binding a key to it.
    EXPECT_EQ(TextsOf(ListEntityMenu::Entries(project)),
              (QStringList{u"Complete"_qs, u"Mark as Completed"_qs, u"Mark as Canceled"_qs, u"Move…"_qs, u"Tags…"_qs,
                           u"Rename\tF2"_qs, u"Delete Project"_qs}));
    // Chord text only: the menu adds no shortcut of its own.
    for (QAction* action : ListEntityMenu::Entries(project))
        EXPECT_TRUE(action->shortcut().isEmpty());
    // One separator, between the tags and rename.
    EXPECT_TRUE(project->actions().at(3)->isSeparator());

    EXPECT_EQ(NamesOf(ListEntityMenu::Entries(menus.Create(u"area"_qs, u"a1"_qs, anchor))),
              (QStringList{u"AreaNewProject"_qs, u"RenameList"_qs, u"AddTags"_qs, u"SetIcon"_qs, u"DeleteList"_qs}));
    // This area has an icon, so RemoveIcon joins at index 5. The order is new project, separator,
    // rename, tags, set icon, remove icon, separator, delete, which puts the second separator at
    // index 6.
    QMenu* withIcon = menus.Create(u"area"_qs, u"a2"_qs, anchor);
    EXPECT_EQ(NamesOf(ListEntityMenu::Entries(withIcon)),
              (QStringList{u"AreaNewProject"_qs, u"RenameList"_qs, u"AddTags"_qs, u"SetIcon"_qs, u"RemoveIcon"_qs,
                           u"DeleteList"_qs}));
    // "RemoveIcon" sits between "SetIcon" and the second separator.
    EXPECT_EQ(withIcon->actions().at(5)->objectName(), u"RemoveIcon"_qs);
    EXPECT_TRUE(withIcon->actions().at(6)->isSeparator());

    // Other kinds: an empty menu, and nothing pops up.
    EXPECT_TRUE(menus.Create(u"person"_qs, u"c1"_qs, anchor)->isEmpty());
    // Where Create returns an empty menu, Popup returns null, so its callers have to check the
    // result.
    EXPECT_EQ(menus.Popup(u"list"_qs, u"inbox"_qs, anchor, QPoint(10, 10)), nullptr);
}

TEST_F(ListEntityMenuTest, TheMoveMenuStartsWithNoAreaThenTheAreas)
{
    // The ids are deliberately out of order, a2 before a1: the menu must keep the shell's order
    // and not sort. The area without a title still gets an entry, with an empty text.
    shell->AreaRows = {Area(u"a2"_qs, u"Work"_qs), Area(u"a1"_qs, u"Home"_qs), Area(u"a3"_qs, QString())};
    Choose(menus.Create(u"project"_qs, u"p1"_qs, anchor), u"ProjectMove"_qs);
    // The move menu is opened by the queued entry, so it exists only because Choose let the event
    // loop turn; LastMenu then gives that second menu and not the one the entry was in.
    QMenu* move = menus.LastMenu();
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(move->objectName(), u"ListEntityMenu.Move"_qs);
    EXPECT_EQ(NamesOf(ListEntityMenu::Entries(move)),
              (QStringList{u"MoveTo_NoArea"_qs, u"MoveTo_a2"_qs, u"MoveTo_a1"_qs, u"MoveTo_a3"_qs}));
    EXPECT_EQ(TextsOf(ListEntityMenu::Entries(move)), (QStringList{u"No Area"_qs, u"Work"_qs, u"Home"_qs, QString()}));

    Choose(move, u"MoveTo_a1"_qs);
    // ShowMove opens the same menu directly. "No Area" passes nullopt, which the shell logs as
    // "none".
    Choose(menus.ShowMove(u"p1"_qs, anchor), u"MoveTo_NoArea"_qs);
    EXPECT_EQ(shell->Log, (QStringList{u"move p1 to a1"_qs, u"move p1 to none"_qs}));
    EXPECT_TRUE(shell->Failures.isEmpty());
}

// The move menu shows where the project is now: that one entry is checked, whether an area or no area;
// a project the store does not know marks none.
TEST_F(ListEntityMenuTest, TheMoveMenuChecksTheAreaTheProjectIsIn)
{
    shell->AreaRows = {Area(u"a2"_qs, u"Work"_qs), Area(u"a1"_qs, u"Home"_qs)};
    ProjectRow inHome;
    inHome.Id = u"p1"_qs;
    inHome.AreaId = u"a1"_qs;
    // Known to the shell but without an area, unlike "gone" below, which has no row at all.
    ProjectRow loose;
    loose.Id = u"p2"_qs;
    shell->Projects = {{inHome.Id, inHome}, {loose.Id, loose}};
    const struct {
        const char* Project;
        const char* Checked; // none: no entry is checked
    } cases[] = {{"p1", "MoveTo_a1"}, {"p2", "MoveTo_NoArea"}, {"gone", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Project);
        QMenu* move = menus.ShowMove(QString::fromLatin1(c.Project), anchor);
        ASSERT_NE(move, nullptr);
        QStringList checked;
        for (QAction* entry : ListEntityMenu::Entries(move))
            if (entry->isChecked())
                checked.append(entry->objectName());
        // Comparing the whole list also catches a second checked entry, which a look at the
        // expected one alone would miss.
        EXPECT_EQ(checked, c.Checked ? QStringList{QString::fromLatin1(c.Checked)} : QStringList());
        move->hide();
    }
}

// A menu opened low in the window (a project near the sidebar's bottom, many areas) opens above its
// anchor or against the window's bottom edge, never past it; one opened at the pointer near the right
// edge keeps inside it across.
TEST_F(ListEntityMenuTest, TheMoveAndSidebarMenusStayInsideTheWindow)
{
    // Twelve areas and "No Area" make thirteen entries, enough to be taller than half the 480 high
    // window, which the middle case depends on.
    for (int i = 0; i < 12; ++i)
        shell->AreaRows.append(Area(u"a"_qs + QString::number(i), u"Area number "_qs + QString::number(i)));
    window.resize(640, 480);
    window.move(40, 40);
    // Positions are inside the 640x480 window. The bottom anchor ends at 450 and leaves 30 below
    // it; the middle one spans 220 to 250 and leaves 220 above and 230 below, too little for a
    // menu over 240 high; the top one ends at 40 and leaves 440 below.
    const struct {
        const char* Name;
        QRect Anchor;
    } cases[] = {
        {"anchor near the bottom", {10, 420, 200, 30}},
        {"anchor in the middle", {10, 220, 200, 30}}, // fits neither below nor above: over the anchor
        {"anchor at the top", {10, 10, 200, 30}},
    };
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Taken only once the window is exposed, and in global coordinates, because a popup's geometry
    // is global too.
    const QRect inside(window.mapToGlobal(QPoint(0, 0)), window.size());
    const auto expectInside = [&inside](QMenu* menu) {
        ASSERT_NE(menu, nullptr);
        ASSERT_TRUE(WaitUntil([menu] { return menu->isVisible(); }));
        // (The offscreen platform gives a popup a frame the real one has not.)
        const int slack = menu->windowHandle() ? menu->windowHandle()->frameMargins().top() : 0;
        const QRect got = menu->geometry();
        EXPECT_TRUE(inside.adjusted(-slack, -slack, slack, slack).contains(got))
            << "menu " << got.left() << "," << got.top() << " " << got.width() << "x" << got.height() << " in window "
            << inside.left() << "," << inside.top() << " " << inside.width() << "x" << inside.height();
        menu->hide();
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        anchor->setGeometry(c.Anchor);
        QMenu* move = menus.ShowMove(u"p1"_qs, anchor);
        ASSERT_NE(move, nullptr);
        // A menu higher than the window could not fit wherever it was put, so the case would prove
        // nothing.
        ASSERT_LT(move->sizeHint().height(), window.height());
        ASSERT_GT(move->sizeHint().height(), window.height() / 2) << "the case needs a tall menu";
        expectInside(move);
    }
    // The sidebar's menu at the pointer, at the window's bottom right corner.
    anchor->setGeometry(10, 420, 200, 30);
    // The pointer is 10 pixels from the right edge and 10 from the bottom, so a menu opened down
    // and to the right of it would leave the window on both sides.
    expectInside(menus.Popup(u"project"_qs, u"p1"_qs, anchor, window.mapToGlobal(QPoint(630, 470))));
}

TEST_F(ListEntityMenuTest, DirectEntriesActAfterTheMenuClosedAndNotWithoutTheirAnchor)
{
    // The area needs an icon, or its menu would have no RemoveIcon entry to choose.
    shell->AreaRows = {Area(u"a1"_qs, u"Home"_qs, u"🏠"_qs)};
    Choose(menus.Create(u"area"_qs, u"a1"_qs, anchor), u"AreaNewProject"_qs);
    Choose(menus.Create(u"area"_qs, u"a1"_qs, anchor), u"RemoveIcon"_qs);
    EXPECT_EQ(shell->Log, (QStringList{u"new project in a1"_qs, u"icon a1 none"_qs}));

    // The anchor went while the menu was open: the entry does nothing.
    auto* gone = new QPushButton(&window);
    // The menu must outlive its anchor, since the action fetched here is triggered after the
    // anchor is deleted. The log staying at two lines shows that the entry noticed the loss.
    QMenu* menu = menus.Create(u"area"_qs, u"a1"_qs, gone);
    QAction* newProject = ListEntityMenu::Entries(menu).constFirst();
    delete gone;
    newProject->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(shell->Log.size(), 2);
    // A closed menu goes away.
    QPointer<QMenu> closed(menu);
    // The menu is shown first because it is the closing that disposes of it. The deletion comes
    // later through the event loop, hence the wait on a QPointer.
    menu->popup(QPoint(0, 0));
    menu->hide();
    EXPECT_TRUE(WaitUntil([&] { return closed.isNull(); }));
}

TEST_F(ListEntityMenuTest, HeaderEntriesNavigateFirstAndActOnlyWhenTheEntityIsShown)
{
    // Only this project can be reached, so the same entry acts for p1 and stops after the failed
    // select for "gone".
    shell->Reachable = {u"project:p1"_qs};
    Choose(menus.Create(u"project"_qs, u"p1"_qs, anchor), u"RenameList"_qs);
    // The number is the enum value of Rename, the action RenameList hands over.
    EXPECT_EQ(shell->Log, (QStringList{u"select project:p1"_qs, u"header 0"_qs}));

    // Navigation does not reach a gone project: nothing else happens.
    shell->Log.clear();
    // The first choice left the shell on project:p1; going back to the inbox gives the failed
    // navigation a neutral start.
    shell->Current = u"list:inbox"_qs;
    Choose(menus.Create(u"project"_qs, u"gone"_qs, anchor), u"RenameList"_qs);
    EXPECT_EQ(shell->Log, QStringList{u"select project:gone"_qs});
    // Asked directly, InEntity reports by its result that the entity was not reached and the
    // action did not run.
    EXPECT_FALSE(menus.InEntity(u"project"_qs, u"gone"_qs, HeaderAction::Delete));

    // Each header entry hands over its own action.
    struct Case {
        QString kind;
        QString id;
        QString entry;
        HeaderAction action;
    };
    shell->Reachable = {u"project:p1"_qs, u"area:a1"_qs};
    const Case cases[] = {
        {u"project"_qs, u"p1"_qs, u"AddTags"_qs, HeaderAction::Tags},
        {u"project"_qs, u"p1"_qs, u"DeleteList"_qs, HeaderAction::Delete},
        {u"project"_qs, u"p1"_qs, u"CompleteProject"_qs, HeaderAction::Complete},
        {u"project"_qs, u"p1"_qs, u"CancelProject"_qs, HeaderAction::Cancel},
        {u"area"_qs, u"a1"_qs, u"RenameList"_qs, HeaderAction::Rename},
        {u"area"_qs, u"a1"_qs, u"AddTags"_qs, HeaderAction::Tags},
        {u"area"_qs, u"a1"_qs, u"DeleteList"_qs, HeaderAction::Delete},
    };
    for (const Case& c : cases) {
        shell->Log.clear();
        // Starts each case away from the entity, so that the select line has to appear. The key is
        // kind and id joined by a colon, as in "area:a1".
        shell->Current = u"list:today"_qs;
        Choose(menus.Create(c.kind, c.id, anchor), c.entry);
        EXPECT_EQ(shell->Log, (QStringList{u"select "_qs + c.kind + u':' + c.id,
                                           u"header "_qs + QString::number(int(c.action))}))
            << c.entry.toStdString();
    }
    EXPECT_TRUE(shell->Failures.isEmpty());
}

TEST_F(ListEntityMenuTest, AFailingHeaderActionIsShownNotThrown)
{
    shell->Reachable = {u"project:p1"_qs};
    shell->Fails = true;
    Choose(menus.Create(u"project"_qs, u"p1"_qs, anchor), u"DeleteList"_qs);
    ASSERT_EQ(shell->Failures.size(), 1);
    // Only the end is compared: the recorded line is title, colon and message, and the title's
    // wording is not this test's concern.
    EXPECT_TRUE(shell->Failures[0].endsWith(u"The dialog broke."_qs)) << shell->Failures[0].toStdString();
}

// Three steps of falling back: the list menu button if the menu was opened from it, else the
// sidebar item of the entity, else the first sidebar item when the entity has none.
TEST_F(ListEntityMenuTest, FocusGoesBackToTheButtonTheItemOrTheFirstItem)
{
    window.show();
    window.activateWindow();
    // hasFocus() is true only in the active window, so the checks below would fail without this
    // wait.
    ASSERT_TRUE(WaitUntil([&] { return window.isActiveWindow(); }));
    auto* button = new QPushButton(u"menu"_qs, &window);
    auto* item = new QPushButton(u"item"_qs, &window);
    auto* first = new QPushButton(u"first"_qs, &window);
    // Children added to a window that is already shown stay hidden until shown themselves, and a
    // hidden widget cannot take the focus.
    for (QWidget* widget : {static_cast<QWidget*>(button), static_cast<QWidget*>(item), static_cast<QWidget*>(first)})
        widget->show();
    shell->Button = button;
    shell->First = first;
    shell->Items.insert(u"area:a1"_qs, item);

    menus.RestoreFocus(u"area"_qs, u"a1"_qs, button);
    EXPECT_TRUE(button->hasFocus());
    menus.RestoreFocus(u"area"_qs, u"a1"_qs, anchor);
    EXPECT_TRUE(item->hasFocus());
    menus.RestoreFocus(u"area"_qs, u"gone"_qs, anchor);
    EXPECT_TRUE(first->hasFocus());
}

namespace {

// The recent icons live in the settings shared by the whole process and in the saved file, so both
// are emptied before and after a test. This happens while the base fixture is up: after its SetUp
// and before its TearDown.
class AreaIconTest : public Quillmere::Testing::ShellFixture {
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        AppSettings::Current().RecentAreaIcons = QStringList();
        AppSettings::Current().Save();
    }
    void TearDown() override
    {
        AppSettings::Current().RecentAreaIcons = QStringList();
        AppSettings::Current().Save();
        ShellFixture::TearDown();
    }
    // The first glyphs of the core catalogue, in its order. A catalogue with fewer gives a shorter
    // list, so a test that indexes into it checks the size first.
    static QStringList Emoji(int count)
    {
        QStringList emoji;
        for (const auto& entry : Quillmere::Tasks::Core::IconCatalog::Entries()) {
            if (emoji.size() == count)
                break;
            emoji.append(entry.Glyph);
        }
        return emoji;
    }
    // Reads the store afresh on each call. Nullopt means either an area without an icon or no such
    // area.
    static std::optional<QString> IconOf(const QString& areaId)
    {
        for (const AreaRow& area : AppData::Store()->Areas())
            if (area.Id == areaId)
                return area.Icon;
        return std::nullopt;
    }
};

} // namespace

TEST_F(AreaIconTest, ChoosingAnEmojiWritesItRemembersItFirstAndReturnsFocusAfterTheStoreSettled)
{
    const QStringList emoji = Emoji(10);
    ASSERT_EQ(emoji.size(), 10);
    // Fills the recent list with eight icons, numbers 1 to 8. Number 9, chosen later, is not among
    // them, so remembering it must push one out.
    AppSettings::Current().RecentAreaIcons = emoji.mid(1, 8);
    Area(u"a1"_qs, u"Home"_qs);
    ShellPage page(time);
    page.resize(1000, 700);
    page.show();
    page.activateWindow();
    ASSERT_TRUE(WaitUntil([&] { return page.isActiveWindow(); }));
    ListEntityMenu* menus = ListEntityMenu::AttachTo(&page);
    // Attaching twice gives the same object, so a page never has two sets of menus answering one
    // request.
    EXPECT_EQ(ListEntityMenu::AttachTo(&page), menus);
    EXPECT_EQ(ListEntityMenu::Of(&page), menus);

    // Right click on the area's row opens its menu.
    SidebarItem* item = page.SidebarList()->ItemOf(u"area:a1"_qs);
    ASSERT_NE(item, nullptr);
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(20, 10), item->mapToGlobal(QPoint(20, 10)));
    QCoreApplication::sendEvent(item, &click);
    QMenu* menu = menus->LastMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(NamesOf(ListEntityMenu::Entries(menu)).value(3), u"SetIcon"_qs);
    menu->hide();
    // The window's activation comes back from the closed menu first.
    QTest::qWait(100);

    menus->Invoke(u"SetIcon"_qs, u"area"_qs, u"a1"_qs, item);
    Controls::PopupHost* popup = nullptr;
    // The popup opens through the event loop, so it is polled for; the pointer found is kept for
    // the lines below.
    const bool shown = WaitUntil([&] { return (popup = AreaIconMenu::OpenPopup(item)) != nullptr; });
    ASSERT_TRUE(shown);
    auto* picker = popup->findChild<Controls::IconPicker*>();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(Controls::IconPicker::EmojiOf(picker->RecentGrid()), emoji.mid(1, 8));
    ASSERT_TRUE(WaitUntil([&] { return popup->focusWidget() == picker->SearchBox(); }));

    // The writer waits, so the popup's own focus step comes first.
    auto gate = std::make_shared<QSemaphore>();
    // Opens the gate on any way out, a failed ASSERT included, so the writer is not left blocked.
    // Declared after the page, it runs before the page is destroyed.
    struct Release {
        std::shared_ptr<QSemaphore> gate;
        ~Release() { gate->release(100); }
    } release{gate};
    // This job occupies the writer until the gate opens, so the icon write posted after it has to
    // wait. The job holds its own share of the semaphore and can outlive the test's.
    AppData::Writer()->Post([gate](Quillmere::Tasks::Sync::Client::LocalStore&) { gate->acquire(); });

    // Chosen: remembered first (eight at most) and saved; the popup closes and focus comes back to the
    // area's row.
    Q_EMIT picker->Chosen(emoji[9]);
    QStringList expected{emoji[9]};
    // Number 9 goes in front, 1 to 7 follow and 8 drops out, which keeps the list at eight.
    expected.append(emoji.mid(1, 7));
    EXPECT_EQ(AppSettings::Current().RecentAreaIcons, expected);
    // Loaded from the file again, because the settings in memory alone would not show that they
    // were saved.
    EXPECT_EQ(SettingsFile::Load(SettingsFile::ResolvePath()).RecentAreaIcons, expected);
    EXPECT_EQ(AreaIconMenu::OpenPopup(item), nullptr);
    // (The window's focus widget: a closed popup does not give activation back on every platform.)
    ASSERT_TRUE(WaitUntil([&] { return page.focusWidget() == item; }));

    // Focus goes elsewhere; once the write has run and the store settled, it comes back to the row.
    page.TodoList()->setFocus();
    // Without this the last wait could pass on the focus the row already had from the popup's
    // closing.
    ASSERT_NE(page.focusWidget(), item);
    gate->release();
    ASSERT_TRUE(WaitUntil([&] { return IconOf(u"a1"_qs) == emoji[9]; }));
    // The row is looked up again on each try, since the sidebar may have replaced its items when
    // the store changed; the old pointer must not be used here.
    ASSERT_TRUE(WaitUntil([&] {
        SidebarItem* now = page.SidebarList()->ItemOf(u"area:a1"_qs);
        return now && page.focusWidget() == now;
    }));
}

TEST_F(AreaIconTest, ChoosingTheIconAgainChangesNothingAndRemoveIconClearsIt)
{
    const QStringList emoji = Emoji(1);
    Area(u"a1"_qs, u"Home"_qs);
    ShellPage page(time);
    ListEntityMenu* menus = ListEntityMenu::AttachTo(&page);
    SidebarItem* item = page.SidebarList()->ItemOf(u"area:a1"_qs);
    // The second round chooses the icon the area already has. Its wait for the icon is true at
    // once, so what it adds is the check that the emoji is remembered only once.
    for (int round = 0; round < 2; ++round) {
        menus->Invoke(u"SetIcon"_qs, u"area"_qs, u"a1"_qs, item);
        Controls::PopupHost* popup = nullptr;
        ASSERT_TRUE(WaitUntil([&] { return (popup = AreaIconMenu::OpenPopup(item)) != nullptr; }));
        Q_EMIT popup->findChild<Controls::IconPicker*>()->Chosen(emoji[0]);
        ASSERT_TRUE(WaitUntil([&] { return IconOf(u"a1"_qs) == emoji[0]; }));
        // Fetched again after the write, because the next popup needs the row that is in the
        // sidebar now.
        item = page.SidebarList()->ItemOf(u"area:a1"_qs);
    }
    EXPECT_EQ(AppSettings::Current().RecentAreaIcons, emoji);

    // The menu of an area with an icon offers its removal.
    QMenu* menu = menus->Create(u"area"_qs, u"a1"_qs, item);
    EXPECT_TRUE(NamesOf(ListEntityMenu::Entries(menu)).contains(u"RemoveIcon"_qs));
    menus->Invoke(u"RemoveIcon"_qs, u"area"_qs, u"a1"_qs, item);
    // A removed icon may read back as no value or as an empty string; both count as none.
    ASSERT_TRUE(WaitUntil([&] { return !IconOf(u"a1"_qs).has_value() || IconOf(u"a1"_qs)->isEmpty(); }));
}

// Settled and Failed are raised by hand here, so the order of events is exact and no icon is
// really written.
TEST_F(AreaIconTest, IconWriteFocusRunsOnceAfterAChangingWriteSettled)
{
    const auto writer = AppData::Writer();
    int focused = 0;

    // A Settled before the icon write has run belongs to another write.
    auto focus = IconWriteFocus::Create(writer, [&] { ++focused; });
    std::weak_ptr<IconWriteFocus> weak = focus;
    // From here only the subscriptions own the object, so the weak pointer shows when it lets go
    // of them.
    focus.reset();
    ASSERT_FALSE(weak.expired()) << "the subscriptions keep it";
    writer->Settled().Raise();
    EXPECT_EQ(focused, 0);
    // Reports a write that changed something. The next Settled runs the callback and detaches, and
    // the one after it finds nobody listening, so the count stops at one.
    weak.lock()->Complete(true);
    writer->Settled().Raise();
    writer->Settled().Raise();
    EXPECT_EQ(focused, 1);
    EXPECT_TRUE(weak.expired()) << "detached";

    // A write that changed nothing detaches at once; a failure detaches without focus.
    auto unchanged = IconWriteFocus::Create(writer, [&] { ++focused; });
    unchanged->Complete(false);
    EXPECT_FALSE(unchanged->Attached());
    auto failed = IconWriteFocus::Create(writer, [&] { ++focused; });
    writer->Failed().Raise(std::make_exception_ptr(InvalidOperationException(u"x"_qs)));
    EXPECT_FALSE(failed->Attached());
    // A late success after the failure must not revive it: the count is still one after another
    // Settled.
    failed->Complete(true);
    writer->Settled().Raise();
    EXPECT_EQ(focused, 1);

    EXPECT_THROW(IconWriteFocus::Create(nullptr, [] {}), InvalidOperationException);
}
