// Tab in a card's title moves on to the notes and is never typed into the title, also inside a page
// that routes Tab itself and keeps Qt's focus chain out of its keys.
#include "tests/Quillmere.Tasks.App/Cards/CardTestSupport.h"

#include "Quillmere.Tasks.App/Cards/NotesTextBox.h"
#include "Quillmere.Tasks.App/Keyboard/KeyDispatcher.h"

using namespace Quillmere::Tasks::App;
using Quillmere::Testing::CardWindowTest;
using Quillmere::Testing::WaitUntil;

namespace {

// Like the shell page: while the key dispatcher delivers a key, Tab is not Qt's to move focus with.
class TabRoutingPage : public QWidget {
protected:
    bool focusNextPrevChild(bool next) override
    {
        if (Keyboard::KeyDispatcher::Instance().Delivering())
            return false;
        return QWidget::focusNextPrevChild(next);
    }
};

class CardTitleTab : public CardWindowTest {
protected:
    QWidget* MakeWindow() override { return new TabRoutingPage(); }
    void TabToNotes(bool notesEditable);
};

} // namespace

// The notes show read-only until focused, or were being edited before the title took focus.
void CardTitleTab::TabToNotes(bool notesEditable)
{
    Open(Flavour::Stored, {}, QStringLiteral("Buy milk"), QStringLiteral("2 litres"));
    card->NotesBox()->setReadOnly(!notesEditable);
    card->FocusTitle();
    ASSERT_TRUE(WaitUntil([&] { return card->TitleBox()->hasFocus(); }));
    card->TitleBox()->moveCursor(QTextCursor::End);

    Press(Qt::Key_Tab);
    EXPECT_TRUE(card->NotesBox()->hasFocus());
    EXPECT_FALSE(card->NotesBox()->isReadOnly());
    EXPECT_EQ(card->TitleBox()->Text(), QStringLiteral("Buy milk"));
    EXPECT_EQ(card->NotesBox()->toPlainText(), QStringLiteral("2 litres"));
}

TEST_F(CardTitleTab, TabFromTheTitleGoesToReadOnlyNotes)
{
    TabToNotes(false);
}

TEST_F(CardTitleTab, TabFromTheTitleGoesToNotesBeingEdited)
{
    TabToNotes(true);
}

TEST_F(CardTitleTab, NoTabKeyIsEverTypedIntoATitle)
{
    Open(Flavour::Stored, {}, QStringLiteral("Buy milk"));
    card->TitleBox()->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(WaitUntil([&] { return card->TitleBox()->hasFocus(); }));
    // Keys that reach the box itself, past the card's own handling: Tab, Shift+Tab, Ctrl+Tab.
    const std::pair<Qt::Key, Qt::KeyboardModifiers> keys[] = {
        {Qt::Key_Tab, Qt::NoModifier}, {Qt::Key_Backtab, Qt::ShiftModifier}, {Qt::Key_Tab, Qt::ControlModifier}};
    for (const auto& [key, modifiers] : keys) {
        card->TitleBox()->setFocus(Qt::OtherFocusReason);
        card->TitleBox()->moveCursor(QTextCursor::End);
        QKeyEvent press(QEvent::KeyPress, key, modifiers, QStringLiteral("\t"));
        QApplication::sendEvent(card->TitleBox(), &press);
        EXPECT_EQ(card->TitleBox()->Text(), QStringLiteral("Buy milk")) << key << " " << modifiers;
    }
}

TEST_F(CardTitleTab, ATitleThatHoldsATabShowsAsItIs)
{
    Open(Flavour::Stored, {}, QStringLiteral("a\tb"));
    EXPECT_EQ(card->TitleBox()->Text(), QStringLiteral("a\tb"));
}
