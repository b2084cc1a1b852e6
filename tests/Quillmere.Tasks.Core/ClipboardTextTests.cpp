/*
 * Checks how pasted text is cut into trimmed, non-empty lines, and how checklist lines also lose
 * one leading marker and a box that sets the checked state. A table of texts runs through
 * ChecklistLines, and the plain splitter gets a few direct calls. Title and state are compared
 * together, so a line without a box must differ from an unchecked one.
 */
#include "Quillmere.Tasks.Core/ClipboardText.h"

#include "tests/common/TestSupport.h"

#include <ostream>

namespace Quillmere::Tasks::Core {

// GoogleTest finds this printer by argument-dependent lookup, so it has to stay in the namespace
// of ClipboardChecklistLine and outside the unnamed one.
static void PrintTo(const ClipboardChecklistLine& l, std::ostream* out)
{
    *out << "(\"" << l.Title.toStdString() << "\", " << (l.Checked ? (*l.Checked ? "true" : "false") : "none") << ')';
}

namespace {

QString Q(const char* text)
{
    return QString::fromUtf8(text);
}

// Leaving out checked means the source line had no box, which is not the same as false.
ClipboardChecklistLine Line(const char* title, std::optional<bool> checked = std::nullopt)
{
    return ClipboardChecklistLine{Q(title), checked};
}

struct LinesCase {
    const char* Name;
    QString Text;
    QList<ClipboardChecklistLine> Expected;
};

TEST(ClipboardTextTests, ChecklistLinesTakeOffBulletsNumbersAndBoxes)
{
    const QList<LinesCase> cases = {
        {"bullets, numbers and boxes", Q("- [x] milk\r\n2. [ ] eggs\n* bread\n\n"),
         {Line("milk", true), Line("eggs", false), Line("bread")}},
        {"upper-case box is title text", Q("[X] tea"), {Line("[X] tea")}},
        {"lone dash dropped", Q("-\n  *  \nkeep"), {Line("keep")}},
        {"box without a title dropped", Q("- [x]\n[ ]"), {}},
        {"box glued to the text is title text", Q("[ ]x"), {Line("[ ]x")}},
        {"number glued to the text is title text", Q("12.x\n3.\n4. y"), {Line("12.x"), Line("y")}},
        {"blanks after marker and box removed", Q("-   [x]   a  b"), {Line("a  b", true)}},
        {"only one marker removed", Q("- - x\n1. 2. y"), {Line("- x"), Line("2. y")}},
        {"plus is no bullet here", Q("+ x"), {Line("+ x")}},
        {"lines trimmed, CR alone splits", Q("  a  \rb"), {Line("a"), Line("b")}},
        {"absent text", QString(), {}},
    };
    for (const LinesCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(ClipboardText::ChecklistLines(c.Text), c.Expected);
    }
}

TEST(ClipboardTextTests, NonEmptyLinesSplitAtEveryBreakAndTrim)
{
    // The empty pieces between \r\n, \r and \n vanish, and the blanks around b and the tab after c
    // are trimmed.
    EXPECT_EQ(ClipboardText::NonEmptyLines(Q("a\r\n\r b \n\n\rc\t")),
              (QList<QString>{Q("a"), Q("b"), Q("c")}));
    EXPECT_EQ(ClipboardText::NonEmptyLines(Q(" \r\n\t")), QList<QString>{});
    EXPECT_EQ(ClipboardText::NonEmptyLines(Q("one")), QList<QString>{Q("one")});
}

} // namespace

} // namespace Quillmere::Tasks::Core
