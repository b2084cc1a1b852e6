/*
 * Checks which caret positions count as the first or last visual line, in a QLineEdit, a
 * QPlainTextEdit and the notes box. Each test gets a fresh, shown window with the three boxes,
 * sets text and caret, and compares the pair that Edges reads from TextFieldEdges. The notes box
 * gets its text and selection through its NotesEditor.
 */
#include "Quillmere.Tasks.App/Cards/CardFieldEditor.h"
#include "Quillmere.Tasks.App/Cards/NotesEditor.h"
#include "Quillmere.Tasks.App/Cards/NotesTextBox.h"
#include "Quillmere.Tasks.App/Controls/TextFieldEdges.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace Quillmere::Tasks::App;

namespace {

class TextFieldEdgesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto* layout = new QVBoxLayout(&window);
        line = new QLineEdit(&window);
        plain = new QPlainTextEdit(&window);
        plain->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        notes = new Controls::NotesTextBox(&window);
        editor = new Controls::NotesEditor(notes);
        layout->addWidget(line);
        layout->addWidget(plain);
        layout->addWidget(notes);
        // Narrow enough that the long text in the wrapping test breaks into several visual lines.
        window.resize(160, 400);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // The first setPosition drops any old selection; the second moves the caret alone. Caret(box,
    // 1, 2) leaves the anchor at 1 and the caret at 3, while an offset of 0 gives a bare caret.
    static void Caret(QPlainTextEdit* box, int position, int anchorOffset = 0)
    {
        QTextCursor cursor = box->textCursor();
        cursor.setPosition(position);
        if (anchorOffset)
            cursor.setPosition(position + anchorOffset, QTextCursor::KeepAnchor);
        // textCursor() returned a copy, so the box's own caret moves only here.
        box->setTextCursor(cursor);
    }

    static std::pair<bool, bool> Edges(const QWidget* box)
    {
        return {TextFieldEdges::OnFirstVisualLine(box), TextFieldEdges::OnLastVisualLine(box)};
    }

    QWidget window;
    QLineEdit* line = nullptr;
    QPlainTextEdit* plain = nullptr;
    Controls::NotesTextBox* notes = nullptr;
    Controls::NotesEditor* editor = nullptr;
};

TEST_F(TextFieldEdgesTest, EmptyBoxesAreOnBothEdges)
{
    EXPECT_EQ(Edges(line), std::make_pair(true, true));
    EXPECT_EQ(Edges(plain), std::make_pair(true, true));
    EXPECT_EQ(Edges(notes), std::make_pair(true, true));
    EXPECT_TRUE(editor->FieldEditor().OnVisualEdge(true));
    EXPECT_TRUE(editor->FieldEditor().OnVisualEdge(false));
}

TEST_F(TextFieldEdgesTest, OneLineIsBothEdgesAndASelectionNeither)
{
    line->setText(QStringLiteral("one line"));
    plain->setPlainText(QStringLiteral("short"));
    editor->SetText(QStringLiteral("short"));
    EXPECT_EQ(Edges(line), std::make_pair(true, true));
    EXPECT_EQ(Edges(plain), std::make_pair(true, true));
    EXPECT_EQ(Edges(notes), std::make_pair(true, true));

    line->setSelection(1, 2);
    Caret(plain, 1, 2);
    editor->FieldEditor().Select(1, 2);
    EXPECT_EQ(Edges(line), std::make_pair(false, false));
    EXPECT_EQ(Edges(plain), std::make_pair(false, false));
    EXPECT_EQ(Edges(notes), std::make_pair(false, false));
}

TEST_F(TextFieldEdgesTest, WrappedLinesCountAsLines)
{
    const QString text = QStringLiteral("many words that wrap over several visual lines in a narrow box");
    plain->setPlainText(text);
    editor->SetText(text);
    QApplication::processEvents();
    // A middle line, on neither edge, exists only with three or more lines.
    ASSERT_GT(plain->document()->firstBlock().layout()->lineCount(), 2);

    Caret(plain, 0);
    EXPECT_EQ(Edges(plain), std::make_pair(true, false));
    Caret(plain, text.size());
    EXPECT_EQ(Edges(plain), std::make_pair(false, true));
    // Three characters into the second visual line, clear of the wrap point. textStart() counts
    // from the block's start, which in the first block equals the document position.
    Caret(plain, 3 + plain->document()->firstBlock().layout()->lineAt(1).textStart());
    EXPECT_EQ(Edges(plain), std::make_pair(false, false));

    // The caret at the end of the first visual line belongs to the line it ends.
    const QTextLine first = plain->document()->firstBlock().layout()->lineAt(0);
    // textStart() + textLength() is already where the second line starts, so one less is the last
    // position on the first.
    Caret(plain, first.textStart() + first.textLength() - 1);
    EXPECT_TRUE(TextFieldEdges::OnFirstVisualLine(plain));

    editor->FieldEditor().Select(text.size(), 0);
    EXPECT_EQ(Edges(notes), std::make_pair(false, true));
    editor->FieldEditor().Select(0, 0);
    EXPECT_EQ(Edges(notes), std::make_pair(true, false));
}

TEST_F(TextFieldEdgesTest, BoxNotLaidOutIsOnNeither)
{
    // Never shown, so even a one-line text, which is on both edges in the shown window, gives
    // neither.
    QPlainTextEdit hidden;
    hidden.setPlainText(QStringLiteral("text"));
    QLineEdit hiddenLine(QStringLiteral("text"));
    EXPECT_EQ(Edges(&hidden), std::make_pair(false, false));
    EXPECT_EQ(Edges(&hiddenLine), std::make_pair(false, false));
    QWidget other;
    EXPECT_EQ(Edges(&other), std::make_pair(false, false));
    EXPECT_EQ(Edges(nullptr), std::make_pair(false, false));
}

TEST_F(TextFieldEdgesTest, SecondParagraphIsNotTheFirstLine)
{
    plain->setPlainText(QStringLiteral("a\nb"));
    Caret(plain, 2);
    EXPECT_EQ(Edges(plain), std::make_pair(false, true));
    Caret(plain, 1);
    EXPECT_EQ(Edges(plain), std::make_pair(true, false));
}

} // namespace
