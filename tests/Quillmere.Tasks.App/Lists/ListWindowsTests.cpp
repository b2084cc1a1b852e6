/*
 * Opens the When, deadline, tag, move and repeat windows for a list's rows, and the button that
 * hovers beside a row, over a live view and store. A test seeds through q before Start, because a
 * writer owns the store from then on, then opens a window through Windows() and reaches the picker
 * inside the popup. It answers by emitting the picker's signal or finishing the dialog's future,
 * settles, and compares the store and the number of undo steps. Popups close within the call that
 * answers them, while the repeat dialog ends asynchronously, so tests wait on RepeatDialogOpen.
 * Hover tests feed pointer positions in window coordinates.
 */
#include "Quillmere.Tasks.App/Controls/ContentDialogService.h"
#include "Quillmere.Tasks.App/Controls/DeadlinePicker.h"
#include "Quillmere.Tasks.App/Controls/FilterList.h"
#include "Quillmere.Tasks.App/Controls/InfoBar.h"
#include "Quillmere.Tasks.App/Controls/PopupHost.h"
#include "Quillmere.Tasks.App/Controls/WhenPicker.h"
#include "Quillmere.Tasks.App/Logging/AppLog.h"
#include "Quillmere.Tasks.App/Logging/FileLoggerProvider.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.App/Lists/ListWindows.h"
#include "Quillmere.Tasks.App/Lists/RowWhenOverlay.h"
#include "Quillmere.Tasks.App/Lists/TagPicker.h"
#include "Quillmere.Tasks.App/Lists/TodoRow.h"
#include "Quillmere.Tasks.App/Cards/TodoCard.h"
#include "Quillmere.Tasks.App/Lists/TemporaryLists.h"
#include "Quillmere.Tasks.App/Lists/TrashList.h"
#include "Quillmere.Tasks.Sync.Client/Commands/RepeatRuleCodec.h"

#include "tests/Quillmere.Tasks.App/Lists/ListKeysTestSupport.h"

#include <QCalendarWidget>
#include <QLineEdit>
#include <QPromise>
#include <QTemporaryDir>
#include <QToolButton>
#include <QWindow>

#include <cstdlib>
#include <stdexcept>

using namespace Quillmere::Tasks::App;
using namespace Quillmere::Tasks::App::Views;
using Quillmere::Foundation::Date;
using Quillmere::Tasks::Core::WhenValue;
using Quillmere::Testing::ScriptedDialogs;
using Quillmere::Testing::WaitUntil;
using Result = Quillmere::Tasks::App::Controls::ContentDialogResult;

namespace {

// Adds a tag list over dated rows to the shared window fixture. The view is bound to a plain
// pointer into tagged, so the list has to outlive the binding; TearDown sees to that order.
class ListWindowsTest : public Quillmere::Testing::ListViewWindow {
protected:
    ListWindows& Windows() const { return view->Actions().Windows(); }
    // The id has to be seeded: the to-do is dereferenced without a check. The text is a date or
    // the word "someday", and is empty for a to-do without either.
    std::optional<QString> When(const QString& id) const { return q.store->TodoById(id)->WhenDate; }
    // Null both when no popup is open and when the open one holds another kind of picker, so one
    // ASSERT_NE in a test covers the two cases.
    template <typename Picker> Picker* OpenPicker() const
    {
        Controls::PopupHost* popup = Windows().OpenPopup();
        return popup ? qobject_cast<Picker*>(popup->Content()) : nullptr;
    }
    // Gives the three rows different values (3 May, 10 May, someday), so a test can tell which row
    // a picker read and whether undo gave each row its own value back. The shared tag puts them in
    // one list whatever their dates. Call it before Start.
    void SeedDated()
    {
        InboxTodo(u"a"_qs, u"a1"_qs);
        InboxTodo(u"b"_qs, u"a2"_qs);
        InboxTodo(u"c"_qs, u"a3"_qs);
        q.Field(u"a"_qs, u"when_date"_qs, q.Text(u"2024-05-03"_qs));
        q.Field(u"b"_qs, u"when_date"_qs, q.Text(u"2024-05-10"_qs));
        q.Field(u"c"_qs, u"when_date"_qs, q.Text(u"someday"_qs));
        q.Put(u"tag"_qs, u"t"_qs, u"title"_qs, q.Text(u"Trip"_qs));
        q.Put(u"tag"_qs, u"t"_qs, u"rank"_qs, q.Text(u"B"_qs));
        // The field holds a JSON array of tag ids, here the id "t" and not the title "Trip", so it
        // is passed as raw JSON rather than through q.Text.
        for (const QString& id : {u"a"_qs, u"b"_qs, u"c"_qs})
            q.Field(id, u"tags"_qs, u"[\"t\"]"_qs);
    }
    // Shows the dated rows: every to-do carrying the tag.
    void BindTagged()
    {
        tagged = std::make_unique<TagList>(q.store, u"t"_qs);
        view->Bind(tagged.get(), u"list:tag"_qs);
        view->ListControl()->LayoutNow();
    }
    // Unbinds while tagged still exists. Members of this class are destroyed before those of the
    // base fixture, so a view left bound could otherwise outlive its list. The view is null in a
    // test that ended before Start.
    void TearDown() override
    {
        if (view)
            view->Unbind();
        ListViewWindow::TearDown();
    }
    std::unique_ptr<TagList> tagged;
};

// A dialog whose answer the test gives later.
class HeldDialogs final : public Controls::IContentDialogService {
public:
    // Records the request and returns a future that stays unfinished until Answer, so a test can
    // act while the dialog counts as open. The size of Asked is the number of dialogs requested.
    QFuture<Result> ShowAsync(QWidget*, const Controls::ContentDialogRequest& request) override
    {
        Asked.append(request);
        // A promise finishes once, so a new request needs a new one. This drops the previous
        // promise, which should have been answered by then.
        Promise = std::make_shared<QPromise<Result>>();
        Promise->start();
        return Promise->future();
    }
    // Answers the latest request; ShowAsync must have run first, and one request takes one answer.
    // The result goes in before finish, since a finished promise accepts no more results.
    void Answer(Result result)
    {
        Promise->addResult(result);
        Promise->finish();
    }
    QList<Controls::ContentDialogRequest> Asked;
    std::shared_ptr<QPromise<Result>> Promise;
};

// ShowAsync itself returns normally and the error travels in the future, so this exercises the
// handling of a dialog that fails after it was started.
class FailingDialogs final : public Controls::IContentDialogService {
public:
    QFuture<Result> ShowAsync(QWidget*, const Controls::ContentDialogRequest&) override
    {
        return Quillmere::Foundation::Async::FromException<Result>(
            std::make_exception_ptr(std::runtime_error("dialog failed")));
    }
};

} // namespace

// The seeded values differ from row to row, which lets the test tell a picker filled from the
// first row from one filled from another, and one shared undo step from three.
TEST_F(ListWindowsTest, TheWhenPickerShowsTheFirstRowAndSetsEveryRowInOneUndoStep)
{
    SeedDated();
    Start();
    BindTagged();
    ASSERT_EQ(Shown().size(), 3);
    const qsizetype before = Steps();

    // The order of the ids matters: "a" comes first, so the calendar has to open on its 3 May and
    // not on the 10 May of "b".
    ASSERT_TRUE(Windows().When(Items({u"a"_qs, u"b"_qs, u"c"_qs}), nullptr));
    auto* picker = OpenPicker<Controls::WhenPicker>();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(Windows().OpenPopup()->objectName(), u"ListWindows.WhenPicker"_qs);
    EXPECT_TRUE(picker->ShowsSelection());
    EXPECT_EQ(picker->Calendar()->selectedDate(), QDate(2024, 5, 3));

    // Emitting the signal stands for the user's choice. The popup is expected to be gone at once,
    // before the write has settled.
    Q_EMIT picker->Chosen(Controls::WhenChoice{WhenValue::OnDate(Date::FromYmd(2024, 5, 2)), std::nullopt});
    EXPECT_EQ(Windows().OpenPopup(), nullptr);
    Settle();
    EXPECT_EQ(Steps(), before + 1);
    for (const QString& id : {u"a"_qs, u"b"_qs, u"c"_qs})
        EXPECT_EQ(When(id), u"2024-05-02"_qs) << id.toStdString();

    // A single Undo has to restore three different values, including the "someday" of "c", which
    // is no calendar date.
    ASSERT_TRUE(view->Actions().Undo());
    Settle();
    EXPECT_EQ(When(u"a"_qs), u"2024-05-03"_qs);
    EXPECT_EQ(When(u"b"_qs), u"2024-05-10"_qs);
    EXPECT_EQ(When(u"c"_qs), u"someday"_qs);
}

// Here "b" is passed first and is the row with a deadline, so the calendar opens on 1 June; "a"
// has none and must still have none after the dismissal.
TEST_F(ListWindowsTest, APickerClosedWithoutAChoiceWritesNothing)
{
    SeedDated();
    q.Field(u"b"_qs, u"deadline"_qs, q.Text(u"2024-06-01"_qs));
    Start();
    BindTagged();
    const qsizetype before = Steps();
    ASSERT_TRUE(Windows().Deadline(Items({u"b"_qs, u"a"_qs}), nullptr));
    auto* picker = OpenPicker<Controls::DeadlinePicker>();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(Windows().OpenPopup()->objectName(), u"ListWindows.DeadlinePicker"_qs);
    EXPECT_EQ(picker->Calendar()->selectedDate(), QDate(2024, 6, 1));
    Q_EMIT picker->Dismissed();
    EXPECT_EQ(Windows().OpenPopup(), nullptr);
    Settle();
    EXPECT_EQ(Steps(), before);
    EXPECT_EQ(q.store->TodoById(u"a"_qs)->Deadline, std::nullopt);

    // With no rows there is nothing to set: the command reports false and opens no popup.
    EXPECT_FALSE(Windows().When({}, nullptr));
    EXPECT_EQ(Windows().OpenPopup(), nullptr);
}

// Starts the log on a temporary folder once the view is up, then opens and closes the four pickers
// in turn and looks for their lines in the focus history.
TEST_F(ListWindowsTest, EachPickerPopupIsJournaledUnderItsOwnName)
{
    SeedDated();
    Start();
    BindTagged();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const auto provider = Logging::AppLog::Start(folder.path());
    ASSERT_NE(provider, nullptr);

    const QList<TodoItem*> rows = Items({u"a"_qs, u"b"_qs});
    // The openers differ in their arguments, so they are wrapped to share one signature; the
    // result tells whether a popup opened. The first item is the last part of the popup's object
    // name.
    const QList<std::pair<QString, std::function<bool()>>> openers{
        {u"WhenPicker"_qs, [&] { return Windows().When(rows, nullptr); }},
        {u"DeadlinePicker"_qs, [&] { return Windows().Deadline(rows, nullptr); }},
        {u"TagPicker"_qs, [&] { return Windows().Tags(rows, nullptr); }},
        {u"MovePicker"_qs, [&] { return Windows().Move(rows, Container(u"b"_qs), std::nullopt); }},
    };
    for (const auto& [type, open] : openers) {
        SCOPED_TRACE(type.toStdString());
        ASSERT_TRUE(open());
        Controls::PopupHost* popup = Windows().OpenPopup();
        ASSERT_NE(popup, nullptr);
        // Closed before the history is read, so both lines are there, and before the next opener
        // runs.
        popup->close();
        const QString name = u"ListWindows."_qs + type;
        const QStringList lines = provider->FocusHistory();
        // The history keeps the lines of earlier passes, so the popup's full name is part of the
        // searched text. A count of exactly 1 catches a line written twice as well as a missing
        // one.
        EXPECT_EQ(lines.filter(u"Popup "_qs + name + u" opened: PopupHost"_qs).size(), 1);
        EXPECT_EQ(lines.filter(u"Popup "_qs + name + u" closed: PopupHost"_qs).size(), 1);
    }
    // Detaches the log while the temporary folder still exists; the folder is removed as the test
    // returns.
    Logging::AppLog::ResetForTesting();
}

// The scripted answers are used in order: Primary accepts the first dialog and Secondary presses
// the removal button of the second. The language is held to English because the title is compared
// with literal text.
TEST_F(ListWindowsTest, TheRepeatDialogOffersRemovalOnlyWhenARowRepeats)
{
    const Quillmere::Testing::LanguageScope english;
    InboxTodo(u"a"_qs, u"a1"_qs);
    InboxTodo(u"b"_qs, u"a2"_qs);
    dialogs = std::make_shared<ScriptedDialogs>(QList<Result>{Result::Primary, Result::Secondary});
    Start();

    // No row repeats: OK gives both rows the edited rule (a weekly rule by default).
    ASSERT_TRUE(Windows().Repeat(Items({u"a"_qs, u"b"_qs}), nullptr));
    ASSERT_TRUE(WaitUntil([&] { return !Windows().RepeatDialogOpen(); }));
    ASSERT_EQ(dialogs->Asked.size(), 1);
    // A reference into the list of requests, good until the next Repeat adds another and may move
    // the elements.
    const Controls::ContentDialogRequest& plain = dialogs->Asked.first();
    EXPECT_EQ(plain.Title, u"Repeat to-do"_qs);
    EXPECT_EQ(plain.PrimaryButtonText, Strings::Get(u"Dialog_OK"_qs));
    EXPECT_EQ(plain.CloseButtonText, Strings::Get(u"Dialog_Cancel"_qs));
    EXPECT_EQ(plain.SecondaryButtonText, std::nullopt);
    Settle();
    for (const QString& id : {u"a"_qs, u"b"_qs}) {
        // The rule is kept on a separate to-do whose id is the row's id with "#0" added: for "a"
        // it is looked up on "a#0".
        const auto templ = q.store->TodoById(id + u"#0"_qs);
        ASSERT_TRUE(templ.has_value()) << id.toStdString();
        EXPECT_TRUE(templ->RepeatRule.has_value()) << id.toStdString();
    }
    // A settled store does not yet mean an updated row. The second dialog is to find a repeating
    // row, so the row in the view must carry its series id first.
    ASSERT_TRUE(WaitUntil([&] { return Item(u"a"_qs) && Item(u"a"_qs)->SeriesId().has_value(); }));

    // A repeating row: the secondary button removes the repeat from every row.
    ASSERT_TRUE(Windows().Repeat(Items({u"a"_qs, u"b"_qs}), nullptr));
    ASSERT_TRUE(WaitUntil([&] { return !Windows().RepeatDialogOpen(); }));
    ASSERT_EQ(dialogs->Asked.size(), 2);
    EXPECT_EQ(dialogs->Asked.at(1).SecondaryButtonText, Strings::Get(u"Tags_DeleteConfirm"_qs));
    Settle();
    // Removal is expected to clear the rule and leave the "#0" to-do in the store, which is why it
    // is read here without a check for its presence.
    for (const QString& id : {u"a"_qs, u"b"_qs})
        EXPECT_FALSE(q.store->TodoById(id + u"#0"_qs)->RepeatRule.has_value()) << id.toStdString();
}

// Goes through the three ways the dialog's open flag matters: it blocks a second command, a cancel
// releases it, and so does a failure.
TEST_F(ListWindowsTest, ASecondRepeatCommandWhileTheDialogShowsDoesNothing)
{
    InboxTodo(u"a"_qs, u"a1"_qs);
    auto held = std::make_shared<HeldDialogs>();
    Start();
    // Replaces the dialogs after Start, so the open dialog stays under the test's control.
    view->Actions().SetDialogs(held);
    const qsizetype before = Steps();

    ASSERT_TRUE(Windows().Repeat(Items({u"a"_qs}), nullptr));
    EXPECT_TRUE(Windows().RepeatDialogOpen());
    // The flag is set before the first Repeat returns, so a second call is refused at once and no
    // further request reaches the dialogs.
    EXPECT_FALSE(Windows().Repeat(Items({u"a"_qs}), nullptr));
    EXPECT_EQ(held->Asked.size(), 1);

    // Cancel writes nothing and lets the dialog open again.
    held->Answer(Result::None);
    ASSERT_TRUE(WaitUntil([&] { return !Windows().RepeatDialogOpen(); }));
    Settle();
    EXPECT_EQ(Steps(), before);
    EXPECT_FALSE(q.store->TodoById(u"a#0"_qs).has_value());
    EXPECT_TRUE(Windows().Repeat(Items({u"a"_qs}), nullptr));
    // Ends the reopened dialog, which has a promise of its own. While it was open, the Repeat
    // below would be refused like the second one above.
    held->Answer(Result::None);
    ASSERT_TRUE(WaitUntil([&] { return !Windows().RepeatDialogOpen(); }));

    // A failing dialog is shown in the failure bar and frees the flag.
    view->Actions().SetDialogs(std::make_shared<FailingDialogs>());
    // Still true: the dialog was started, and its failure arrives later through the future.
    ASSERT_TRUE(Windows().Repeat(Items({u"a"_qs}), nullptr));
    ASSERT_TRUE(WaitUntil([&] { return view->FailureBar()->IsOpen(); }));
    EXPECT_FALSE(Windows().RepeatDialogOpen());
}

TEST_F(ListWindowsTest, TheHoverButtonFollowsTheRowsOfACompletingList)
{
    InboxTodo(u"a"_qs, u"a1"_qs);
    InboxTodo(u"b"_qs, u"a2"_qs);
    // A trashed to-do for the last part of the test, seeded now because the writer takes over at
    // Start.
    q.Todo(u"x"_qs, u"Old"_qs, u"b1"_qs);
    q.Flag(u"todo"_qs, u"x"_qs, u"trashed"_qs);
    Start();
    RowWhenOverlay* overlay = Windows().Overlay();
    ASSERT_NE(overlay, nullptr);
    QToolButton* button = overlay->Button();
    // Measures the row in window coordinates, the ones OnPointer takes. Call it again after a
    // layout change, as expanding or rebinding moves the rows.
    const auto rowRect = [&](const QString& id) {
        RowContainer* container = Container(id);
        return QRect(container->mapTo(window.get(), QPoint(0, 0)), container->size());
    };

    // Over a row: the button stands left of it, named after its to-do.
    const QRect a = rowRect(u"a"_qs);
    overlay->OnPointer(QPoint(a.left() + 100, a.center().y()));
    ASSERT_TRUE(button->isVisible());
    EXPECT_EQ(button->objectName(), u"RowWhen_a"_qs);
    // QRect::right() is the last pixel inside, hence the 1. With a Gap of 4 and a row starting at
    // 60, the button's right() is 55, and 55 + 1 + 4 = 60.
    EXPECT_EQ(button->geometry().right() + 1 + RowWhenOverlay::Gap, a.left());

    // From the row onto the button it stays; away from both it hides.
    overlay->OnPointer(button->geometry().center());
    EXPECT_TRUE(button->isVisible());
    EXPECT_EQ(overlay->Row(), Container(u"a"_qs));
    // The button's left edge is the row's left less Gap and the button's width, so this point lies
    // 6 pixels further left, off both the button and the row.
    overlay->OnPointer(QPoint(a.left() - button->width() - RowWhenOverlay::Gap - 6, a.center().y()));
    EXPECT_FALSE(button->isVisible());

    // The same through the window's own pointer movements.
    const QRect b = rowRect(u"b"_qs);
    QTest::mouseMove(window.get(), QPoint(b.left() + 120, b.center().y()));
    ASSERT_TRUE(WaitUntil([&] { return button->isVisible(); }));
    EXPECT_EQ(button->objectName(), u"RowWhen_b"_qs);

    // A click selects that row alone and opens its When picker at the button.
    view->SelectOnly(Item(u"a"_qs));
    button->click();
    EXPECT_EQ(Selected(), QStringList{u"b"_qs});
    ASSERT_NE(Windows().OpenPopup(), nullptr);
    EXPECT_EQ(Windows().OpenPopup()->objectName(), u"ListWindows.WhenPicker"_qs);
    EXPECT_EQ(Windows().OpenPopup()->Anchor(), button);
    Windows().OpenPopup()->close();

    // Not beside a row whose card is open.
    ASSERT_TRUE(view->ExpandSelection());
    ASSERT_TRUE(WaitUntil([&] { return Item(u"b"_qs)->IsExpanded(); }));
    view->ListControl()->LayoutNow();
    overlay->OnPointer(QPoint(rowRect(u"b"_qs).left() + 100, rowRect(u"b"_qs).top() + 8));
    EXPECT_FALSE(button->isVisible());
    view->Collapse(Item(u"b"_qs));
    ASSERT_TRUE(WaitUntil([&] { return view->ExpandedTodo() == nullptr; }));

    // Nor in a list whose check box does not complete.
    TrashList trash(q.store, writer);
    view->Bind(&trash, u"list:trash"_qs);
    view->ListControl()->LayoutNow();
    ASSERT_EQ(Shown(), QStringList{u"x"_qs});
    const QRect x = rowRect(u"x"_qs);
    overlay->OnPointer(QPoint(x.left() + 100, x.center().y()));
    EXPECT_FALSE(button->isVisible());
    // The trash list is a local of this test and is gone before TearDown runs, so the view has to
    // let go of it here.
    view->Unbind();
}

// The tag popup of an open card stands below the card, and stays below it as the card grows: the first
// tag adds the card's tag line, and the popup moves down with the card's bottom instead of covering it.
TEST_F(ListWindowsTest, TheTagPopupStaysBelowItsCardAsTheCardGrows)
{
    InboxTodo(u"a"_qs, u"a1"_qs);
    InboxTodo(u"b"_qs, u"a2"_qs);
    Start();
    view->SelectOnly(Item(u"a"_qs));
    ASSERT_TRUE(view->ExpandSelection());
    ASSERT_TRUE(WaitUntil([&] { return Item(u"a"_qs)->IsExpanded(); }));
    RowContainer* card = Container(u"a"_qs);
    ASSERT_NE(card, nullptr);
    // Measured anew on each call, so it follows the card as it grows. Screen coordinates match the
    // geometry of the popup, which is a window of its own.
    const auto cardRect = [card] { return QRect(card->mapToGlobal(QPoint(0, 0)), card->size()); };
    // An expanded item does not mean a finished card: this waits until the card is visible and its
    // container has the height the card asks for at this width.
    ASSERT_TRUE(WaitUntil([card] {
        const Controls::TodoRow* row = card->TodoRowControl();
        return row && row->ShowsCard() && row->Card() && row->Card()->isVisible() &&
               card->height() == card->heightForWidth(card->width());
    }));
    // Lets layout work that was queued by earlier events run too, so the height taken next is a
    // settled one.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    // The height of the open card while it has no tag line; the growth below is measured against
    // it.
    const int closedHeight = card->height();

    ASSERT_TRUE(Windows().Tags({Item(u"a"_qs)}, nullptr));
    Controls::PopupHost* popup = Windows().OpenPopup();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->Anchor(), card);
    // Right under the card's bottom left corner; the offscreen platform frames a popup once it shows,
    // which shifts its client area by up to the frame's width.
    const auto underCard = [&] {
        const int slack = popup->windowHandle() ? popup->windowHandle()->frameMargins().top() : 0;
        // QRect::bottom() is the last row inside: a card at 100 that is 80 high has bottom 179,
        // and the popup belongs at 180. The slack does not permit overlap, as the intersection
        // check would still reject a popup at 178.
        const QPoint wanted = cardRect().bottomLeft() + QPoint(0, 1);
        const QPoint got = popup->geometry().topLeft();
        return std::abs(got.x() - wanted.x()) <= slack && std::abs(got.y() - wanted.y()) <= slack &&
               !popup->geometry().intersects(cardRect());
    };
    EXPECT_TRUE(underCard());

    auto* picker = OpenPicker<Controls::TagPicker>();
    ASSERT_NE(picker, nullptr);
    QLineEdit* box = picker->Filter()->FilterBox();
    // No tag is seeded in this test, so entering "Errands" has to create the tag as well as put it
    // on the to-do.
    QTest::keyClicks(box, u"Errands"_qs);
    QTest::keyClick(box, Qt::Key_Return);
    Settle();
    ASSERT_TRUE(WaitUntil([&] { return card->height() > closedHeight; })) << card->height();
    // Waits again because the popup may move a little after the card has grown.
    EXPECT_TRUE(WaitUntil(underCard)) << "popup at " << popup->geometry().top() << ", card to " << cardRect().bottom();
    EXPECT_TRUE(popup->IsOpen());
    popup->close();
}

// The hover When button shows only while the pointer is over a row (or the button): not right of the
// list, not outside the window, and it goes when the pointer leaves.
TEST_F(ListWindowsTest, TheHoverButtonShowsOnlyWhileThePointerIsOverARow)
{
    InboxTodo(u"a"_qs, u"a1"_qs);
    InboxTodo(u"b"_qs, u"a2"_qs);
    Start();
    // Room right of the list that belongs to the window, not to the list.
    window->resize(680, 600);
    QCoreApplication::processEvents();
    QToolButton* button = Windows().Overlay()->Button();
    const QRect a(Container(u"a"_qs)->mapTo(window.get(), QPoint(0, 0)), Container(u"a"_qs)->size());
    const QRect list(view->mapTo(window.get(), QPoint(0, 0)), view->size());
    // Makes sure the points 30 and 2 pixels right of the list, used below, are still inside the
    // window; otherwise those steps would test leaving it.
    ASSERT_LT(list.right() + 40, window->width());
    const auto moveTo = [&](const QPoint& at) {
        QTest::mouseMove(window.get(), at);
        QCoreApplication::processEvents();
    };

    // Each step that hides the button follows one that shows it, so a button that stays put fails.
    // The steps at the row's right end and 2 pixels past the list test both sides of that edge.
    const struct Step {
        const char* Where;
        QPoint At;
        bool Shown;
    } steps[] = {
        {"over the row", QPoint(a.left() + 100, a.center().y()), true},
        {"right of the list, level with the row", QPoint(list.right() + 30, a.center().y()), false},
        {"over the row again", QPoint(a.center().x(), a.center().y()), true},
        {"over the row's right end", QPoint(a.right() - 4, a.center().y()), true},
        {"just right of the list", QPoint(list.right() + 2, a.center().y()), false},
        {"back over the row", QPoint(a.left() + 60, a.center().y()), true},
        {"below the rows", QPoint(a.left() + 60, list.bottom() - 20), false},
        {"over the row once more", QPoint(a.left() + 80, a.center().y()), true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.Where);
        moveTo(step.At);
        EXPECT_TRUE(WaitUntil([&] { return button->isVisible() == step.Shown; }));
        if (step.Shown) {
            EXPECT_EQ(button->objectName(), u"RowWhen_a"_qs);
        }
    }

    // The pointer leaves the window altogether.
    QCursor::setPos(window->mapToGlobal(QPoint(window->width() + 60, a.center().y())));
    QCoreApplication::processEvents();
    EXPECT_TRUE(WaitUntil([&] { return !button->isVisible(); }));

    // A popup takes the pointer while it is open: the pointer moves right of the list meanwhile, and
    // when the popup closes the button is gone, also after a card opened and closed in the list.
    moveTo(QPoint(a.left() + 100, a.center().y()));
    ASSERT_TRUE(WaitUntil([&] { return button->isVisible(); }));
    moveTo(button->geometry().center());
    button->click();
    Controls::PopupHost* popup = Windows().OpenPopup();
    ASSERT_NE(popup, nullptr);
    // The cursor moves while the popup is open, so the list may not hear of it; the button must
    // not rely on a later movement to go away.
    QCursor::setPos(window->mapToGlobal(QPoint(list.right() + 30, a.center().y())));
    QCoreApplication::processEvents();
    popup->close();
    // Opening and closing the card of "b" lays the rows out again with the pointer still off the
    // list, which must not bring the button back.
    view->SelectOnly(Item(u"b"_qs));
    ASSERT_TRUE(view->ExpandSelection());
    ASSERT_TRUE(WaitUntil([&] { return Item(u"b"_qs)->IsExpanded(); }));
    view->Collapse(Item(u"b"_qs));
    ASSERT_TRUE(WaitUntil([&] { return view->ExpandedTodo() == nullptr; }));
    view->ListControl()->LayoutNow();
    EXPECT_TRUE(WaitUntil([&] { return !button->isVisible(); }));
    // Keeps the event loop running a little longer and checks once more, to catch a button that
    // hides and is then shown again by a late event.
    QTest::qWait(50);
    EXPECT_FALSE(button->isVisible());
}
