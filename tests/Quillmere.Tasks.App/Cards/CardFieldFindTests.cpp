/*
 * Drives the find and replace bars of a card's title and notes with key clicks and checks the
 * selection, focus, commits and undo that follow. Press sets the held keys that KeyState reports
 * and clicks the focused widget; CardKeys, installed on the application, passes the key to
 * CardFieldFind::TryHandleKey before the widget sees it. The effect shows in the title's
 * selection, the bar's status text and its CommitRequested signal. Key routing follows the focus,
 * so SetUp has to get the window active first. The last test stands apart and checks where a card
 * lets a context menu through.
 */
#include "Quillmere.Navigation/KeyState.h"
#include "Quillmere.Tasks.App/Cards/CardFieldEditor.h"
#include "Quillmere.Tasks.App/Cards/CardFieldFind.h"
#include "Quillmere.Tasks.App/Cards/CardTextContext.h"
#include "Quillmere.Tasks.App/Cards/NotesEditor.h"
#include "Quillmere.Tasks.App/Cards/NotesTextBox.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <vector>

using namespace Quillmere::Tasks::App;
using Controls::CardFieldFind;
using Quillmere::Navigation::KeyState;

namespace {

// The card's preview key handling: every key in the window goes to TryHandleKey first.
class CardKeys : public QObject {
public:
    CardFieldFind* TitleBar = nullptr;
    CardFieldFind* NotesBar = nullptr;
    QWidget* Title = nullptr;
    QWidget* Notes = nullptr;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // An ignored key event goes on to the parent widgets, and the application filter sees
        // those deliveries too. Counting only the one to the focus widget hands a press to
        // TryHandleKey once. A true result stops the event, so the field never gets the key.
        if (event->type() == QEvent::KeyPress && watched == QApplication::focusWidget())
            return CardFieldFind::TryHandleKey(TitleBar, NotesBar, Title, Notes, static_cast<QKeyEvent*>(event));
        return false;
    }
};

class CardFieldFindTest : public ::testing::Test {
public:
    void SetUp() override
    {
        // KeyState answers from the held set, not from the real keyboard. The lambda keeps this
        // fixture's pointer, so TearDown has to reset it before the fixture goes.
        KeyState::Override([this](int key) { return held.contains(key); });
        auto* layout = new QVBoxLayout(&window);
        titleBar = new CardFieldFind(&window);
        // The query "ab" matches here at 1 ("Ab", with case ignored) and at 4; the leading x keeps
        // the caret at 0 off a match.
        title = new QLineEdit(QStringLiteral("xAbxab"), &window);
        notesBar = new CardFieldFind(&window);
        notes = new Controls::NotesTextBox(&window);
        editor = new Controls::NotesEditor(notes);
        layout->addWidget(titleBar);
        layout->addWidget(title);
        layout->addWidget(notesBar);
        layout->addWidget(notes);
        titleBar->SetEditor(Controls::CardFieldEditor(title));
        notesBar->SetEditor(editor->FieldEditor());
        keys.TitleBar = titleBar;
        keys.NotesBar = notesBar;
        keys.Title = title;
        keys.Notes = notes;
        qApp->installEventFilter(&keys);
        window.resize(400, 300);
        window.show();
        window.activateWindow();
        // Without an active window there may be no focus widget for Press to click. A failed
        // assertion here skips the test body.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        title->setFocus();
        title->setCursorPosition(0);
    }

    void TearDown() override
    {
        qApp->removeEventFilter(&keys);
        KeyState::ResetForTesting();
    }

    // Gives the modifiers twice, in the held set (17 for Ctrl, 16 for Shift) and in the event, so
    // that both sources agree. The click goes to whatever has the focus: once a bar is open, that
    // is its query box.
    void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        held.clear();
        if (modifiers & Qt::ControlModifier)
            held.insert(17);
        if (modifiers & Qt::ShiftModifier)
            held.insert(16);
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
        held.clear();
    }

    // Start and length. QLineEdit::selectionStart() is -1 without a selection, so the caret
    // position is used with length 0: {0, 0} is a caret at the start, {1, 2} the selected "Ab".
    std::pair<int, int> TitleSelection() const
    {
        return {title->hasSelectedText() ? title->selectionStart() : title->cursorPosition(),
                title->hasSelectedText() ? title->selectionLength() : 0};
    }

    QSet<int> held;
    QWidget window;
    CardKeys keys;
    CardFieldFind* titleBar = nullptr;
    QLineEdit* title = nullptr;
    CardFieldFind* notesBar = nullptr;
    Controls::NotesTextBox* notes = nullptr;
    Controls::NotesEditor* editor = nullptr;
};

struct FindStep {
    const char* Name;
    std::function<void(CardFieldFindTest&)> Act;
    std::pair<int, int> Selection;
    bool NoMatch;
};

TEST_F(CardFieldFindTest, FindWalk)
{
    // Each step goes on from the state the one before left. After "a" the match is at 1, and "ab"
    // must stay there, so a longer query is searched from the current match, not from behind it.
    // The next and previous keys then switch between 1 and 4, wrapping at both ends.
    const std::vector<FindStep> steps = {
        {"open", [](auto& t) { t.Press(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier); }, {0, 0}, false},
        {"type query", [](auto& t) { QTest::keyClicks(t.titleBar->QueryBox(), QStringLiteral("ab")); }, {1, 2}, false},
        {"F3 next", [](auto& t) { t.Press(Qt::Key_F3); }, {4, 2}, false},
        {"Ctrl+G wraps", [](auto& t) { t.Press(Qt::Key_G, Qt::ControlModifier); }, {1, 2}, false},
        {"Shift+F3 wraps back", [](auto& t) { t.Press(Qt::Key_F3, Qt::ShiftModifier); }, {4, 2}, false},
        {"Enter next", [](auto& t) { t.Press(Qt::Key_Return); }, {1, 2}, false},
        {"Shift+Enter previous", [](auto& t) { t.Press(Qt::Key_Return, Qt::ShiftModifier); }, {4, 2}, false},
        {"Ctrl+Shift+G previous",
         [](auto& t) { t.Press(Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier); },
         {1, 2},
         false},
        {"no match keeps the selection",
         [](auto& t) { t.titleBar->QueryBox()->setText(QStringLiteral("zz")); },
         {1, 2},
         true},
        {"empty query shows no status", [](auto& t) { t.titleBar->QueryBox()->clear(); }, {1, 2}, false},
    };
    for (const FindStep& step : steps) {
        SCOPED_TRACE(step.Name);
        step.Act(*this);
        EXPECT_EQ(TitleSelection(), step.Selection);
        EXPECT_EQ(titleBar->StatusText(), step.NoMatch ? Strings::Get(QStringLiteral("CardFind_NoMatch")) : QString());
        EXPECT_EQ(QApplication::focusWidget(), titleBar->QueryBox());
    }
}

TEST_F(CardFieldFindTest, FindBarWithoutReplaceRowThenReplaceShowsIt)
{
    QSignalSpy commits(titleBar, &CardFieldFind::CommitRequested);
    Press(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(titleBar->isHidden());
    EXPECT_TRUE(titleBar->ReplaceRow()->isHidden());
    EXPECT_EQ(commits.count(), 1);

    // The focus is in the query box by now, so Ctrl+H also has to work from inside the open bar,
    // where it just adds the replace row.
    Press(Qt::Key_H, Qt::ControlModifier);
    EXPECT_FALSE(titleBar->isHidden());
    EXPECT_FALSE(titleBar->ReplaceRow()->isHidden());
    EXPECT_EQ(commits.count(), 1); // already open: no second commit
}

TEST_F(CardFieldFindTest, ReplaceInTheNotesClosesTheTitleBar)
{
    Press(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_FALSE(titleBar->isHidden());
    notes->setFocus();
    // The focus picks the bar: Ctrl+H from the notes opens the notes' bar, and the title's bar has
    // to close, so that the two are not open together.
    Press(Qt::Key_H, Qt::ControlModifier);
    EXPECT_TRUE(titleBar->isHidden());
    EXPECT_FALSE(notesBar->isHidden());
    EXPECT_FALSE(notesBar->ReplaceRow()->isHidden());
    EXPECT_EQ(QApplication::focusWidget(), notesBar->QueryBox());
}

TEST_F(CardFieldFindTest, EscClosesTheBarAndReturnsFocusToTheField)
{
    Press(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    Press(Qt::Key_Escape);
    EXPECT_TRUE(titleBar->isHidden());
    EXPECT_EQ(QApplication::focusWidget(), title);
    // With the bar closed its keys are no longer taken.
    EXPECT_FALSE(titleBar->OwnsFocus(notes));
}

TEST_F(CardFieldFindTest, MatchStaysVisiblySelectedWhileTheQueryHasFocus)
{
    QPalette palette = title->palette();
    // The two colours differ so that the test can tell the active colour, lent to the inactive
    // group while the bar is open, from the field's own one that Close has to put back.
    palette.setColor(QPalette::Active, QPalette::Highlight, QColor(0, 120, 212));
    palette.setColor(QPalette::Inactive, QPalette::Highlight, QColor(200, 200, 200));
    title->setPalette(palette);

    Press(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(title->palette().color(QPalette::Inactive, QPalette::Highlight), QColor(0, 120, 212));
    titleBar->Close(false);
    EXPECT_EQ(title->palette().color(QPalette::Inactive, QPalette::Highlight), QColor(200, 200, 200));
}

TEST_F(CardFieldFindTest, LongerReplacementContinuesAfterIt)
{
    title->setText(QStringLiteral("ab ab"));
    title->setCursorPosition(0);
    QSignalSpy commits(titleBar, &CardFieldFind::CommitRequested);
    Press(Qt::Key_H, Qt::ControlModifier);
    QTest::keyClicks(titleBar->QueryBox(), QStringLiteral("ab"));
    titleBar->ReplacementBox()->setText(QStringLiteral("xyz"));
    ASSERT_EQ(titleBar->CurrentMatch(), 0);
    titleBar->findChild<QToolButton*>(QStringLiteral("CardFindReplace"))->click();
    EXPECT_EQ(title->text(), QStringLiteral("xyz ab"));
    // Putting 3 characters in place of 2 shifts the second "ab" from 3 to 4, so the search has to
    // go on in the changed text, behind what was inserted.
    EXPECT_EQ(titleBar->CurrentMatch(), 4);
    EXPECT_EQ(TitleSelection(), std::make_pair(4, 2));
    EXPECT_EQ(commits.count(), 2);

    // A current match that no longer matches writes nothing and moves on.
    title->setText(QStringLiteral("xyz AB"));
    titleBar->Replace(false);
    EXPECT_EQ(title->text(), QStringLiteral("xyz xyz"));
}

TEST_F(CardFieldFindTest, ReplaceAllReplacesEveryCaseAndCommitsOnce)
{
    title->setText(QStringLiteral("aAbA"));
    QSignalSpy commits(titleBar, &CardFieldFind::CommitRequested);
    Press(Qt::Key_H, Qt::ControlModifier);
    titleBar->QueryBox()->setText(QStringLiteral("a"));
    titleBar->ReplacementBox()->setText(QStringLiteral("x"));
    // Three of the four characters match "a" with case ignored. They go in one write: a commit for
    // each would make the count below 4, not 2.
    titleBar->findChild<QToolButton*>(QStringLiteral("CardFindReplaceAll"))->click();
    EXPECT_EQ(title->text(), QStringLiteral("xxbx"));
    EXPECT_EQ(commits.count(), 2); // the opening and the one replacement
    EXPECT_EQ(titleBar->CurrentMatch(), -1);
    EXPECT_EQ(titleBar->StatusText(), Strings::Get(QStringLiteral("CardFind_NoMatch")));
}

TEST_F(CardFieldFindTest, NotesReplacementIsOneUndoStep)
{
    editor->SetText(QStringLiteral("one two one"));
    notes->setFocus();
    Press(Qt::Key_H, Qt::ControlModifier);
    notesBar->QueryBox()->setText(QStringLiteral("one"));
    notesBar->ReplacementBox()->setText(QStringLiteral("1"));
    notesBar->Replace(true);
    EXPECT_EQ(editor->Text(), QStringLiteral("1 two 1"));
    // One undo has to bring both words back; with a step for each replacement the text would still
    // hold a 1.
    notes->undo();
    EXPECT_EQ(editor->Text(), QStringLiteral("one two one"));
}

TEST_F(CardFieldFindTest, BarWithoutEditorIgnoresEverything)
{
    CardFieldFind bare;
    QSignalSpy commits(&bare, &CardFieldFind::CommitRequested);
    // SetEditor was not called, so there is no field to search or write. Open must leave the bar
    // hidden, and the calls after it must cope without an editor.
    bare.Open(true);
    bare.Find(false, true);
    bare.Replace(true);
    EXPECT_TRUE(bare.isHidden());
    EXPECT_EQ(commits.count(), 0);
}

TEST_F(CardFieldFindTest, OtherKeysOutsideAnOpenBarAreNotTaken)
{
    Press(Qt::Key_F3);
    EXPECT_TRUE(titleBar->isHidden());
    title->setFocus();
    // A plain letter passes the filter and reaches the title, where the caret at 0 puts it in
    // front.
    QTest::keyClick(title, Qt::Key_Z);
    EXPECT_EQ(title->text(), QStringLiteral("zxAbxab"));
}

// A card that counts the context menus it would show.
class MenuCard : public QWidget {
public:
    int Menus = 0;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override
    {
        // Runs only when the event was not swallowed on its way to the card, so the count tells
        // the two cases apart.
        ++Menus;
        event->accept();
    }
};

TEST(CardTextContext, OnlyTextInputsGetAContextMenu)
{
    MenuCard card;
    auto* label = new QLabel(QStringLiteral("label"), &card);
    label->setGeometry(0, 0, 80, 20);
    auto* edit = new QLineEdit(&card);
    edit->setGeometry(0, 30, 80, 20);
    card.resize(100, 60);
    card.show();
    Controls::CardTextContext::Attach(&card);

    // The event is sent to the card, not to the label, so the child has to be found from the
    // position: (5, 5) lies in the label, (5, 35) in the edit, which starts at 30.
    QContextMenuEvent onLabel(QContextMenuEvent::Mouse, QPoint(5, 5), card.mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(&card, &onLabel);
    EXPECT_EQ(card.Menus, 0);
    QContextMenuEvent onEdit(QContextMenuEvent::Mouse, QPoint(5, 35), card.mapToGlobal(QPoint(5, 35)));
    QApplication::sendEvent(&card, &onEdit);
    EXPECT_EQ(card.Menus, 1);
    EXPECT_TRUE(Controls::CardTextContext::Swallows(label));
    EXPECT_FALSE(Controls::CardTextContext::Swallows(edit));
}

} // namespace
