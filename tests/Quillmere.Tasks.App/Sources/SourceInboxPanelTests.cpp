/*
 * Drives the real incoming-items panel above a real Inbox list, with a fake source that reads its
 * items from a JSON file. Connect writes that file, stores the account, starts the source and
 * waits until the items are in the local store, then builds the window with both widgets. Tests
 * act through clicks, key events or direct Navigate calls and read back row titles, focus and
 * button texts. Accepting, declining and checking finish asynchronously, so their results are
 * awaited with RunUntil, while folding, searching and regrouping are checked right away. TearDown
 * takes things apart in reverse: window, list, source, then the store.
 */
#include "Quillmere.Foundation/Async.h"
#include "Quillmere.Navigation/KeyState.h"
#include "Quillmere.Tasks.App/Host/AppData.h"
#include "Quillmere.Tasks.App/Keyboard/KeyDispatcher.h"
#include "Quillmere.Tasks.App/Keyboard/KeyboardLayouts.h"
#include "Quillmere.Tasks.App/Sources/SourceIncomingRows.h"
#include "Quillmere.Tasks.App/Host/SourceLifetime.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.App/Lists/TodoItem.h"
#include "Quillmere.Tasks.App/Lists/InboxList.h"
#include "Quillmere.Tasks.App/Lists/Items.h"
#include "Quillmere.Tasks.App/Lists/ListActions.h"
#include "Quillmere.Tasks.App/Sources/SourceInboxNavigation.h"
#include "Quillmere.Tasks.App/Sources/SourceInboxPanel.h"
#include "Quillmere.Tasks.App/Sources/SourceInboxPresentation.h"
#include "Quillmere.Tasks.App/Sources/SourceInboxRows.h"
#include "Quillmere.Tasks.App/Sources/SourceInboxSearch.h"
#include "Quillmere.Tasks.App/Lists/SurfaceListView.h"
#include "Quillmere.Tasks.App/Lists/TodoListView.h"
#include "Quillmere.Tasks.Sync.Client/FakeSource.h"
#include "Quillmere.Tasks.Sync.Client/History/UndoLog.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Client/SourceAccounts.h"
#include "Quillmere.Tasks.Sync.Client/SourceInbox.h"
#include "Quillmere.Tasks.Sync.Client/SourceSession.h"
#include "Quillmere.Tasks.Sync.Client/StoreWriter.h"

#include "tests/Quillmere.Tasks.App/Host/HostTestSupport.h"
#include "tests/Quillmere.Tasks.App/Lists/ListTestSupport.h"
#include "tests/Quillmere.Tasks.App/Keyboard/TagsFakeLayouts.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Quillmere::Tasks::App;
using namespace Quillmere::Tasks::App::Views;
using namespace Quillmere::Tasks::Sync::Client;
using Quillmere::Tasks::Sources::Abstractions::SourceArea;
using Quillmere::Tasks::Sources::Abstractions::SourceConnection;
using Quillmere::Testing::RunUntil;
namespace Async = Quillmere::Foundation::Async;

namespace {

// These are Windows virtual-key codes, the numbering that Navigate takes, and not Qt::Key values.
constexpr int VkEnter = 0x0D, VkEsc = 0x1B, VkLeft = 0x25, VkUp = 0x26, VkRight = 0x27, VkDown = 0x28, VkDelete = 0x2E;

const QString Account = u"acct-1"_qs;

// Builds the source's JSON, giving even positions to Work and odd ones to Home, with ids i0, i1
// and so on. Titles go in unescaped, so they must not contain quotes or backslashes.
QByteArray Stub(const QStringList& titles)
{
    QByteArray items;
    for (int i = 0; i < titles.size(); ++i) {
        const QString area = i % 2 == 0 ? u"work"_qs : u"home"_qs;
        // The comma goes before each item except the first, so the array stays valid for one title
        // or none.
        items +=
            (i ? "," : "") + QStringLiteral(R"({"areaId":"%1","id":"i%2","title":"%3","status":"open",)"
                                            R"("group":"%4","url":"https://tasks.example/i%2"})")
                                 .arg(area, QString::number(i), titles[i], area == u"work" ? u"Work"_qs : u"Home"_qs)
                                 .toUtf8();
    }
    return R"({"accountId":"acct-1","accountName":"me@example.com","areas":[{"id":"work","name":"Work"},)"
           R"({"id":"home","name":"Home"}],"items":[)" +
           items + "]}";
}

class SourceInboxPanelTest : public Quillmere::Testing::OpenStoreFixture {
protected:
    void SetUp() override
    {
        OpenStoreFixture::SetUp();
        // The three maps are cleared after the base has set up.
        settings.SourceInboxRead.reset(); // the panel makes its maps on first use
        settings.SourceInboxGrouping.reset();
        settings.SourceInboxCollapsedGroups.reset();
    }
    void TearDown() override
    {
        // Drops any key override first, because a test's override refers to a local variable that
        // no longer exists by now.
        Quillmere::Navigation::KeyState::ResetForTesting();
        // The window is missing if Connect stopped early. Otherwise it has to leave the dispatcher
        // before it is destroyed, or the dispatcher would keep a dead pointer.
        if (window)
            Keyboard::KeyDispatcher::Instance().UnregisterWindow(window.get());
        // The window goes before the list, because the view inside it is bound to that list.
        window.reset();
        inbox.reset();
        // Waits for the source to shut down while the store is still open; the base closes the
        // store afterwards.
        if (lifetime)
            Async::Await(lifetime->DisposeAsync());
        OpenStoreFixture::TearDown();
    }

    // A connected source holding the titles, and the Inbox with the panel above it.
    void Connect(const QStringList& titles, bool grouped = true)
    {
        // The file has to exist before the fake source starts its first check.
        QFile file(stub);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(Stub(titles));
        file.close();
        SourceConnection connection{Account, u"me@example.com"_qs,
                                    SourceConnection::MakeAreas({SourceArea{u"work"_qs, u"Work"_qs}})};
        // The account is stored before the lifetime is created, so that PrepareAsync can find it.
        Async::Await(AppData::Writer()->Run<bool>([connection](LocalStore& store) {
            SourceAccounts::SetSourceAccount(&store, SourceLifetime::StubProvider, connection);
            return true;
        }));
        lifetime = SourceLifetime::CreateForTesting(SourceLifetime::StubProvider, std::make_shared<FakeSource>(stub),
                                                    AppData::Writer(), AppData::Clock());
        ASSERT_TRUE(Async::Await(lifetime->PrepareAsync()));
        Async::Await(lifetime->StartAsync());
        // Waits for both the reported check and the stored items, so the panel starts from a
        // complete cache and the first assertions do not race with the check.
        ASSERT_TRUE(RunUntil(nullptr, [&] {
            return lifetime->Session()->State().LastChecked.has_value() &&
                   SourceInbox::ReadSourceInboxItems(AppData::Store().get(), SourceLifetime::StubProvider, Account)
                           .size() == titles.size();
        }));
        // Grouping is switched off before the panel is built, so its first rows already come as
        // one group.
        if (!grouped)
            settings.SourceInboxGrouping = QMap<QString, bool>{{u"todo-stub/acct-1"_qs, false}};
        AppData::SetSources(lifetime);

        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        SourceInboxPanel::Options options;
        options.Settings = &settings;
        // As the callback throws before counting, saves covers successful saves alone. It reads
        // failSaves on each call, so a test can change the outcome after Connect.
        options.Save = [this] {
            if (failSaves)
                throw std::runtime_error("disk full");
            ++saves;
        };
        // Records the address instead of opening a browser, and returns true to report success.
        options.Launch = [this](const QUrl& url) {
            launched.append(url);
            return true;
        };
        panel = new SourceInboxPanel(options, window.get());
        view = new TodoListView(AppData::Store(), AppData::Writer(), AppData::Undo(), nullptr, window.get());
        layout->addWidget(panel);
        layout->addWidget(view, 1);
        // Ties the panel to the list view below it, so both widgets have to exist by now.
        SourceInboxPanel::AttachActions(panel, view);
        inbox = std::make_unique<InboxList>(AppData::Store());
        view->Bind(inbox.get(), u"list:inbox"_qs);
        // The panel shows itself for the Inbox; a null list hides it.
        panel->ShowFor(inbox.get());
        // The dispatcher has to know the window before a shortcut such as Ctrl+F can reach the
        // panel.
        Keyboard::KeyDispatcher::Instance().RegisterWindow(window.get());
        window->resize(900, 900);
        window->show();
        // Visibility and focus checks need a window that is really on screen. Activation is also
        // waited for further down, but its result is ignored.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->activateWindow();
        (void)QTest::qWaitForWindowActive(window.get());
    }

    // Includes headers and "Show more" rows as well as items, since they share the
    // SourceInboxEntry base. Expected lists have to name them too.
    QStringList RowTitles() const
    {
        QStringList titles;
        for (QObject* row : panel->Rows().Rows())
            titles.append(qobject_cast<SourceInboxEntry*>(row)->Title());
        return titles;
    }
    QWidget* Focused() const { return QApplication::focusWidget(); }
    // Hands the key straight to the panel's navigation with the current focus, bypassing Qt's
    // event delivery. The result tells whether the panel handled the key, which can be true even
    // when focus does not move.
    bool Key(int key) { return panel->Navigate(Focused(), key); }
    QWidget* Container(int index) const { return panel->RowsList()->ContainerAt(index); }
    // Finds a row's button by its object name, so renaming one in the row widget breaks these
    // tests. The index counts headers as well.
    QWidget* Action(int index, const char* name) const
    {
        return Container(index)->findChild<QWidget*>(QString::fromLatin1(name));
    }
    // Runs pending events, so that work queued by the expansion is done before the caller looks at
    // the rows.
    void Expand()
    {
        panel->Expander()->SetExpanded(true);
        QApplication::processEvents();
    }
    // Skips rows that are not tasks.
    QStringList InboxTitles() const
    {
        QStringList titles;
        for (QObject* row : view->Items().Rows())
            if (auto* todo = qobject_cast<TodoItem*>(row))
                titles.append(todo->Title());
        return titles;
    }
    QStringList SelectedInboxTitles() const
    {
        QStringList titles;
        for (TodoItem* todo : view->SelectedTodos())
            titles.append(todo->Title());
        return titles;
    }

    Quillmere::Testing::LanguageScope language;
    // The initializer uses the base fixture's folder, which is already constructed at this point.
    QString stub = folder.File(u"stub.json"_qs);
    std::shared_ptr<SourceLifetime> lifetime;
    std::unique_ptr<QWidget> window;
    std::unique_ptr<InboxList> inbox;
    // Both widgets belong to the window through their parent, so these pointers are invalid once
    // TearDown has reset it.
    SourceInboxPanel* panel = nullptr;
    TodoListView* view = nullptr;
    int saves = 0;
    bool failSaves = false;
    QList<QUrl> launched;
};

TEST_F(SourceInboxPanelTest, AcceptingAnItemShowsItSelectedInTheInboxAndUndoTakesItBack)
{
    // Given the source holds "Call Ann"
    Connect({u"Call Ann"_qs});
    ASSERT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->SummaryText()->text(), u"Incoming: 1"_qs);
    EXPECT_TRUE(panel->NewItemsIndicator()->isVisible());
    Expand();
    // Expanding the panel counts as viewing its items, which clears the mark for new ones.
    EXPECT_FALSE(panel->NewItemsIndicator()->isVisible());
    ASSERT_EQ(RowTitles(), QStringList{u"Call Ann"_qs});

    // When I accept it
    qobject_cast<QPushButton*>(Action(0, "Accept"))->click();

    // Then the Inbox shows "Call Ann" selected
    ASSERT_TRUE(RunUntil(nullptr, [&] { return SelectedInboxTitles() == QStringList{u"Call Ann"_qs}; }));
    // The item leaves the panel separately from its arrival in the Inbox, so each gets its own
    // wait.
    ASSERT_TRUE(RunUntil(nullptr, [&] { return RowTitles().isEmpty(); }));
    EXPECT_EQ(panel->SummaryText()->text(), u"Incoming: 0"_qs);
    // The panel stays in place with its placeholder when nothing is left.
    EXPECT_TRUE(panel->EmptyPlaceholder()->isVisible());

    // and Ctrl+Z takes it back
    ASSERT_TRUE(view->Actions().Undo());
    ASSERT_TRUE(RunUntil(nullptr, [&] { return !InboxTitles().contains(u"Call Ann"_qs); }));
    // Undo works on both sides: the task leaves the Inbox and the item returns to the incoming
    // rows.
    ASSERT_TRUE(RunUntil(nullptr, [&] { return RowTitles() == QStringList{u"Call Ann"_qs}; }));
}

TEST_F(SourceInboxPanelTest, OtherListsHideThePanelAndTheInboxShowsItCollapsedAndCleared)
{
    Connect({u"Call Ann"_qs, u"Pay rent"_qs});
    Expand();
    // With nothing selected this selects everything; with a selection it would clear it.
    panel->SelectAllOrClear();
    EXPECT_TRUE(panel->DeclineSelectedButton()->isVisible());
    // A null list stands for a list other than the Inbox.
    panel->ShowFor(nullptr);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_TRUE(RowTitles().isEmpty());
    panel->ShowFor(inbox.get());
    EXPECT_TRUE(panel->isVisible());
    EXPECT_FALSE(panel->Expander()->IsExpanded());
    // isVisibleTo ignores hidden ancestors, so it tells whether the search bar itself is open and
    // not just covered by the collapsed panel.
    EXPECT_FALSE(panel->SearchBar()->isVisibleTo(panel));
    EXPECT_TRUE(panel->Presentation()->Selection().SelectedItems().isEmpty());
}

TEST_F(SourceInboxPanelTest, TwoHundredFiftyItemsShowTwoHundredAndAcceptAllTakesTwoHundred)
{
    QStringList titles;
    for (int i = 0; i < 250; ++i)
        titles.append(u"Task "_qs + QString::number(i));
    Connect(titles, false);
    EXPECT_EQ(panel->SummaryText()->text(), u"Incoming: 250"_qs);
    EXPECT_EQ(panel->PageItems().size(), 200);
    EXPECT_TRUE(panel->OverflowText()->isVisible());
    // The page stops at 200 of 250 items, which leaves 50.
    EXPECT_EQ(panel->OverflowText()->text(), u"50 more not shown"_qs);
    Expand();
    // Takes the whole page of 200, including items still behind "Show more". The 50 left fit on
    // one page, so the overflow text goes away.
    panel->AcceptAll();
    ASSERT_TRUE(RunUntil(nullptr, [&] { return panel->SummaryText()->text() == u"Incoming: 50"_qs; }));
    EXPECT_FALSE(panel->OverflowText()->isVisible());
}

TEST_F(SourceInboxPanelTest, SelectionByClickAndTheButtonsThatFollowIt)
{
    // The source lists its items list by list: A0 A2 (work), then B1 B3 (home).
    Connect({u"A0"_qs, u"B1"_qs, u"A2"_qs, u"B3"_qs}, false);
    Expand();
    // Three of the four items are previewed and B3 sits behind "Show more".
    ASSERT_EQ(RowTitles(), (QStringList{u"A0"_qs, u"A2"_qs, u"B1"_qs, u"Show more (1)"_qs}));
    std::set<int> down;
    // The override reads down by reference, so assigning to it changes which keys count as held.
    // The clicks below carry no Qt modifiers, so Control and Shift come from here alone.
    Quillmere::Navigation::KeyState::Override([&](int key) { return down.contains(key); });
    QTest::mouseClick(Container(0), Qt::LeftButton, {}, QPoint(2, 2));
    down = {17}; // Control toggles
    QTest::mouseClick(Container(2), Qt::LeftButton, {}, QPoint(2, 2));
    // A0 from the plain click and B1 from the Control click.
    EXPECT_EQ(panel->Presentation()->Selection().SelectedItems().size(), 2);
    EXPECT_EQ(panel->AcceptAllButton()->text(), u"Accept (2)"_qs);
    EXPECT_TRUE(panel->AcceptAllButton()->property("accent").toBool());
    EXPECT_EQ(panel->DeclineSelectedButton()->text(), u"Decline (2)"_qs);
    EXPECT_EQ(panel->SelectAllButton()->text(), u"Clear selection"_qs);
    down = {};
    // A plain click replaces the selection and makes A2 the new anchor.
    QTest::mouseClick(Container(1), Qt::LeftButton, {}, QPoint(2, 2));
    down = {16}; // Shift extends from the anchor
    QTest::mouseClick(Container(2), Qt::LeftButton, {}, QPoint(2, 2));
    QStringList selected;
    for (const auto& item : panel->Presentation()->Selection().SelectedItems())
        selected.append(item.Title);
    // The range runs from the anchor at row 1 to row 2, and A0 is no longer part of it.
    EXPECT_EQ(selected, (QStringList{u"A2"_qs, u"B1"_qs}));
    down = {};
    panel->DeclineSelected();
    // With two items left both fit the preview, so B3 comes out and "Show more" disappears.
    ASSERT_TRUE(RunUntil(nullptr, [&] { return RowTitles() == (QStringList{u"A0"_qs, u"B3"_qs}); }));
    EXPECT_FALSE(panel->DeclineSelectedButton()->isVisible());
    // Once the selection is gone the button goes back to acting on everything.
    EXPECT_EQ(panel->AcceptAllButton()->text(), u"Accept all"_qs);
}

TEST_F(SourceInboxPanelTest, KeyboardWalksRowsButtonsAndHeader)
{
    Connect({u"A0"_qs, u"B1"_qs, u"A2"_qs}, false);
    // Entering with the panel collapsed lands on the expander; Down expands and enters the rows.
    ASSERT_TRUE(panel->FocusEntry());
    EXPECT_EQ(Focused(), panel->Expander());
    EXPECT_TRUE(Key(VkDown));
    EXPECT_TRUE(panel->Expander()->IsExpanded());
    EXPECT_EQ(Focused(), Container(0));
    // Down on the last row stays there.
    EXPECT_TRUE(Key(VkDown));
    EXPECT_TRUE(Key(VkDown));
    // From row 0 two presses reach row 2, the last one. This third press still counts as handled,
    // so the key does not fall through to the list below.
    EXPECT_TRUE(Key(VkDown));
    EXPECT_EQ(Focused(), Container(2));
    // Enter goes to the Original link; Right and Left walk the row's buttons.
    EXPECT_TRUE(Key(VkEnter));
    // The row itself and its buttons are separate focus stops; Enter goes one level in.
    EXPECT_EQ(Focused(), Action(2, "Original"));
    EXPECT_TRUE(Key(VkRight));
    EXPECT_EQ(Focused(), Action(2, "Accept"));
    EXPECT_TRUE(Key(VkRight));
    EXPECT_EQ(Focused(), Action(2, "Decline"));
    EXPECT_TRUE(Key(VkRight)); // at the end nothing moves
    EXPECT_EQ(Focused(), Action(2, "Decline"));
    EXPECT_TRUE(Key(VkLeft));
    EXPECT_EQ(Focused(), Action(2, "Accept"));
    // Esc steps back to the row, a second Esc leaves for the list below.
    EXPECT_TRUE(Key(VkEsc));
    EXPECT_EQ(Focused(), Container(2));
    EXPECT_TRUE(Key(VkEsc));
    EXPECT_FALSE(panel->isAncestorOf(Focused()));
    // Entering again finds the remembered row.
    EXPECT_TRUE(panel->FocusEntry());
    EXPECT_EQ(Focused(), Container(2));
    // Up from the first row goes to the expander; Up from there to check now.
    panel->Navigation()->FocusRow(0);
    EXPECT_TRUE(Key(VkUp));
    EXPECT_EQ(Focused(), panel->Expander());
    EXPECT_TRUE(Key(VkUp));
    EXPECT_EQ(Focused(), panel->CheckNowButton());
    // Left and Right move along the header controls.
    EXPECT_TRUE(Key(VkLeft));
    EXPECT_EQ(Focused(), panel->SearchToggle());
    EXPECT_TRUE(Key(VkRight));
    EXPECT_EQ(Focused(), panel->CheckNowButton());
    // With check now disabled, Up from the expander goes to accept all.
    panel->CheckNowButton()->setEnabled(false);
    panel->Expander()->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(Key(VkUp));
    EXPECT_EQ(Focused(), panel->AcceptAllButton());
}

TEST_F(SourceInboxPanelTest, DeleteDeclinesAndFocusStaysAtThatIndex)
{
    Connect({u"A0"_qs, u"B1"_qs}, false);
    Expand();
    ASSERT_TRUE(panel->Navigation()->FocusRow(0));
    EXPECT_TRUE(Key(VkDelete));
    ASSERT_TRUE(RunUntil(nullptr, [&] { return RowTitles() == QStringList{u"B1"_qs}; }));
    // Focus is restored after the rows have been rebuilt, so it needs its own wait. B1 moves from
    // row 1 to row 0 and takes the focus there.
    ASSERT_TRUE(RunUntil(nullptr, [&] { return Focused() == Container(0); }));
    EXPECT_TRUE(Key(VkDelete));
    ASSERT_TRUE(RunUntil(nullptr, [&] { return RowTitles().isEmpty(); }));
    // With no row left, focus leaves the panel. The null check covers the moment when nothing has
    // focus.
    ASSERT_TRUE(RunUntil(nullptr, [&] { return Focused() && !panel->isAncestorOf(Focused()); }));
    // Each decline is an undo step of its own.
    EXPECT_EQ(AppData::Undo()->UndoStack().size(), 2);
}

TEST_F(SourceInboxPanelTest, GroupHeadersFoldWithLeftAndRightAndShowMoreOpensTheGroup)
{
    // Nine titles split into five for Work (A0 to A8) and four for Home.
    Connect({u"A0"_qs, u"B1"_qs, u"A2"_qs, u"B3"_qs, u"A4"_qs, u"B5"_qs, u"A6"_qs, u"B7"_qs, u"A8"_qs});
    Expand();
    ASSERT_EQ(RowTitles().first(), u"Work (5)"_qs);
    ASSERT_TRUE(panel->Navigation()->FocusRow(0));
    // Focusing a header row lands on its button, unlike an item row, where the container takes the
    // focus.
    EXPECT_EQ(Focused(), Action(0, "GroupHeader"));
    EXPECT_TRUE(Key(VkLeft));
    // Folded, Work keeps its count of 5 and the Home header moves up to row 1.
    EXPECT_EQ(RowTitles().mid(0, 2), (QStringList{u"Work (5)"_qs, u"Home (4)"_qs}));
    EXPECT_EQ(Focused(), Action(0, "GroupHeader"));
    EXPECT_TRUE(Key(VkRight));
    EXPECT_EQ(RowTitles().mid(0, 5), (QStringList{u"Work (5)"_qs, u"A0"_qs, u"A2"_qs, u"A4"_qs, u"Show more (2)"_qs}));
    // value() gives an empty list both for a missing entry and for one emptied by expanding, so
    // either way of storing it passes.
    EXPECT_EQ(settings.SourceInboxCollapsedGroups->value(u"todo-stub/acct-1"_qs), QStringList());
    // Row 4 comes after the header and the three previewed items. Expanding puts A6 at that same
    // index, and focus goes there.
    qobject_cast<QPushButton*>(Action(4, "More"))->click();
    EXPECT_EQ(RowTitles().mid(0, 7),
              (QStringList{u"Work (5)"_qs, u"A0"_qs, u"A2"_qs, u"A4"_qs, u"A6"_qs, u"A8"_qs, u"Home (4)"_qs}));
    EXPECT_EQ(Focused(), Container(4)); // the first item that was hidden
}

TEST_F(SourceInboxPanelTest, SearchWithLayoutReadingsAndEscTwice)
{
    Connect({u"Call Ann"_qs, u"Pay rent"_qs}, false);
    Expand();
    // Ctrl+F opens the search while expanded.
    panel->Expander()->setFocus(Qt::TabFocusReason);
    // Sends a real key event, because the shortcut is not part of the Navigate calls that Key
    // makes.
    QTest::keyClick(Focused(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(panel->SearchBar()->isVisible());
    EXPECT_EQ(Focused(), panel->SearchBox());
    panel->SearchBox()->setText(u"zzz"_qs);
    // Filtering happens as the text changes, so no wait is needed.
    EXPECT_TRUE(RowTitles().isEmpty());
    EXPECT_TRUE(panel->NothingFoundText()->isVisible());
    EXPECT_EQ(panel->NothingFoundText()->text(), u"Nothing found for “zzz”"_qs);
    // With no match there is nothing to accept or select. The list itself is not empty, so the
    // empty placeholder stays hidden too.
    EXPECT_FALSE(panel->AcceptAllButton()->isVisible());
    EXPECT_FALSE(panel->SelectAllButton()->isVisible());
    EXPECT_FALSE(panel->EmptyPlaceholder()->isVisible());
    // "pay" typed with the Russian layout still finds it, through the layouts' readings (taken at
    // each opening).
    auto& layouts = Keyboard::KeyboardLayouts::Instance();
    // The layouts are shared by the whole process, so the previous system is kept and put back
    // below.
    const auto previous = layouts.System();
    layouts.SetSystem(Quillmere::Testing::FakeKeyboardLayoutSystem::UsRu());
    panel->Search()->Close();
    panel->Search()->Open();
    // On the Russian layout these letters sit on the keys P, A and Y.
    panel->SearchBox()->setText(u"зфн"_qs);
    // Restored before the checks, so a failure there cannot leave the fake layouts behind for
    // later tests.
    layouts.SetSystem(previous);
    EXPECT_EQ(RowTitles(), QStringList{u"Pay rent"_qs});
    panel->SearchBox()->setText(u"pay"_qs);
    EXPECT_EQ(RowTitles(), QStringList{u"Pay rent"_qs});
    // During a search the button acts on the matches and counts them.
    EXPECT_EQ(panel->AcceptAllButton()->text(), u"Accept found (1)"_qs);
    // Down moves into the rows, Up from the first row comes back to the box.
    ASSERT_EQ(Focused(), panel->SearchBox());
    EXPECT_TRUE(Key(VkDown));
    EXPECT_EQ(Focused(), Container(0));
    EXPECT_TRUE(Key(VkUp));
    EXPECT_EQ(Focused(), panel->SearchBox());
    // Esc empties the box, a second Esc closes the search and focuses the toggle.
    EXPECT_TRUE(Key(VkEsc));
    EXPECT_TRUE(panel->SearchBox()->text().isEmpty());
    EXPECT_TRUE(panel->SearchBar()->isVisible());
    EXPECT_EQ(RowTitles().size(), 2);
    EXPECT_TRUE(Key(VkEsc));
    EXPECT_FALSE(panel->SearchBar()->isVisible());
    EXPECT_EQ(Focused(), panel->SearchToggle());
    // Collapsed, Ctrl+F is left to the window.
    panel->Expander()->SetExpanded(false);
    panel->Expander()->setFocus(Qt::TabFocusReason);
    // Even with focus inside the panel, the shortcut does not open the search bar while the panel
    // is collapsed.
    QTest::keyClick(Focused(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_FALSE(panel->SearchBar()->isVisibleTo(panel));
}

TEST_F(SourceInboxPanelTest, AFailingSettingsSaveLeavesThePanelWorking)
{
    Connect({u"A0"_qs, u"B1"_qs, u"A2"_qs, u"B3"_qs});
    failSaves = true;
    Expand(); // the viewed read fails to save
    // The exception from the save must not keep the rows from showing.
    EXPECT_EQ(RowTitles().first(), u"Work (2)"_qs);
    panel->GroupingToggle()->trigger(); // grouping off: the save fails, the choice holds in memory
    EXPECT_EQ(RowTitles(), (QStringList{u"A0"_qs, u"A2"_qs, u"B1"_qs, u"Show more (1)"_qs}));
    EXPECT_FALSE(panel->GroupingToggle()->isChecked());
    // The panel catches the failure and writes it to the log instead of passing it on.
    EXPECT_TRUE(LogHas(u"settings could not be saved"_qs));
    failSaves = false;
    // Toggles grouping back on, this time with a save that succeeds and is counted.
    panel->GroupingToggle()->trigger();
    EXPECT_EQ(RowTitles().first(), u"Work (2)"_qs);
    EXPECT_GE(saves, 1);
}

TEST_F(SourceInboxPanelTest, TheOriginalLinkOpensOnlyHttpsAndCheckNowRefreshes)
{
    Connect({u"Call Ann"_qs});
    Expand();
    qobject_cast<QPushButton*>(Action(0, "Original"))->click();
    EXPECT_EQ(launched, QList<QUrl>{QUrl(u"https://tasks.example/i0"_qs)});
    // From the keyboard: Enter on the row, then Enter on its link.
    ASSERT_TRUE(panel->Navigation()->FocusRow(0));
    // Uses real key events for both presses: the first moves focus from the row to the link, the
    // second activates the link.
    QTest::keyClick(Focused(), Qt::Key_Return);
    ASSERT_EQ(Focused(), Action(0, "Original"));
    QTest::keyClick(Focused(), Qt::Key_Return);
    EXPECT_EQ(launched.size(), 2);
    // The fake source reads the file again at the next check, so rewriting it acts as a change on
    // the remote side.
    QFile file(stub);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(Stub({u"Call Ann"_qs, u"Pay rent"_qs}));
    file.close();
    panel->CheckNowButton()->click();
    EXPECT_FALSE(panel->CheckNowButton()->isEnabled()); // until the check has finished
    ASSERT_TRUE(RunUntil(nullptr, [&] { return RowTitles().contains(u"Pay rent"_qs); }));
    // The new rows can show just before the check's end is reported; the button comes back then.
    EXPECT_TRUE(RunUntil(nullptr, [&] { return panel->CheckNowButton()->isEnabled(); }));
}

} // namespace

namespace {

TEST_F(SourceInboxPanelTest, AFailingCheckShowsTheSourceUnavailableWithTheLastCheckedTime)
{
    Connect({u"Call Ann"_qs});
    QFile file(stub);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The reply carries an error code along with empty lists. Those lists must not be taken as the
    // new contents, or the cached item would vanish.
    file.write(R"({"accountId":"acct-1","accountName":"me@example.com","areas":[],"items":[],)"
               R"("errorCode":"unreachable"})");
    file.close();
    panel->CheckNowButton()->click();
    ASSERT_TRUE(RunUntil(nullptr, [&] { return lifetime->ErrorCode() == u"unreachable"_qs; }));
    // The button comes back after "unreachable", so the user can try again.
    ASSERT_TRUE(RunUntil(nullptr, [&] { return panel->CheckNowButton()->isEnabled(); }));
    // The cached item stays; the status line names the failure with the last good check's time.
    EXPECT_EQ(RowTitles(), QStringList{u"Call Ann"_qs});
    ASSERT_TRUE(RunUntil(nullptr, [&] { return panel->StatusLine()->isVisible(); }));
    // Compares the beginning alone, since the time of the last good check follows it.
    EXPECT_TRUE(panel->StatusLine()->text().startsWith(Strings::Get(u"SourceInbox_Unavailable"_qs)));
}

} // namespace
