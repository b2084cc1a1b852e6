/*
 * Drives the to-do card's open and close cycle, first as a bare transition table and then through
 * a real list view in a shown window. The fixture's Start builds a writer, a view and an inbox
 * list over one test store, so rows have to be seeded before it runs. Tests then open and close
 * cards by calls, keys or mouse, wait for the phase to settle, and check focus, selection and
 * expansion. Edits pass through the shared writer, so a test flushes it before reading them back.
 * The last tests use the stored card host directly, without opening a card.
 */
#include "Quillmere.Foundation/Async.h"
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Navigation/KeyState.h"
#include "Quillmere.Tasks.App/Cards/CardChecklist.h"
#include "Quillmere.Tasks.App/Controls/PopupHost.h"
#include "Quillmere.Tasks.App/Cards/TodoCard.h"
#include "Quillmere.Tasks.App/Lists/TodoRow.h"
#include "Quillmere.Tasks.App/Keyboard/KeyDispatcher.h"
#include "Quillmere.Tasks.App/Lists/TodoItem.h"
#include "Quillmere.Tasks.App/Cards/CardLayout.h"
#include "Quillmere.Tasks.App/Cards/CardSession.h"
#include "Quillmere.Tasks.App/Cards/CardState.h"
#include "Quillmere.Tasks.App/Lists/InboxList.h"
#include "Quillmere.Tasks.App/Lists/ListWindows.h"
#include "Quillmere.Tasks.App/Lists/Items.h"
#include "Quillmere.Tasks.App/Lists/ListActions.h"
#include "Quillmere.Tasks.App/Lists/RowContainer.h"
#include "Quillmere.Tasks.App/Lists/SurfaceListView.h"
#include "Quillmere.Tasks.App/Cards/TodoCardHost.h"
#include "Quillmere.Tasks.App/Lists/TodoListView.h"
#include "Quillmere.Tasks.Sync.Client/StoreWriter.h"

#include "tests/Quillmere.Tasks.App/Lists/ListTestSupport.h"
#include "tests/Quillmere.Tasks.App/Lists/ListViewTestSupport.h"
#include "tests/Quillmere.Tasks.Sync.Client/WorkingListTestSupport.h"
#include "tests/Quillmere.Tasks.App/EventLoopWait.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>

using namespace Quillmere::Tasks::App;
using namespace Quillmere::Tasks::App::Views;
using Quillmere::Navigation::KeyState;
using Quillmere::Tasks::Sync::Client::StoreWriter;
using Quillmere::Testing::LanguageScope;
using Quillmere::Testing::QueryStore;

using Quillmere::Testing::WaitUntil;

namespace {

// ---- the transition table ----

struct TransitionCase {
    CardState From;
    CardEvent Event;
    // The reason passed along with the event. It ends up in the state only when CloseRequested
    // meets Opening or Open; Shown, for instance, is given Pointer below and the state keeps
    // Keyboard.
    CardCloseReason Reason;
    CardState To;
    CardEffect Effect;
};

// Next is static and takes all its input as arguments, so the table runs without a window, a store
// or the fixture.
TEST(CardStateTest, NextFollowsTheTable)
{
    using P = CardPhase;
    using E = CardEvent;
    using R = CardCloseReason;
    using F = CardEffect;
    // The effect at the end of a close follows the reason stored in From, not the one passed in.
    // Closing with Keyboard, then Closed with Pointer, still gives ReturnFocus, while Closing with
    // Pointer, then Closed with Keyboard, gives None. Reaching Closed from Closing also resets the
    // stored reason to Keyboard, so an earlier Pointer or Navigation does not carry over into the
    // next opening.
    const QList<TransitionCase> cases{
        {{P::Closed, R::Keyboard}, E::Expand, R::Keyboard, {P::Opening, R::Keyboard}, F::None},
        {{P::Closed, R::Pointer}, E::Create, R::Navigation, {P::Opening, R::Keyboard}, F::None},
        {{P::Opening, R::Keyboard}, E::Shown, R::Pointer, {P::Open, R::Keyboard}, F::FocusCard},
        {{P::Opening, R::Keyboard}, E::CloseRequested, R::Navigation, {P::Closing, R::Navigation}, F::None},
        {{P::Open, R::Keyboard}, E::CloseRequested, R::Pointer, {P::Closing, R::Pointer}, F::None},
        {{P::Open, R::Keyboard}, E::CloseRequested, R::Keyboard, {P::Closing, R::Keyboard}, F::None},
        {{P::Closing, R::Keyboard}, E::Closed, R::Pointer, {P::Closed, R::Keyboard}, F::ReturnFocus},
        {{P::Closing, R::Pointer}, E::Closed, R::Keyboard, {P::Closed, R::Keyboard}, F::None},
        {{P::Closing, R::Navigation}, E::Closed, R::Keyboard, {P::Closed, R::Keyboard}, F::None},
        // pairs the table does not list change nothing
        {{P::Closed, R::Pointer}, E::Shown, R::Keyboard, {P::Closed, R::Pointer}, F::None},
        {{P::Closed, R::Keyboard}, E::CloseRequested, R::Pointer, {P::Closed, R::Keyboard}, F::None},
        {{P::Closed, R::Keyboard}, E::Closed, R::Keyboard, {P::Closed, R::Keyboard}, F::None},
        {{P::Opening, R::Keyboard}, E::Expand, R::Keyboard, {P::Opening, R::Keyboard}, F::None},
        {{P::Opening, R::Keyboard}, E::Closed, R::Keyboard, {P::Opening, R::Keyboard}, F::None},
        {{P::Open, R::Keyboard}, E::Shown, R::Keyboard, {P::Open, R::Keyboard}, F::None},
        {{P::Open, R::Keyboard}, E::Create, R::Keyboard, {P::Open, R::Keyboard}, F::None},
        {{P::Closing, R::Pointer}, E::CloseRequested, R::Keyboard, {P::Closing, R::Pointer}, F::None},
        {{P::Closing, R::Keyboard}, E::Expand, R::Keyboard, {P::Closing, R::Keyboard}, F::None},
    };
    for (const TransitionCase& c : cases) {
        const CardState::Step step = CardState::Next(c.From, c.Event, c.Reason);
        // EXPECT keeps the loop going after a mismatch, so one run reports all the rows that fail.
        // The rows have no names, so the message gives the starting phase and the event's number.
        EXPECT_EQ(step.State, c.To) << CardState::Name(c.From.Phase).toStdString() << " event "
                                    << static_cast<int>(c.Event);
        EXPECT_EQ(step.Effect, c.Effect) << CardState::Name(c.From.Phase).toStdString() << " event "
                                         << static_cast<int>(c.Event);
    }
}

// An Inbox list view over a real store in a shown window, with the keyboard layer attached.
class CardSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The lambda captures the fixture and reads held at the time of each query, so changing
        // held is enough to change which keys count as down. Because of that capture, the override
        // must not outlive the fixture.
        KeyState::Override([this](int key) { return held.contains(key); });
        // Set before Start, so the mode is already in place when the inbox list is built.
        q.UseMode(u"Manually"_qs);
    }

    void TearDown() override
    {
        // The dispatcher is addressed by raw pointer, so the window is unregistered while it still
        // exists. The check covers a test that ends before Start has made a window.
        if (window)
            Keyboard::KeyDispatcher::Instance().UnregisterWindow(window.get());
        // The window owns the view as its Qt child and deletes it in the reset below, so the plain
        // pointer is cleared first. The inbox list is still alive at that point, which matters
        // because the view was bound to it by raw pointer.
        view = nullptr;
        window.reset();
        // Disposed only after the window is gone, so no view is left that could still send it
        // edits.
        if (writer)
            writer->Dispose();
        KeyState::ResetForTesting();
    }

    // Call this before Start. The tests give "a" rank a1 and "b" rank a2.
    void InboxTodo(const QString& id, const QString& rank) { Quillmere::Testing::SeedInboxTodo(q, id, rank); }

    void Start()
    {
        writer = std::make_shared<StoreWriter>(q.store);
        window = std::make_unique<QWidget>();
        // A focus target outside the list. It fills the top 24 pixels and the view starts at 30,
        // so the two never overlap. Tests find it again by its object name.
        auto* outside = new QLineEdit(window.get());
        outside->setObjectName(u"outside"_qs);
        outside->setGeometry(0, 0, 480, 24);
        view = new TodoListView(q.store, writer, q.time, window.get());
        view->setGeometry(0, 30, 480, 600);
        window->resize(480, 640);
        inbox = std::make_unique<InboxList>(q.store);
        view->Bind(inbox.get(), u"list:inbox"_qs);
        // Comes last, when the view is bound and has its size. QApplication::focusWidget returns a
        // widget only while the application has an active window, and many checks depend on it.
        Quillmere::Testing::ShowKeyWindow(*window, *view);
    }

    // Looks the row up again on each call, so a test need not hold a pointer across a list
    // refresh.
    TodoItem* Item(const QString& id) const { return Quillmere::Testing::FindTodo(*view, id); }
    RowContainer* ContainerOf(const QString& id) const
    {
        // Layout is forced first so that the container lookup, and any size read from the result,
        // reflect the latest change to the rows.
        view->ListControl()->LayoutNow();
        return view->ListControl()->ContainerFor(Item(id));
    }
    Controls::TodoCard* CardOf(const QString& id) const
    {
        // Gives null when the row has no container or the container has no row control, so callers
        // can test a single pointer.
        RowContainer* container = ContainerOf(id);
        return container && container->TodoRowControl() ? container->TodoRowControl()->Card() : nullptr;
    }
    CardPhase Phase() const { return view->CardSession().State().Phase; }

    bool FocusInCard(const QString& id) const
    {
        Controls::TodoCard* card = CardOf(id);
        // Focus normally sits on a box inside the card rather than on the card itself, so the
        // check is for containment, not equality.
        return card && CardLook::Within(QApplication::focusWidget(), card);
    }

    // Selects the row alone, expands the selection and waits, since Open is reached only after the
    // card has been shown. A failed ASSERT here leaves this helper but not the calling test.
    void OpenByKeyboard(const QString& id)
    {
        view->SelectOnly(Item(id));
        ASSERT_TRUE(view->ExpandSelection());
        ASSERT_TRUE(WaitUntil([&] { return Phase() == CardPhase::Open; })) << view->CardSession().DiagnosticState().toStdString();
    }

    void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        held.clear();
        // Only Ctrl is entered in held, under key number 17. Other modifiers travel in the key
        // event alone.
        if (modifiers & Qt::ControlModifier)
            held.insert(17);
        QWidget* focus = QApplication::focusWidget();
        // With no focused widget there is nowhere to send the key, so the helper stops here
        // instead of passing null to QTest.
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, key, modifiers);
        // Released before events are processed, so work that was queued by the key press no longer
        // sees Ctrl as down.
        held.clear();
        QCoreApplication::processEvents();
    }

    // A point in the row's own coordinates, centred across and at most 12 pixels down. A row 20
    // high gives y = 10, and one 300 high gives 12, so the point stays near the top even when an
    // open card makes the row tall.
    QPoint RowPoint(const QString& id) const
    {
        RowContainer* container = ContainerOf(id);
        return {container->width() / 2, std::min(container->height() / 2, 12)};
    }

    // Blocks until the writer has finished its pending work. Store reads that follow an edit rely
    // on this.
    void Flush() { Quillmere::Foundation::Async::Await(writer->Flush()); }

    LanguageScope language;
    QueryStore q;
    std::shared_ptr<StoreWriter> writer;
    std::unique_ptr<QWidget> window;
    // Owned by window, and null until Start has run.
    TodoListView* view = nullptr;
    std::unique_ptr<InboxList> inbox;
    QSet<int> held;
};

} // namespace

TEST_F(CardSessionTest, AtIdleTheDiagnosticStateShowsAClosedSession)
{
    InboxTodo(u"a"_qs, u"a1"_qs);
    Start();
    // Keyboard is the resting close reason, so it shows here although nothing has been closed yet.
    EXPECT_EQ(view->CardSession().DiagnosticState(),
              u"card phase=Closed closeReason=Keyboard expanded=none isNew=False layoutPending=False "
              u"rowLayoutPending=False"_qs);
}

TEST_F(CardSessionTest, AnOpenedCardTakesFocusAndHidesTheRowSelectionAndAKeyboardCloseGivesFocusBack)
{
    InboxTodo(u"a"_qs, u"a1"_qs);
    InboxTodo(u"b"_qs, u"a2"_qs);
    Start();

    // Two rows are seeded so that focus coming back to "a" is a real choice between rows.
    OpenByKeyboard(u"a"_qs);
    EXPECT_EQ(view->ExpandedTodo(), Item(u"a"_qs));
    EXPECT_TRUE(FocusInCard(u"a"_qs));
    EXPECT_TRUE(ContainerOf(u"a"_qs)->SelectionVisualsHidden());
    EXPECT_TRUE(view->CardSession().DiagnosticState().startsWith(u"card phase=Open closeReason=Keyboard expanded=a "_qs));

    // Typing a new title and Esc: the edit is written, the row collapses and focus returns to its row
    Controls::TodoCard* card = CardOf(u"a"_qs);
    card->TitleBox()->selectAll();
    QTest::keyClicks(card->TitleBox(), u"Renamed"_qs);
    Press(Qt::Key_Escape);
    // Checked without waiting: the row collapses during the key press, while the phase reaches
    // Closed only after the list has been laid out again.
    EXPECT_EQ(view->ExpandedTodo(), nullptr);
    ASSERT_TRUE(WaitUntil([&] { return Phase() == CardPhase::Closed; }));
    EXPECT_FALSE(ContainerOf(u"a"_qs)->SelectionVisualsHidden());
    // This is the ReturnFocus effect of a keyboard close. It is checked only after Closed, the
    // step that triggers it.
    EXPECT_EQ(QApplication::focusWidget(), ContainerOf(u"a"_qs));
    Flush();
    EXPECT_EQ(q.store->TodoById(u"a"_qs)->Title, u"Renamed"_qs);
}

TEST_F(CardSessionTest, PointerAndNavigationClosesEndAtOnceWithoutTakingFocus)
{
    InboxTodo(u"a"_qs, u"a1"_qs);
    InboxTodo(u"b"_qs, u"a2"_qs);
    Start();
    auto* outside = window->findChild<QLineEdit*>(u"outside"_qs);

    // The second round also shows that the session can open again after a pointer close.
    for (const CardCloseReason reason : {CardCloseReason::Pointer, CardCloseReason::Navigation}) {
        OpenByKeyboard(u"a"_qs);
        view->CardSession().Close(Item(u"a"_qs), reason);
        // There is no wait here on purpose. Unlike a keyboard close, these reasons must reach
        // Closed before Close returns.
        EXPECT_EQ(Phase(), CardPhase::Closed);
        EXPECT_TRUE(view->CardSession().DiagnosticState().contains(u"layoutPending=False"_qs));
        outside->setFocus();
        QCoreApplication::processEvents();
        EXPECT_EQ(QApplication::focusWidget(), outside);
        // a refresh selecting a row while the user types outside the list leaves focus there
        EXPECT_FALSE(view->CardSession().MayFocusRow());
        EXPECT_FALSE(view->CardSession().FocusRow(Item(u"b"_qs)));
        EXPECT_EQ(QApplication::focusWidget(), outside);
    }
}

TEST_F(CardSessionTest, OpeningASecondCardClosesTheFirstAndCommitsIt)
{
    InboxTodo(u"a"_qs, u"a1"_qs);
    InboxTodo(u"b"_qs, u"a2"_qs);
    Start();
    OpenByKeyboard(u"a"_qs);
    Controls::TodoCard* card = CardOf(u"a"_qs);
    card->TitleBox()->selectAll();
    QTest::keyClicks(card->TitleBox(), u"First"_qs);

    // Nothing closes "a" explicitly; expanding "b" has to do that, and has to commit the typed
    // title on the way.
    view->Expand(Item(u"b"_qs));
    EXPECT_FALSE(Item(u"a"_qs)->IsExpanded());
    EXPECT_EQ(view->ExpandedTodo(), Item(u"b"_qs));
    ASSERT_TRUE(WaitUntil([&] { return Phase() == CardPhase::Open; }));
    EXPECT_TRUE(FocusInCard(u"b"_qs));
    EXPECT_EQ(view->SelectedTodos(), QList<TodoItem*>{Item(u"b"_qs)});
    Flush();
    EXPECT_EQ(q.store->TodoById(u"a"_qs)->Title, u"First"_qs);
}

TEST_F(CardSessionTest, ASecondCloseWhileTheFirstIsClosingIsIgnored)
{
    InboxTodo(u"a"_qs, u"a1"_qs);
    Start();
    OpenByKeyboard(u"a"_qs);
    TodoItem* a = Item(u"a"_qs);
    int changes = 0;
    QObject::connect(view, &TodoListView::ExpandedChanged, view, [&] { ++changes; });
    // a hidden list never lays out closed, so the keyboard close stays in Closing
    view->ListControl()->hide();
    view->CardSession().Close(a, CardCloseReason::Keyboard);
    EXPECT_EQ(Phase(), CardPhase::Closing);
    EXPECT_TRUE(view->CardSession().DiagnosticState().contains(u"layoutPending=True"_qs));
    // The first close raises ExpandedChanged itself, so the count is taken after it and only
    // further signals would show as a difference.
    const int afterFirst = changes;
    view->CardSession().Close(a, CardCloseReason::Pointer);
    EXPECT_EQ(changes, afterFirst);
    // The stored reason must stay Keyboard. If the second close replaced it with Pointer, the end
    // of the close would no longer return focus to the row.
    EXPECT_EQ(view->CardSession().State(), (CardState{CardPhase::Closing, CardCloseReason::Keyboard}));
    view->ListControl()->show();
    ASSERT_TRUE(WaitUntil([&] { return Phase() == CardPhase::Closed; }));
}

TEST_F(CardSessionTest, CloseReachesClosedAndCollapsesTheRowWhenAStepThrows)
{
    InboxTodo(u"a"_qs, u"a1"_qs);
    Start();
    OpenByKeyboard(u"a"_qs);
    TodoItem* a = Item(u"a"_qs);
    bool thrown = false;
    QObject::connect(view, &TodoListView::ExpandedChanged, view, [&] {
        // exchange returns the old value, so the listener throws on the first signal only. Later
        // signals, such as those from the reopening at the end, pass through.
        if (!std::exchange(thrown, true))
            throw std::runtime_error("listener failed");
    });
    EXPECT_THROW(view->CardSession().Close(a, CardCloseReason::Keyboard), std::runtime_error);
    // Closed is expected at once, even for a keyboard close: the exception reaches the caller, yet
    // the session does not stay in Closing waiting for layout.
    EXPECT_EQ(Phase(), CardPhase::Closed);
    EXPECT_EQ(view->ExpandedTodo(), nullptr);
    EXPECT_FALSE(a->IsExpanded());
    EXPECT_EQ(a->CardHost(), nullptr);
    EXPECT_FALSE(ContainerOf(u"a"_qs)->SelectionVisualsHidden());
    // and the session opens again afterwards
    OpenByKeyboard(u"a"_qs);
}

TEST_F(CardSessionTest, ADoubleClickOpensARowsCard)
{
    InboxTodo(u"a"_qs, u"a1"_qs);
    InboxTodo(u"b"_qs, u"a2"_qs);
    Start();
    QTest::mouseDClick(ContainerOf(u"b"_qs), Qt::LeftButton, Qt::NoModifier, RowPoint(u"b"_qs));
    EXPECT_EQ(view->ExpandedTodo(), Item(u"b"_qs));
    ASSERT_TRUE(WaitUntil([&] { return Phase() == CardPhase::Open; }));
    EXPECT_TRUE(FocusInCard(u"b"_qs));
}

// The steps build on each other: each click leaves the selection that the next one starts from.
TEST_F(CardSessionTest, AClickOpensOnlyTheRowThatWasTheOnlySelectedRowWhenPressed)
{
    InboxTodo(u"a"_qs, u"a1"_qs);
    InboxTodo(u"b"_qs, u"a2"_qs);
    Start();

    // a click on an unselected row selects it; nothing opens
    QTest::mouseClick(ContainerOf(u"a"_qs), Qt::LeftButton, Qt::NoModifier, RowPoint(u"a"_qs));
    EXPECT_EQ(view->SelectedTodos(), QList<TodoItem*>{Item(u"a"_qs)});
    EXPECT_EQ(view->ExpandedTodo(), nullptr);

    // with a modifier held, a click on the selected row does not open it
    QTest::mouseClick(ContainerOf(u"a"_qs), Qt::LeftButton, Qt::ShiftModifier, RowPoint(u"a"_qs));
    EXPECT_EQ(view->ExpandedTodo(), nullptr);

    // in a larger selection a click selects the row alone and opens nothing
    view->SelectOnly(QList<QObject*>{Item(u"a"_qs), Item(u"b"_qs)});
    QTest::mouseClick(ContainerOf(u"a"_qs), Qt::LeftButton, Qt::NoModifier, RowPoint(u"a"_qs));
    EXPECT_EQ(view->SelectedTodos(), QList<TodoItem*>{Item(u"a"_qs)});
    EXPECT_EQ(view->ExpandedTodo(), nullptr);

    // a click on the only selected row opens its card
    QTest::mouseClick(ContainerOf(u"a"_qs), Qt::LeftButton, Qt::NoModifier, RowPoint(u"a"_qs));
    EXPECT_EQ(view->ExpandedTodo(), Item(u"a"_qs));
    ASSERT_TRUE(WaitUntil([&] { return Phase() == CardPhase::Open; }));

    // a click inside the card leaves it open
    Controls::TodoCard* card = CardOf(u"a"_qs);
    // Four pixels in from the bottom right corner, which is inside the card.
    QTest::mouseClick(card, Qt::LeftButton, Qt::NoModifier, QPoint(card->width() - 4, card->height() - 4));
    EXPECT_EQ(view->ExpandedTodo(), Item(u"a"_qs));
}

TEST_F(CardSessionTest, AClickOnTheListOutsideTheOpenCardClosesIt)
{
    InboxTodo(u"a"_qs, u"a1"_qs);
    InboxTodo(u"b"_qs, u"a2"_qs);
    Start();

    // a click on another row closes the card and selects that row
    OpenByKeyboard(u"a"_qs);
    QTest::mouseClick(ContainerOf(u"b"_qs), Qt::LeftButton, Qt::NoModifier, RowPoint(u"b"_qs));
    EXPECT_EQ(view->ExpandedTodo(), nullptr);
    EXPECT_EQ(Phase(), CardPhase::Closed);
    EXPECT_EQ(view->SelectedTodos(), QList<TodoItem*>{Item(u"b"_qs)});

    // a tap on the open row outside its card closes it as a pointer close: at once, no focus wait
    OpenByKeyboard(u"a"_qs);
    RowContainer* container = ContainerOf(u"a"_qs);
    // Press and tap are called directly with the row container as their source, in the order a
    // real click would bring them, so the test need not find a pixel that is in the row but
    // outside its card.
    view->Actions().OnPointerPressed(Item(u"a"_qs), container, Qt::NoModifier);
    view->Actions().OnTapped(Item(u"a"_qs), container);
    EXPECT_EQ(view->ExpandedTodo(), nullptr);
    // The reason reads Keyboard because reaching Closed resets it. What marks this as a pointer
    // close is that Closed, with no layout pending, is there without a wait.
    EXPECT_EQ(view->CardSession().DiagnosticState(),
              u"card phase=Closed closeReason=Keyboard expanded=none isNew=False layoutPending=False "
              u"rowLayoutPending=False"_qs);
}

// ---- the stored card host ----

TEST_F(CardSessionTest, TheStoredHostWritesTitleNotesAndChecklistThroughTheRowCommands)
{
    InboxTodo(u"a"_qs, u"a1"_qs);
    Start();
    TodoItem* a = Item(u"a"_qs);
    ITodoCardHost* host = view->Actions().StoredCardHost();
    ASSERT_NE(host, nullptr);

    host->SetTitle(a, u"Title"_qs);
    host->SetNotes(a, u"Some notes"_qs);
    const QString first = host->AddChecklistItem(a, u"one"_qs, std::nullopt);
    // Passing the first item's id places the new one after it, which the order of the list read
    // back confirms.
    const QString second = host->AddChecklistItem(a, u"two"_qs, first);
    Flush();
    EXPECT_EQ(q.store->TodoById(u"a"_qs)->Title, u"Title"_qs);
    EXPECT_EQ(host->Notes(a), u"Some notes"_qs);
    auto list = host->Checklist(a);
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].Id, first);
    EXPECT_EQ(list[0].Title, u"one"_qs);
    EXPECT_EQ(list[1].Id, second);

    host->RenameChecklistItem(a, first, u"uno"_qs);
    host->CheckChecklistItem(a, second, true);
    Flush();
    list = host->Checklist(a);
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].Title, u"uno"_qs);
    EXPECT_TRUE(list[1].Checked);

    host->DeleteChecklistItem(a, first);
    Flush();
    list = host->Checklist(a);
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].Id, second);
}

TEST_F(CardSessionTest, TheStoredHostPastesChecklistLinesAsOneReplayableStep)
{
    InboxTodo(u"a"_qs, u"a1"_qs);
    Start();
    TodoItem* a = Item(u"a"_qs);
    ITodoCardHost* host = view->Actions().StoredCardHost();
    // There is no token until something has been pasted.
    EXPECT_EQ(host->CurrentPasteToken(), nullptr);

    // Each pair is a line's title and its checked state. The call returns the id of the first line
    // it creates.
    const QString firstId = host->PasteChecklist(a, std::nullopt, std::nullopt, {{u"x"_qs, false}, {u"y"_qs, true}});
    Flush();
    auto list = host->Checklist(a);
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].Id, firstId);
    EXPECT_EQ(list[0].Title, u"x"_qs);
    EXPECT_EQ(list[1].Title, u"y"_qs);
    EXPECT_TRUE(list[1].Checked);

    const ChecklistPasteToken token = host->CurrentPasteToken();
    ASSERT_NE(token, nullptr);
    EXPECT_TRUE(host->CanReplayChecklistPaste(token, false));
    // Replaying with false takes the paste back: both lines go in one step and the checklist is
    // empty again.
    EXPECT_TRUE(host->ReplayChecklistPaste(token, false));
    Flush();
    EXPECT_TRUE(host->Checklist(a).isEmpty());
}

TEST_F(CardSessionTest, TheStoredHostAnswersThePickersPopupAndClearsWhenDeadlineAndPerson)
{
    q.Put(u"contact"_qs, u"c"_qs, u"title"_qs, QueryStore::Text(u"Carol"_qs));
    InboxTodo(u"a"_qs, u"a1"_qs);
    q.Field(u"a"_qs, u"contact_id"_qs, QueryStore::Text(u"c"_qs));
    q.Field(u"a"_qs, u"deadline"_qs, QueryStore::Text(u"2026-03-09"_qs));
    Start();
    TodoItem* a = Item(u"a"_qs);
    ASSERT_NE(a, nullptr);
    // Both values must be present at the start, or the checks after clearing would pass without
    // proving anything.
    ASSERT_TRUE(a->PersonName().has_value());
    ASSERT_TRUE(a->Deadline().has_value());
    ITodoCardHost* host = view->Actions().StoredCardHost();

    // the card follows the picker's popup: it relabels its button until the popup closes
    for (const CardProperty property : {CardProperty::When, CardProperty::Deadline, CardProperty::Person}) {
        Controls::PopupHost* popup = host->OpenProperty(a, property, view);
        ASSERT_NE(popup, nullptr) << static_cast<int>(property);
        EXPECT_EQ(popup, view->Actions().Windows().OpenPopup()) << static_cast<int>(property);
        // Closed before the next round, so each property's popup is compared with OpenPopup on its
        // own.
        popup->close();
        QCoreApplication::processEvents();
    }

    host->ClearProperty(a, CardProperty::Person);
    host->ClearProperty(a, CardProperty::Deadline);
    Flush();
    // The item is looked up inside the wait because a refresh may change what the list holds. The
    // store is then read separately, which covers the saved row as well as the view.
    EXPECT_TRUE(WaitUntil([&] { return Item(u"a"_qs) && !Item(u"a"_qs)->PersonName(); }));
    const auto row = q.store->TodoById(u"a"_qs);
    ASSERT_TRUE(row.has_value());
    EXPECT_FALSE(row->ContactId.has_value());
    EXPECT_FALSE(row->Deadline.has_value());
}

TEST_F(CardSessionTest, TheStoredHostRefusesAMissingItem)
{
    InboxTodo(u"a"_qs, u"a1"_qs);
    Start();
    ITodoCardHost* host = view->Actions().StoredCardHost();
    // EXPECT_THROW checks only the type, so the parameter name needs a catch block. If nothing is
    // thrown, FAIL records the failure and leaves the test.
    try {
        (void)host->Notes(nullptr);
        FAIL() << "no error";
    } catch (const Quillmere::Foundation::ArgumentNullException& error) {
        EXPECT_EQ(error.ParamName(), u"item"_qs);
    }
    EXPECT_THROW((void)host->Checklist(nullptr), Quillmere::Foundation::ArgumentNullException);
    EXPECT_THROW(host->ClearProperty(nullptr, CardProperty::When), Quillmere::Foundation::ArgumentNullException);
}
