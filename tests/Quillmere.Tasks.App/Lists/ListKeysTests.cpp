/*
 * Drives a list view's keyboard commands over a store seeded with three Inbox rows, a, b and c. A
 * test either presses a key with its modifiers, hands a command straight to the list's key
 * handler, or passes it a hand-made preview-phase input. Direct calls answer whether the key was
 * handled, which is separate from whether anything was written. Written results are read from the
 * store, selection and order from the view. After a key that writes, a test therefore settles
 * first, and where the next step depends on the rows it also waits for the view to catch up.
 */
#include "Quillmere.Tasks.App/Keyboard/KeyDecision.h"
#include "Quillmere.Tasks.App/Keyboard/KeyDispatcher.h"
#include "Quillmere.Tasks.App/Lists/AnytimeList.h"
#include "Quillmere.Tasks.App/Cards/CardSession.h"
#include "Quillmere.Tasks.App/Lists/ListKeys.h"
#include "Quillmere.Tasks.App/Lists/TrashList.h"

#include "tests/Quillmere.Tasks.App/Lists/ListKeysTestSupport.h"

#include <QKeyEvent>

using namespace Quillmere::Tasks::App;
using namespace Quillmere::Tasks::App::Views;
using Keyboard::KeyDecision;
using Keyboard::KeyPhase;
using Keyboard::KeyRecipient;
using Keyboard::ShortcutModifiers;
using C = Keyboard::ShortcutCommand;
using Quillmere::Testing::WaitUntil;

namespace {

class ListKeysTest : public Quillmere::Testing::ListViewWindow {
protected:
    ListKeys& Keys() const { return view->Actions().Keys(); }
    // This and the two readers below look at the store, not at the row shown, so they see a write
    // before the view refreshes. The to-do must exist, as the lookup's result is dereferenced
    // unchecked.
    std::optional<QString> When(const QString& id) const { return q.store->TodoById(id)->WhenDate; }
    bool Evening(const QString& id) const { return q.store->TodoById(id)->WhenEvening; }
    std::optional<QString> Rank(const QString& id) const { return q.store->TodoById(id)->Rank; }
    // A preview-phase key as the list surface sees it, sent from the widget.
    bool Preview(QWidget* source, std::int32_t key, ShortcutModifiers modifiers, const KeyDecision& decision)
    {
        // The Qt event names no key; the key number and the modifiers travel in the input beside
        // it. Both are locals, so the pointers hold only for the length of this call.
        QKeyEvent event(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier);
        Keyboard::KeyInput input;
        input.Event = &event;
        input.Focus = source;
        input.Window = window.get();
        input.Key = key;
        input.Modifiers = modifiers;
        input.Phase = KeyPhase::Preview;
        return Keys().OnPreviewKeyDown(input, decision);
    }
    void SeedThree()
    {
        // The ranks rise a1, a2, a3, so the rows stand as a, b, c; the reorder and select-all
        // tests count on that order.
        InboxTodo(u"a"_qs, u"a1"_qs);
        InboxTodo(u"b"_qs, u"a2"_qs);
        InboxTodo(u"c"_qs, u"a3"_qs);
    }
};

} // namespace

TEST_F(ListKeysTest, WhenAndDeadlineKeysWriteEverySelectedRowAsOneStep)
{
    SeedThree();
    // The two deadlines differ, so a shift that gave both rows one common date would be caught.
    q.Field(u"a"_qs, u"deadline"_qs, q.Text(u"2024-05-10"_qs));
    q.Field(u"b"_qs, u"deadline"_qs, q.Text(u"2024-05-20"_qs));
    Start();
    FocusRows({u"a"_qs, u"b"_qs});

    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::optional<QString> when;
        bool evening;
    };
    // Today is 2024-05-01 in the store's clock.
    const Case cases[] = {
        {"Ctrl+T today", Qt::Key_T, Qt::ControlModifier, u"2024-05-01"_qs, false},
        {"Ctrl+] a day later", Qt::Key_BracketRight, Qt::ControlModifier, u"2024-05-02"_qs, false},
        {"Ctrl+Shift+] a week later", Qt::Key_BracketRight, Qt::ControlModifier | Qt::ShiftModifier, u"2024-05-09"_qs,
         false},
        {"Ctrl+[ a day earlier", Qt::Key_BracketLeft, Qt::ControlModifier, u"2024-05-08"_qs, false},
        {"Ctrl+E this evening", Qt::Key_E, Qt::ControlModifier, u"2024-05-01"_qs, true},
        {"Ctrl+O someday", Qt::Key_O, Qt::ControlModifier, u"someday"_qs, false},
        {"Ctrl+R anytime", Qt::Key_R, Qt::ControlModifier, std::nullopt, false},
    };
    // The cases form a chain, each starting from the date the one before it left: today is 05-01,
    // a day later 05-02, a week later 05-09, a day earlier 05-08. Ctrl+E then returns to 05-01
    // with the evening flag set, and the last two cases must clear that flag again. Reordering or
    // dropping a case changes what the later ones expect.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype before = Steps();
        Press(c.key, c.modifiers);
        Settle();
        // The next key works from the rows as the refresh after this write shows them.
        ASSERT_TRUE(WaitUntil(
            [&] { return Item(u"a"_qs)->WhenDate() == When(u"a"_qs) && Item(u"b"_qs)->WhenDate() == When(u"b"_qs); }));
        // Two rows are written but the count grows by one, so a single undo would take back the
        // whole key press.
        EXPECT_EQ(Steps(), before + 1);
        for (const QString& id : {u"a"_qs, u"b"_qs}) {
            EXPECT_EQ(When(id), c.when) << id.toStdString();
            EXPECT_EQ(Evening(id), c.evening) << id.toStdString();
        }
        // c is not selected and must stay without a date through every case.
        EXPECT_EQ(When(u"c"_qs), std::nullopt);
    }

    // Ctrl+. and Ctrl+Shift+, shift each row's own deadline.
    Press(Qt::Key_Period, Qt::ControlModifier);
    Settle();
    // The week's shift below has to start from 05-11. Pressed while row a still showed 05-10, it
    // could end on 05-03 instead of 05-04.
    ASSERT_TRUE(WaitUntil([&] { return Item(u"a"_qs)->Deadline() == q.store->TodoById(u"a"_qs)->Deadline; }));
    EXPECT_EQ(q.store->TodoById(u"a"_qs)->Deadline, u"2024-05-11"_qs);
    EXPECT_EQ(q.store->TodoById(u"b"_qs)->Deadline, u"2024-05-21"_qs);
    Press(Qt::Key_Comma, Qt::ControlModifier | Qt::ShiftModifier);
    Settle();
    EXPECT_EQ(q.store->TodoById(u"a"_qs)->Deadline, u"2024-05-04"_qs);
    EXPECT_EQ(q.store->TodoById(u"b"_qs)->Deadline, u"2024-05-14"_qs);
}

TEST_F(ListKeysTest, CompleteUndoRedoAndTrashFromTheKeyboard)
{
    SeedThree();
    Start();
    FocusRows({u"a"_qs});

    Press(Qt::Key_T, Qt::ControlModifier);
    Settle();
    ASSERT_EQ(When(u"a"_qs), u"2024-05-01"_qs);
    Press(Qt::Key_Z, Qt::ControlModifier);
    Settle();
    EXPECT_EQ(When(u"a"_qs), std::nullopt);
    // Undo refreshes the list. The test waits until a is selected again and then focuses its row,
    // so that Ctrl+Y comes from the same row as the first key.
    ASSERT_TRUE(WaitUntil([&] { return Selected() == QStringList{u"a"_qs}; }));
    Container(u"a"_qs)->setFocus();
    Press(Qt::Key_Y, Qt::ControlModifier);
    Settle();
    EXPECT_EQ(When(u"a"_qs), u"2024-05-01"_qs);

    Container(u"a"_qs)->setFocus();
    Press(Qt::Key_K, Qt::ControlModifier);
    Settle();
    EXPECT_EQ(q.store->TodoById(u"a"_qs)->Status, u"completed"_qs);

    FocusRows({u"b"_qs});
    Press(Qt::Key_Delete);
    Settle();
    EXPECT_TRUE(q.store->TodoById(u"b"_qs)->Trashed);
    EXPECT_FALSE(Shown().contains(u"b"_qs));
    EXPECT_FALSE(q.store->TodoById(u"c"_qs)->Trashed);
}

TEST_F(ListKeysTest, NothingSelectedLeavesRowCommandsUnhandledButReorderIsHandledAndInert)
{
    SeedThree();
    Start();
    ASSERT_TRUE(Selected().isEmpty());
    const qsizetype before = Steps();

    // Each of these needs a selected row. With none they answer false, which leaves the key free
    // for another handler.
    EXPECT_FALSE(Keys().Execute(C::Today, 84));
    EXPECT_FALSE(Keys().Execute(C::WhenLaterDay, 221));
    EXPECT_FALSE(Keys().Execute(C::Complete, 75));
    EXPECT_FALSE(Keys().Execute(std::nullopt, 84));
    // The list never handles commands it does not own.
    EXPECT_FALSE(Keys().Execute(C::LogCompleted, 89));
    EXPECT_FALSE(Keys().Execute(C::PageDown, 34));
    // Reorder commands answer true even with no row to move, so the key goes no further; the step
    // count and a's rank below show that nothing was written.
    EXPECT_TRUE(Keys().Execute(C::ReorderUp, 38));
    EXPECT_TRUE(Keys().Execute(C::ReorderLast, 40));
    Settle();
    EXPECT_EQ(Steps(), before);
    EXPECT_EQ(Rank(u"a"_qs), u"a1"_qs);

    // Only a command in the Bubble phase runs there.
    FocusRows({u"a"_qs});
    // A row is selected by now, so a false answer can only come from the decision itself. The
    // first has the wrong phase, the second the wrong recipient, and the third has both right and
    // runs.
    EXPECT_FALSE(Keys().TryHandle(KeyDecision{KeyRecipient::Command, C::Today, KeyPhase::Preview}, 84));
    EXPECT_FALSE(Keys().TryHandle(KeyDecision{KeyRecipient::Region, C::Today, KeyPhase::Bubble}, 84));
    EXPECT_TRUE(Keys().TryHandle(KeyDecision{KeyRecipient::Command, C::Today, KeyPhase::Bubble}, 84));
}

TEST_F(ListKeysTest, CloseCardNeedsADraftAndEscapeLeavesAnOpenCardAlone)
{
    SeedThree();
    Start();
    // No card is open yet, so there is no draft to close and the command is left unhandled.
    EXPECT_FALSE(Keys().Execute(C::CloseCard, 27));

    FocusRows({u"a"_qs});
    ASSERT_TRUE(view->ExpandSelection());
    ASSERT_TRUE(WaitUntil([&] { return view->ExpandedTodo() == Item(u"a"_qs); }));
    const KeyDecision clear{KeyRecipient::Command, C::ClearSelection, KeyPhase::Preview};
    // While a's card is open the row does not take the key, and the selection must survive it.
    EXPECT_FALSE(Preview(Container(u"a"_qs), 27, ShortcutModifiers::None, clear));
    EXPECT_EQ(Selected(), QStringList{u"a"_qs});

    // With the card closed Escape on the row clears the selection.
    view->Collapse(Item(u"a"_qs));
    // The row counts as collapsed only once the view reports no expanded to-do; an earlier Escape
    // would still meet the open card.
    ASSERT_TRUE(WaitUntil([&] { return view->ExpandedTodo() == nullptr; }));
    FocusRows({u"a"_qs});
    Press(Qt::Key_Escape);
    EXPECT_TRUE(Selected().isEmpty());
    // With nothing selected there is nothing to clear.
    EXPECT_FALSE(Preview(view->ListControl(), 27, ShortcutModifiers::None, clear));
}

TEST_F(ListKeysTest, SelectAllAndUpOrDownOnTheBareSurfaceEnterTheRows)
{
    SeedThree();
    Start();
    ASSERT_TRUE(view->ListControl()->FocusSurface());
    ASSERT_TRUE(WaitUntil([&] { return QApplication::focusWidget() == view->ListControl(); }));

    // A modifier held leaves the key to the list control.
    const KeyDecision native{};
    // The default decision names no command, so only the list's own handling of the bare surface
    // is tried here. The same decision goes with Shift held, and no row may be entered.
    EXPECT_FALSE(Preview(view->ListControl(), 40, ShortcutModifiers::Shift, native));
    EXPECT_TRUE(Selected().isEmpty());

    Press(Qt::Key_Down);
    // Entering from the surface moves both focus and selection to the first row, not just one of
    // them.
    EXPECT_EQ(QApplication::focusWidget(), Container(u"a"_qs));
    EXPECT_EQ(Selected(), QStringList{u"a"_qs});

    Press(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(Selected(), (QStringList{u"a"_qs, u"b"_qs, u"c"_qs}));
}

TEST_F(ListKeysTest, ReorderMovesTheSelectionOnlyWhereTheListAllowsIt)
{
    SeedThree();
    q.Todo(u"x"_qs, u"Old"_qs, u"b1"_qs);
    q.Flag(u"todo"_qs, u"x"_qs, u"trashed"_qs);
    q.Todo(u"y"_qs, u"Older"_qs, u"b2"_qs);
    q.Flag(u"todo"_qs, u"y"_qs, u"trashed"_qs);
    Start();
    FocusRows({u"a"_qs});
    Press(Qt::Key_Down, Qt::ControlModifier);
    Settle();
    // Ctrl+Down swaps a with the row below it: a, b, c becomes b, a, c.
    ASSERT_TRUE(WaitUntil([&] { return Shown() == QStringList{u"b"_qs, u"a"_qs, u"c"_qs}; }));
    // The moved row stays selected after the refresh.
    EXPECT_TRUE(WaitUntil([&] { return Selected() == QStringList{u"a"_qs}; }));

    // The Trash does not allow trashing, so its rows keep their order.
    TrashList trash(q.store, writer);
    view->Bind(&trash, u"list:trash"_qs);
    ASSERT_EQ(Shown().size(), 2);
    view->SelectOnly(Item(u"y"_qs));
    const qsizetype before = Steps();
    // As with an empty selection, the command is handled but writes nothing: the step count and
    // both ranks stay as seeded.
    EXPECT_TRUE(Keys().Execute(C::ReorderUp, 38));
    EXPECT_TRUE(Keys().Execute(C::ReorderFirst, 38));
    Settle();
    EXPECT_EQ(Steps(), before);
    EXPECT_EQ(Rank(u"x"_qs), u"b1"_qs);
    EXPECT_EQ(Rank(u"y"_qs), u"b2"_qs);
    // The list is a local of this test while the view belongs to the fixture and outlives it, so
    // the view must let go of it first.
    view->Unbind();
}

TEST_F(ListKeysTest, TagShortcutsToggleTheSelectionsTagAndFilterOnlyWhereTheListFilters)
{
    SeedThree();
    q.Put(u"tag"_qs, u"errand"_qs, u"title"_qs, q.Text(u"Errand"_qs));
    q.Put(u"tag"_qs, u"errand"_qs, u"rank"_qs, q.Text(u"B"_qs));
    q.Put(u"tag"_qs, u"errand"_qs, u"shortcut"_qs, q.Text(u"w"_qs));
    q.Put(u"tag"_qs, u"seven"_qs, u"title"_qs, q.Text(u"Seven"_qs));
    q.Put(u"tag"_qs, u"seven"_qs, u"rank"_qs, q.Text(u"C"_qs));
    q.Put(u"tag"_qs, u"seven"_qs, u"shortcut"_qs, q.Text(u"7"_qs));
    // The Anytime list offers the tags its rows carry.
    q.Todo(u"d"_qs, u"Elsewhere"_qs, u"b1"_qs);
    // Unlike the other three, d is not seeded into the Inbox. It carries the tag seven, which
    // gives Anytime a tag to filter by.
    q.Field(u"d"_qs, u"tags"_qs, u"[\"seven\"]"_qs);
    Start();

    // Letters come lower case, digits as they are, other keys give nothing.
    EXPECT_EQ(ListKeys::TagCharacterOf(87), QChar(u'w'));
    EXPECT_EQ(ListKeys::TagCharacterOf(55), QChar(u'7'));
    EXPECT_EQ(ListKeys::TagCharacterOf(186), std::nullopt);

    FocusRows({u"a"_qs, u"b"_qs});
    Press(Qt::Key_W, Qt::ControlModifier);
    Settle();
    // Tags holds the text of a JSON array and may be absent, so the check looks for the id within
    // that text and reads a missing value as empty.
    EXPECT_TRUE(q.store->TodoById(u"a"_qs)->Tags.value_or(QString()).contains(u"errand"_qs));
    EXPECT_TRUE(q.store->TodoById(u"b"_qs)->Tags.value_or(QString()).contains(u"errand"_qs));
    EXPECT_FALSE(q.store->TodoById(u"c"_qs)->Tags.value_or(QString()).contains(u"errand"_qs));
    // A key without a tag is not handled.
    EXPECT_FALSE(Keys().Execute(C::ToggleTagShortcut, 81));

    // The Inbox has no tag filter.
    EXPECT_FALSE(Keys().Execute(C::FilterTagShortcut, 87));
    AnytimeList anytime(q.store);
    view->Bind(&anytime, u"list:anytime"_qs);
    // 55 gives the character 7, which is the shortcut of the tag seven, so that tag becomes the
    // filter. The other key matches no tag and is left unhandled.
    EXPECT_TRUE(Keys().Execute(C::FilterTagShortcut, 55));
    EXPECT_EQ(anytime.SelectedTagIds(), QSet<QString>{u"seven"_qs});
    EXPECT_FALSE(Keys().Execute(C::FilterTagShortcut, 81));
    view->Unbind();
}
