/*
 * Checks how the focus of a card's field is remembered when the card is taken out, and given back
 * later. The first two tests feed the state machine by hand: FocusLost takes it from Idle to
 * Pending, Returned to Restoring, and Arrived back to Idle with the remembered value. The fixture
 * tests run the same path on real widgets, where Hold comes before the card is hidden and Return
 * after it is shown again.
 */
#include "Quillmere.Tasks.App/Cards/CardFieldEditor.h"
#include "Quillmere.Tasks.App/Cards/CardFocusRetention.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

using namespace Quillmere::Tasks::App::Controls;
using State = CardFocusRetention::State;

namespace {

// One event fed to the machine, and the state it must leave.
struct Step {
    const char* Event;
    std::function<void(CardFocusRetention&)> Feed;
    State After;
};

const CardFocusRetention::Remembered Held{true, true, 2, 3};

// Like the helpers below, this only builds a step; the event runs later, when the walk is played.
// The lambda captures by value because the arguments are gone by then.
Step Lost(bool active, bool inside, State after)
{
    return {"lost", [=](CardFocusRetention& r) { r.FocusLost(active, inside, Held); }, after};
}
Step Moved(bool pointer, State after)
{
    return {"moved", [=](CardFocusRetention& r) { r.FocusMoved(pointer); }, after};
}
Step Returned(bool active, bool alive, State after)
{
    return {"returned", [=](CardFocusRetention& r) { r.Returned(active, alive); }, after};
}
Step Arrived(bool onRemembered, State after)
{
    return {"arrived", [=](CardFocusRetention& r) { r.Arrived(onRemembered); }, after};
}
Step Unloaded(State after)
{
    return {"unloaded", [](CardFocusRetention& r) { r.Unloaded(); }, after};
}
Step Cleared(State after)
{
    return {"cleared", [](CardFocusRetention& r) { r.Clear(); }, after};
}

TEST(CardFocusRetention, MachineFollowsItsEvents)
{
    // Each walk starts with a new machine in Idle. In the first one Arrived(false) must leave
    // Restoring as it is: focus that lands on another widget than the remembered one does not end
    // the wait.
    const std::vector<std::vector<Step>> walks = {
        // held, moved on by the keyboard, back, arrived: idle again
        {Lost(true, true, State::Pending), Moved(false, State::Pending), Returned(true, true, State::Restoring),
         Arrived(false, State::Restoring), Arrived(true, State::Idle)},
        // a pointer focus elsewhere wins
        {Lost(true, true, State::Pending), Moved(true, State::Idle), Returned(true, true, State::Idle)},
        // nothing is held while the card is not live, or for a field outside the card
        {Lost(false, true, State::Idle), Lost(true, false, State::Idle), Arrived(true, State::Idle)},
        // a field that did not come back (gone or disabled) or an inactive card gives it up
        {Lost(true, true, State::Pending), Returned(true, false, State::Idle)},
        {Lost(true, true, State::Pending), Returned(false, true, State::Idle)},
        // unloading and clearing forget everything
        {Lost(true, true, State::Pending), Unloaded(State::Idle)},
        {Lost(true, true, State::Pending), Returned(true, true, State::Restoring), Cleared(State::Idle)},
    };
    QWidget root;
    for (size_t w = 0; w < walks.size(); ++w) {
        CardFocusRetention retention(
            &root, [] { return true; }, [](QWidget*) { return std::nullopt; });
        for (size_t s = 0; s < walks[w].size(); ++s) {
            SCOPED_TRACE(testing::Message() << "walk " << w << " step " << s << " " << walks[w][s].Event);
            walks[w][s].Feed(retention);
            EXPECT_EQ(retention.Current(), walks[w][s].After);
            // IsPending covers more than State::Pending: it is true in Restoring too.
            EXPECT_EQ(retention.IsPending(), walks[w][s].After != State::Idle);
        }
    }
}

TEST(CardFocusRetention, ArrivalAnswersWhatWasRemembered)
{
    QWidget root;
    CardFocusRetention retention(
        &root, [] { return true; }, [](QWidget*) { return std::nullopt; });
    retention.FocusLost(true, true, Held);
    ASSERT_TRUE(retention.Returned(true, true));
    EXPECT_EQ(retention.Arrived(true), Held);
    // The remembered value is handed out once; after that the machine is Idle and has nothing to
    // answer.
    EXPECT_EQ(retention.Arrived(true), std::nullopt);
}

// A card with a title box and a second field, the way a list re-parents an expanded row.
class RetentionFeeder : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(300, 200);
        auto* layout = new QVBoxLayout(&window);
        card = new QWidget(&window);
        auto* cardLayout = new QVBoxLayout(card);
        title = new QLineEdit(QStringLiteral("hello world"), card);
        cardLayout->addWidget(title);
        other = new QLineEdit(QStringLiteral("other"), &window);
        third = new QLineEdit(QStringLiteral("third"), &window);
        layout->addWidget(card);
        layout->addWidget(other);
        layout->addWidget(third);
        // Both lambdas read the fixture when they are called, so a test can change expanded just
        // before Hold. Only the title has an editor; focus in other or third is not remembered.
        retention = new CardFocusRetention(
            card, [this] { return expanded; },
            [this](QWidget* w) -> std::optional<CardFieldEditor> {
                if (w == title)
                    return CardFieldEditor(title);
                return std::nullopt;
            });
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        // The order counts: QLineEdit selects its whole text on a Tab focus, so the selection is
        // set afterwards. setSelection(6, 3) takes "wor" out of "hello world".
        title->setFocus(Qt::TabFocusReason);
        title->setReadOnly(true);
        title->setSelection(6, 3);
        ASSERT_TRUE(title->hasFocus());
    }

    QWidget window;
    QWidget* card = nullptr;
    QLineEdit* title = nullptr;
    QLineEdit* other = nullptr;
    QLineEdit* third = nullptr;
    CardFocusRetention* retention = nullptr;
    bool expanded = true;
};

TEST_F(RetentionFeeder, FieldTakenOutAndPutBackGetsFocusAndSelectionBack)
{
    // Called while the title still has the focus; hide() moves it on, and the title's state could
    // no longer be taken from the focused field.
    retention->Hold(card);
    EXPECT_EQ(retention->Current(), State::Pending);
    card->hide();
    EXPECT_FALSE(title->hasFocus());
    title->setSelection(0, 0); // what a rebuild may do to the widget meanwhile
    title->setReadOnly(false);
    EXPECT_EQ(retention->Current(), State::Pending);

    card->show();
    // The card has to be visible again before this call. The focus arrives within it, so the state
    // right after is Idle, not Restoring.
    retention->Return();
    EXPECT_TRUE(title->hasFocus());
    EXPECT_EQ(retention->Current(), State::Idle);
    EXPECT_EQ(title->selectionStart(), 6);
    EXPECT_EQ(title->selectedText(), QStringLiteral("wor"));
    EXPECT_TRUE(title->isReadOnly());
}

TEST_F(RetentionFeeder, ShorterTextClampsTheSelection)
{
    retention->Hold(card);
    card->hide();
    // Only 7 characters are left. The remembered 3 from position 6 would end at 9, so the length
    // is cut to 1, the "w".
    title->setText(QStringLiteral("hello w"));
    card->show();
    retention->Return();
    EXPECT_EQ(title->selectionStart(), 6);
    EXPECT_EQ(title->selectedText(), QStringLiteral("w"));
}

TEST_F(RetentionFeeder, ClickElsewhereWins)
{
    retention->Hold(card);
    card->hide();
    EXPECT_TRUE(other->hasFocus()); // Qt moved the focus on by itself: still held
    EXPECT_EQ(retention->Current(), State::Pending);
    // The mouse reason makes the difference: the move to other, which came without it, left the
    // state at Pending.
    third->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(retention->Current(), State::Idle);
    card->show();
    retention->Return();
    EXPECT_TRUE(third->hasFocus());
}

TEST_F(RetentionFeeder, CollapsedCardOrLostFieldIsGivenUp)
{
    // Hold asks the expanded callback, so a collapsed card remembers nothing even while its title
    // has the focus.
    expanded = false;
    retention->Hold(card);
    EXPECT_EQ(retention->Current(), State::Idle);

    expanded = true;
    retention->Hold(card);
    card->hide();
    retention->Return(); // still hidden: not back
    EXPECT_EQ(retention->Current(), State::Idle);
    EXPECT_FALSE(title->hasFocus());
}

} // namespace
