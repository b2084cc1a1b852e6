/*
 * Drives a notes text box through its editor as a user would, with key clicks, mouse clicks,
 * clipboard pastes, drops and menu actions, and checks the resulting text, selection, formatting
 * and undo history. The fixture shows a real window with the box and a second field that can take
 * the focus away, and it records opened links and menu-close callbacks instead of acting on them.
 * Pastes and menu actions complete through the event loop, so tests start them, let events run,
 * and only then check the text. The application clipboard is shared, so a test that pastes fills
 * it first.
 */
#include "Quillmere.Navigation/KeyState.h"
#include "Quillmere.Tasks.App/Cards/NotesEditor.h"
#include "Quillmere.Tasks.App/Cards/NotesFormatting.h"
#include "Quillmere.Tasks.App/Cards/NotesTextBox.h"
#include "Quillmere.Tasks.App/Cards/NotesTextMenu.h"
#include "Quillmere.Tasks.App/Controls/Theme.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QUrl>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace Quillmere::Tasks::App;
using Controls::NotesEditor;
using Controls::NotesTextBox;
using Quillmere::Navigation::KeyState;
using Quillmere::Tasks::Core::MarkdownCommand;

namespace {

// Googletest builds a fresh fixture for each test, so the recorded links and the callback count
// start at empty and zero.
class NotesEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Replaces the key state query with one that answers false for each key, so keys
        // physically held on the machine running the tests cannot change a result. The override
        // outlives the fixture object, which is why TearDown has to reset it.
        KeyState::Override([](int) { return false; });
        auto* layout = new QVBoxLayout(&window);
        // The box and the line edit are children of the window, which deletes them, so the fixture
        // holds plain pointers and frees nothing.
        box = new NotesTextBox(&window);
        other = new QLineEdit(&window);
        layout->addWidget(box);
        layout->addWidget(other);
        editor = new NotesEditor(box, &window, nullptr, [this] { ++menuClosedCalls; });
        // Links go to this recorder, so a click in a test opens no browser. Returning true reports
        // the launch as done.
        editor->SetLauncher([this](const QUrl& url) {
            launched.append(url.toString());
            return true;
        });
        window.resize(500, 300);
        window.show();
        window.activateWindow();
        // Keyboard focus takes effect only in an active window. Without this wait the setFocus
        // below and the key clicks in the tests would depend on timing.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        box->setFocus();
    }

    void TearDown() override { KeyState::ResetForTesting(); }

    // A length of 0 places the caret at start without selecting anything.
    void Select(int start, int length) { editor->FieldEditor().Select(start, length); }

    // Returns the start and the length, not the end, to match the arguments of Select. A bare
    // caret gives length 0.
    std::pair<int, int> Selection() const
    {
        const QTextCursor cursor = box->textCursor();
        return {cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()};
    }

    // Waits for a paste to finish and answers whether it inserted.
    static bool Finished(QFuture<bool> future)
    {
        // The bound of 100 rounds keeps a future that never completes from hanging the test. Such
        // a future answers false, just like a paste that inserted nothing, so tests also compare
        // the text where the difference matters.
        for (int i = 0; i < 100 && !future.isFinished(); ++i)
            QCoreApplication::processEvents();
        // The finished check comes first because result() would block on a future that is still
        // running.
        return future.isFinished() && future.result();
    }

    // The centre of a character of the text in viewport coordinates.
    QPoint CharacterCentre(int position) const
    {
        // Takes the caret rectangles before and after the character and returns the point midway:
        // carets at x 10 and 18 give 14. Both positions must exist and lie on the same visual
        // line, or the midpoint falls outside the character.
        QTextCursor cursor(box->document());
        cursor.setPosition(position);
        const QRect caret = box->cursorRect(cursor);
        cursor.setPosition(position + 1);
        const QRect next = box->cursorRect(cursor);
        return QPoint((caret.left() + next.left()) / 2, caret.center().y());
    }

    // The additional format over a text position.
    QTextCharFormat FormatAt(int position) const
    {
        // The editor's formatting sits in the block layout as additional formats, so the character
        // format of a cursor would not show it. Those ranges count from the start of their block,
        // hence the conversion: in "# One\n## Two" position 9 lies in the block starting at 6 and
        // becomes local position 3.
        const QTextBlock block = box->document()->findBlock(position);
        for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
            const int local = position - block.position();
            if (local >= range.start && local < range.start + range.length)
                return range.format;
        }
        // A position under no range gets an empty format, which has no properties set, so the
        // hasProperty checks in the tests answer false for plain text.
        return {};
    }

    QWidget window;
    NotesTextBox* box = nullptr;
    QLineEdit* other = nullptr;
    NotesEditor* editor = nullptr;
    QStringList launched;
    int menuClosedCalls = 0;
};

TEST_F(NotesEditorTest, EachTypedLetterIsOneUndoStepWithItsFormatting)
{
    editor->SetText(QStringLiteral("# Head"));
    // The text is six characters long, so this is the end, and the typed letters land at positions
    // 6 and 7.
    Select(6, 0);
    QTest::keyClick(box, Qt::Key_A);
    QTest::keyClick(box, Qt::Key_B);
    EXPECT_EQ(editor->Text(), QStringLiteral("# Headab"));
    EXPECT_EQ(FormatAt(7).fontWeight(), QFont::Bold);

    box->undo();
    EXPECT_EQ(editor->Text(), QStringLiteral("# Heada"));
    EXPECT_EQ(FormatAt(6).fontWeight(), QFont::Bold);
    box->undo();
    EXPECT_EQ(editor->Text(), QStringLiteral("# Head"));
    EXPECT_EQ(FormatAt(5).fontWeight(), QFont::Bold);
    // Two undos for two letters use up the whole history, so neither SetText nor the reformatting
    // after each key left an undo step of its own.
    EXPECT_FALSE(box->document()->isUndoAvailable());

    // Undoing the heading marker's removal brings the heading formatting back with it.
    Select(0, 0);
    QTest::keyClick(box, Qt::Key_Delete);
    EXPECT_NE(FormatAt(3).fontWeight(), QFont::Bold);
    box->undo();
    EXPECT_EQ(editor->Text(), QStringLiteral("# Head"));
    EXPECT_EQ(FormatAt(3).fontWeight(), QFont::Bold);
}

TEST_F(NotesEditorTest, SettingTheSameTextKeepsTheHistoryAnotherClearsIt)
{
    // The line end is stored as a single "\n", which makes the text three characters long and
    // position 3 its end.
    editor->SetText(QStringLiteral("a\r\nb"));
    EXPECT_EQ(editor->Text(), QStringLiteral("a\nb"));
    Select(3, 0);
    QTest::keyClick(box, Qt::Key_C);
    ASSERT_TRUE(box->document()->isUndoAvailable());
    // After the typed c the box holds "a\nbc". The incoming text equals it only once its "\r\n" is
    // normalised, so the comparison has to come after normalising or the history would be lost
    // here.
    editor->SetText(QStringLiteral("a\r\nbc"));
    EXPECT_TRUE(box->document()->isUndoAvailable());
    const auto version = editor->TextVersion();
    editor->SetText(QStringLiteral("other"));
    EXPECT_FALSE(box->document()->isUndoAvailable());
    EXPECT_GT(editor->TextVersion(), version);
}

TEST_F(NotesEditorTest, HeadingsAndLinksAreFormattedInPlace)
{
    // The alpha of 0x80 matters: a fully opaque brush would pass the alpha check below even
    // without compositing.
    Controls::NotesFormatting::SetLinkForeground(box, QBrush(QColor::fromRgba(0x800000FF)));
    editor->SetText(QStringLiteral("# One\n## Two\n[a](https://x.io) [f](ftp://x) https://y.io"));
    // Converts pixels at 96 per inch to points at 72 per inch, so a size of 20 would be expected
    // as 15 points.
    const qreal subtitle = Controls::Theme::Number(QStringLiteral("SubtitleTextBlockFontSize")) * 72.0 / 96.0;
    EXPECT_EQ(FormatAt(2).fontWeight(), QFont::Bold);
    EXPECT_DOUBLE_EQ(FormatAt(2).fontPointSize(), subtitle);
    EXPECT_EQ(FormatAt(9).fontWeight(), QFont::Bold);
    EXPECT_FALSE(FormatAt(9).hasProperty(QTextFormat::FontPointSize));

    // The third line starts at 13: five characters and a line end, then six and a line end. Within
    // it the first link's label is at 1, the ftp label at 19 and the bare address begins at 31.
    const int line = 13;
    EXPECT_TRUE(FormatAt(line + 1).fontUnderline());
    // The translucent link brush is made opaque over the box's base.
    EXPECT_EQ(FormatAt(line + 1).foreground().color().alpha(), 255);
    // The opening bracket has a colour of its own but no underline, which sets markers apart from
    // the label and address.
    EXPECT_FALSE(FormatAt(line).fontUnderline());
    EXPECT_TRUE(FormatAt(line).hasProperty(QTextFormat::ForegroundBrush));
    EXPECT_FALSE(FormatAt(line + 19).fontUnderline()); // the ftp link's label
    EXPECT_FALSE(FormatAt(line + 19).hasProperty(QTextFormat::ForegroundBrush));
    EXPECT_TRUE(FormatAt(line + 31).fontUnderline()); // the bare address
    // The bare address is styled like a link but is not in the list, which holds the bracketed web
    // link alone.
    ASSERT_EQ(editor->Links().size(), 1);
}

TEST_F(NotesEditorTest, LinkClicksOpenSelectOrPlaceTheCaret)
{
    editor->SetText(QStringLiteral("See [site](https://example.com) and [f](ftp://x) https://y.io"));
    // Starting read-only lets the test tell a click that opens a link from one that begins
    // editing.
    box->setReadOnly(true);
    const QPoint label = CharacterCentre(6);
    EXPECT_TRUE(editor->LinkAt(label).has_value());
    QTest::mouseClick(box->viewport(), Qt::LeftButton, Qt::NoModifier, label);
    EXPECT_EQ(launched, QStringList{QStringLiteral("https://example.com")});
    EXPECT_TRUE(box->isReadOnly()); // a click that opens a link does not start editing

    QTest::mouseClick(box->viewport(), Qt::LeftButton, Qt::NoModifier, CharacterCentre(15)); // the address
    EXPECT_EQ(launched.size(), 2);

    // Ctrl+click selects the whole link source instead of opening it. The source runs from the
    // bracket at 4 to the closing parenthesis at 30, so the length is 27, and the box becomes
    // editable.
    QTest::mouseClick(box->viewport(), Qt::LeftButton, Qt::ControlModifier, label);
    EXPECT_EQ(launched.size(), 2);
    EXPECT_EQ(Selection(), std::make_pair(4, 27));
    EXPECT_FALSE(box->isReadOnly());

    // With Alt, alone or with Shift, the label click opens nothing either, so the count stays at
    // 2.
    QTest::mouseClick(box->viewport(), Qt::LeftButton, Qt::AltModifier, label);
    QTest::mouseClick(box->viewport(), Qt::LeftButton, Qt::ShiftModifier | Qt::AltModifier, label);
    EXPECT_EQ(launched.size(), 2);

    // Neither the ftp link nor the bare address takes clicks.
    QTest::mouseClick(box->viewport(), Qt::LeftButton, Qt::NoModifier, CharacterCentre(37));
    QTest::mouseClick(box->viewport(), Qt::LeftButton, Qt::NoModifier, CharacterCentre(53));
    EXPECT_EQ(launched.size(), 2);
    EXPECT_FALSE(editor->LinkAt(CharacterCentre(37)).has_value());
}

TEST_F(NotesEditorTest, HandCursorOverALink)
{
    editor->SetText(QStringLiteral("[site](https://example.com) plain"));
    QTest::mouseMove(box->viewport(), CharacterCentre(2));
    EXPECT_TRUE(box->IsOverLink());
    EXPECT_EQ(box->viewport()->cursor().shape(), Qt::PointingHandCursor);
    // Position 30 is inside "plain", past the closing parenthesis at 26, so both the flag and the
    // cursor shape must switch back.
    QTest::mouseMove(box->viewport(), CharacterCentre(30));
    EXPECT_FALSE(box->IsOverLink());
    EXPECT_EQ(box->viewport()->cursor().shape(), Qt::IBeamCursor);
}

TEST_F(NotesEditorTest, LauncherOpensOnlyWebAddresses)
{
    // Calls the static function itself, not the recorder installed in SetUp. It answers false for
    // the file, javascript and ftp schemes.
    EXPECT_FALSE(NotesEditor::OpenWebLink(QUrl(QStringLiteral("file:///etc/passwd"))));
    EXPECT_FALSE(NotesEditor::OpenWebLink(QUrl(QStringLiteral("javascript:alert(1)"))));
    EXPECT_FALSE(NotesEditor::OpenWebLink(QUrl(QStringLiteral("ftp://x.org/"))));
}

TEST_F(NotesEditorTest, UrlPastedOverAWordBecomesALink)
{
    editor->SetText(QStringLiteral("see docs here"));
    Select(4, 4);
    // The blanks around the address show the two ways of pasting: they are trimmed when the
    // address becomes a link target, and kept when it is inserted as plain text.
    QGuiApplication::clipboard()->setText(QStringLiteral("  https://example.com/a  "));
    EXPECT_TRUE(Finished(editor->PasteAsync()));
    EXPECT_EQ(editor->Text(), QStringLiteral("see [docs](https://example.com/a) here"));
    EXPECT_EQ(editor->Links().size(), 1);
    box->undo();
    EXPECT_EQ(editor->Text(), QStringLiteral("see docs here"));

    // With no selection there is no label to link, so the clipboard text goes in unchanged. It is
    // 25 characters long, two blanks on each side of 21, which moves the caret from 4 to 29.
    Select(4, 0);
    EXPECT_TRUE(Finished(editor->PasteAsync()));
    EXPECT_EQ(editor->Text(), QStringLiteral("see   https://example.com/a  docs here"));
    EXPECT_EQ(Selection(), std::make_pair(29, 0));
}

TEST_F(NotesEditorTest, PasteTakesTheTextOfRtfAndHtmlAndNothingElse)
{
    editor->SetText(QString());
    auto* rtf = new QMimeData();
    rtf->setData(QStringLiteral("text/rtf"), "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Hello\\par W\\'f6rld}");
    // The clipboard takes ownership of the mime data, so the test must not delete it or put it on
    // the stack.
    QGuiApplication::clipboard()->setMimeData(rtf);
    EXPECT_TRUE(Finished(editor->PasteAsync()));
    EXPECT_EQ(editor->Text(), QStringLiteral("Hello\nW\u00F6rld"));

    auto* html = new QMimeData();
    html->setHtml(
        QStringLiteral("<html><body><!--StartFragment--><b>Bold</b> <a href=\"x\">y</a><br><img src=x onerror=alert(1)>"
                       "<!--EndFragment--></body></html>"));
    QGuiApplication::clipboard()->setMimeData(html);
    // The second paste goes in at the caret the first one left behind, so its text follows
    // "Hello\nWörld". The trailing break and the image add no characters.
    EXPECT_TRUE(Finished(editor->PasteAsync()));
    EXPECT_EQ(editor->Text(), QStringLiteral("Hello\nW\u00F6rldBold y"));
    // Nothing of the HTML became rich text.
    EXPECT_FALSE(box->toHtml().contains(QStringLiteral("font-weight:700")));

    // Both inputs end with groups still open, and the second also nests 10000 of them. Each paste
    // must finish with false, without inserting the part that could be read.
    for (const QByteArray& broken : {QByteArray("{\\rtf1 cut off {\\b"), "{\\rtf1 " + QByteArray(10000, '{')}) {
        auto* bad = new QMimeData();
        bad->setData(QStringLiteral("text/rtf"), broken);
        QGuiApplication::clipboard()->setMimeData(bad);
        EXPECT_FALSE(Finished(editor->PasteAsync()));
    }
    auto* image = new QMimeData();
    image->setData(QStringLiteral("image/png"), QByteArray("\x89PNG", 4));
    QGuiApplication::clipboard()->setMimeData(image);
    EXPECT_FALSE(Finished(editor->PasteAsync()));
    EXPECT_EQ(editor->Text(), QStringLiteral("Hello\nW\u00F6rldBold y"));
}

TEST_F(NotesEditorTest, CtrlVGoesThroughThePlainTextPipeline)
{
    auto* html = new QMimeData();
    html->setHtml(QStringLiteral("<p>one</p><p>two</p>"));
    QGuiApplication::clipboard()->setMimeData(html);
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    // A key press hands back no future to wait on, so a fixed number of event rounds gives the
    // paste time to finish.
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(editor->Text(), QStringLiteral("one\ntwo"));
}

TEST_F(NotesEditorTest, StalePastesInsertNothing)
{
    editor->SetText(QStringLiteral("abc"));
    Select(3, 0);
    QGuiApplication::clipboard()->setText(QStringLiteral("X"));

    // PasteAsync returns before anything is inserted, and each case below changes one thing in
    // that gap: a typed letter, the focus, the session, then the caret. A paste may insert only if
    // the box is still as it was at the start.
    QFuture<bool> typedOn = editor->PasteAsync();
    QTest::keyClick(box, Qt::Key_D);
    EXPECT_FALSE(Finished(typedOn));
    EXPECT_EQ(editor->Text(), QStringLiteral("abcd"));

    QFuture<bool> focusMoved = editor->PasteAsync();
    other->setFocus();
    EXPECT_FALSE(Finished(focusMoved));

    // The focus has to return first, otherwise the next paste would fail for the lost focus and
    // prove nothing about the reset.
    box->setFocus();
    QFuture<bool> reset = editor->PasteAsync();
    editor->ResetSession();
    EXPECT_FALSE(Finished(reset));

    QFuture<bool> moved = editor->PasteAsync();
    Select(0, 0);
    EXPECT_FALSE(Finished(moved));
    EXPECT_EQ(editor->Text(), QStringLiteral("abcd"));

    // Here nothing changes during the paste; a read-only box refuses it from the start.
    box->setReadOnly(true);
    EXPECT_FALSE(Finished(editor->PasteAsync()));
}

TEST_F(NotesEditorTest, DroppedHtmlArrivesAsPlainText)
{
    editor->SetText(QStringLiteral("ab"));
    QMimeData data;
    data.setHtml(QStringLiteral("<b>bold</b>"));
    // Two pixels left of the centre of "b" is nearest to the gap before it, so the drop goes
    // between the letters.
    const QPoint at = CharacterCentre(1) - QPoint(2, 0);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box->viewport(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box->viewport(), &move);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box->viewport(), &drop);
    EXPECT_EQ(editor->Text(), QStringLiteral("aboldb"));
    EXPECT_FALSE(box->toHtml().contains(QStringLiteral("font-weight:700")));
}

TEST_F(NotesEditorTest, MarkdownMenuBoldWrapsTheCapturedSelectionAsOneStep)
{
    editor->SetText(QStringLiteral("make word bold"));
    Select(5, 4);
    editor->Menu()->Open(box->mapToGlobal(QPoint(10, 10)));
    ASSERT_TRUE(editor->Menu()->IsOpen());
    QMenu* flyout = editor->Menu()->Flyout();
    // The actions are looked up by object name, so these names have to stay the same when menu
    // labels change.
    for (const char* id : {"NotesCut", "NotesCopy", "NotesPaste", "NotesSelectAll", "NotesMarkdownMenu"})
        EXPECT_NE(flyout->findChild<QAction*>(QString::fromLatin1(id)), nullptr) << id;
    EXPECT_TRUE(flyout->findChild<QAction*>(QStringLiteral("NotesCut"))->isEnabled());
    EXPECT_EQ(editor->Menu()->MarkdownMenu()->actions().size(), 13 + 3);

    Select(0, 0); // the menu acts on what was selected when it opened
    editor->Menu()->MarkdownMenu()->findChild<QAction*>(QStringLiteral("NotesBold"))->trigger();
    flyout->hide();
    QTest::qWait(20);
    EXPECT_EQ(editor->Text(), QStringLiteral("make **word** bold"));
    // The bold markers take positions 5 and 6, so the selection moves to 7 and still covers just
    // the word, ready for another command.
    EXPECT_EQ(Selection(), std::make_pair(7, 4));
    box->undo();
    EXPECT_EQ(editor->Text(), QStringLiteral("make word bold"));
    // The callback is for a menu closed without a choice; after a chosen action it must stay
    // silent.
    EXPECT_EQ(menuClosedCalls, 0);
}

TEST_F(NotesEditorTest, MenuActionAfterTheTextChangedIsDropped)
{
    editor->SetText(QStringLiteral("word"));
    Select(0, 4);
    editor->Menu()->Open(box->mapToGlobal(QPoint(10, 10)));
    // The captured range 0 to 4 would still fit inside the new text and wrap "chan", so a range
    // check alone would not be enough to drop the action.
    editor->SetText(QStringLiteral("changed"));
    editor->Menu()->MarkdownMenu()->findChild<QAction*>(QStringLiteral("NotesItalic"))->trigger();
    editor->Menu()->Flyout()->hide();
    QTest::qWait(20);
    EXPECT_EQ(editor->Text(), QStringLiteral("changed"));
}

TEST_F(NotesEditorTest, MenuClosedWithoutChoiceEndsEditingOnlyWhenFocusLeft)
{
    editor->SetText(QStringLiteral("text"));
    editor->Menu()->Open(box->mapToGlobal(QPoint(10, 10)));
    editor->Menu()->Flyout()->hide();
    // The focus is placed after the menu hides but before events run. The two halves differ only
    // in this step, so the decision to end editing has to be made later, from where the focus has
    // settled.
    box->setFocus();
    QTest::qWait(20);
    EXPECT_EQ(menuClosedCalls, 0);

    editor->Menu()->Open(box->mapToGlobal(QPoint(10, 10)));
    editor->Menu()->Flyout()->hide();
    other->setFocus();
    QTest::qWait(20);
    EXPECT_EQ(menuClosedCalls, 1);
}

TEST_F(NotesEditorTest, CutFromTheMenuIsOneUndoStep)
{
    editor->SetText(QStringLiteral("cut me"));
    // The selection includes the blank after "cut", which is why the clipboard text ends with one
    // and "me" is left without it.
    Select(0, 4);
    editor->Menu()->Open(box->mapToGlobal(QPoint(10, 10)));
    editor->Menu()->Flyout()->findChild<QAction*>(QStringLiteral("NotesCut"))->trigger();
    editor->Menu()->Flyout()->hide();
    QTest::qWait(20);
    EXPECT_EQ(editor->Text(), QStringLiteral("me"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("cut "));
    box->undo();
    EXPECT_EQ(editor->Text(), QStringLiteral("cut me"));
}

TEST_F(NotesEditorTest, ShiftEnterBreaksTheLineLikeEnter)
{
    editor->SetText(QStringLiteral("ab"));
    Select(1, 0);
    QTest::keyClick(box, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(editor->Text(), QStringLiteral("a\nb"));
    // A text edit by default answers Shift+Enter with a line separator inside the same block. Two
    // blocks prove a real line end, which the line-based heading formatting relies on.
    EXPECT_EQ(box->document()->blockCount(), 2);
}

TEST_F(NotesEditorTest, FocusForEditingAtEndPutsTheCaretAtTheEnd)
{
    editor->SetText(QStringLiteral("abc"));
    // Starts with the focus elsewhere and the box read-only, so the call has to change both as
    // well as move the caret.
    other->setFocus();
    box->setReadOnly(true);
    EXPECT_TRUE(editor->FocusForEditingAtEnd());
    EXPECT_FALSE(box->isReadOnly());
    EXPECT_EQ(Selection(), std::make_pair(3, 0));
}

} // namespace
