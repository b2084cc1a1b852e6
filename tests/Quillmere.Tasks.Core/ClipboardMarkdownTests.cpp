/*
 * Checks that tasks written as Markdown read back unchanged, and that lists and plain text from
 * elsewhere still become tasks. Export is first compared with exact text, then its output is fed
 * to Import. The import cases show three readings: the own format, then a common Markdown list,
 * then one task for each line that is not blank. The last tests call the standard reader directly
 * for its refusals and its marker widths.
 */
#include "Quillmere.Tasks.Core/ClipboardMarkdown.h"
#include "Quillmere.Tasks.Core/ClipboardStandardMarkdown.h"

#include "Quillmere.Foundation/Errors.h"

#include "tests/common/TestSupport.h"

#include <ostream>

namespace Quillmere::Tasks::Core {

// GoogleTest looks for a function of this name to print values in a failed comparison, which makes
// a mismatch between tasks readable.
static void PrintTo(const ClipboardTask& t, std::ostream* out)
{
    *out << "{\"" << t.Title.toStdString() << "\"" << (t.Completed ? " done" : " open") << " notes=\""
         << t.Notes.toStdString() << "\" [";
    for (const ClipboardChecklistItem& item : t.Checklist)
        *out << '(' << item.Title.toStdString() << (item.Checked ? ",x" : ",_") << ')';
    *out << "]}";
}

namespace {

using Foundation::ArgumentNullException;

// An empty literal gives an empty string that is not null, a difference that matters because
// Import rejects null.
QString Q(const char* text)
{
    return QString::fromUtf8(text);
}

ClipboardTask Task(const char* title, bool completed = false, const char* notes = "",
                   QList<ClipboardChecklistItem> checklist = {})
{
    return ClipboardTask{Q(title), completed, Q(notes), std::move(checklist)};
}

ClipboardChecklistItem Item(const char* title, bool checked = false)
{
    return ClipboardChecklistItem{Q(title), checked};
}

struct ExportCase {
    const char* Name;
    QList<ClipboardTask> Tasks;
    QString Expected;
};

TEST(ClipboardMarkdownTests, ExportWritesTheOwnFormat)
{
    // Checklist lines follow the task directly, while notes come after an empty line; both are
    // indented by four spaces. In titles a line feed becomes a backslash and n, and a backslash is
    // doubled so that the two stay distinct. A note line gains a leading backslash only if it
    // starts with an own-format box or a backslash, so "- [X] w" stays as it is. The notes
    // "a\r\n\rb\n" become four lines: a, an empty one, b and an empty one.
    const QList<ExportCase> cases = {
        {"nothing", {}, Q("")},
        {"one open task", {Task("Buy milk")}, Q("- [ ] Buy milk")},
        {"one completed task", {Task("Buy milk", true)}, Q("- [x] Buy milk")},
        {"checklist and notes", {Task("T", false, "n1\nn2", {Item("A", true), Item("B")})},
         Q("- [ ] T\n    - [x] A\n    - [ ] B\n\n    n1\n    n2")},
        {"several tasks, no empty line between", {Task("a"), Task("b", true, "n"), Task("c")},
         Q("- [ ] a\n- [x] b\n\n    n\n- [ ] c")},
        {"title escapes", {Task("a\nb\\c\rd", false, "", {Item("x\\n")})}, Q("- [ ] a\\nb\\\\c\\rd\n    - [ ] x\\\\n")},
        {"note lines that need escaping", {Task("t", false, "- [ ] x\n- [x] y\n\\z\n- [X] w\n-[ ] v")},
         Q("- [ ] t\n\n    \\- [ ] x\n    \\- [x] y\n    \\\\z\n    - [X] w\n    -[ ] v")},
        {"notes become canonical, empty lines kept", {Task("t", false, "a\r\n\rb\n")}, Q("- [ ] t\n\n    a\n    \n    b\n    ")},
        {"absent title", {ClipboardTask{QString(), false, QString(), {}}}, Q("- [ ] ")},
    };
    for (const ExportCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString text = ClipboardMarkdown::Export(c.Tasks);
        EXPECT_EQ(text, c.Expected);
        // The comparison above treats null and empty strings as equal, so this is checked apart. A
        // null result could not be passed to Import.
        EXPECT_FALSE(text.isNull());
    }
}

TEST(ClipboardMarkdownTests, ImportGivesBackWhatExportWrote)
{
    // The harder lists hold text that resembles the format itself, such as a title or a note line
    // starting with a box, or a literal backslash and n. They come back intact only if Export and
    // Import agree on the escapes.
    const QList<QList<ClipboardTask>> lists = {
        {},
        {Task("Buy milk")},
        {Task("a", true), Task("b")},
        {Task("T", false, "n1\nn2", {Item("A", true), Item("B")})},
        {Task("line\nbreak and \\ backslash\r", true, "", {Item("\\n literal")})},
        {Task("notes", false, "- [ ] looks like a task\n- [x] done one\n\\back\n  indented")},
        {Task("empty lines stay", false, "\nfirst\n\n\nlast\n"), Task("next")},
        {Task("only empty note lines", false, "\n\n")},
        {Task("  spaced title  "), Task("- [ ] nested box title")},
        {Task("emoji \U0001F600", false, "\U0001F600")},
    };
    for (const QList<ClipboardTask>& tasks : lists) {
        const QString text = ClipboardMarkdown::Export(tasks);
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(ClipboardMarkdown::Import(text), tasks);
        // Line ends changed on the way (the clipboard of another system) do not matter.
        QString crlf = text;
        crlf.replace(u'\n', QStringLiteral("\r\n"));
        // Only a real carriage return skips this check. One in a title is exported as a backslash
        // and r, so that list is tried too.
        if (!text.contains(u'\r')) {
            EXPECT_EQ(ClipboardMarkdown::Import(crlf), tasks);
        }
    }
}

struct ImportCase {
    const char* Name;
    QString Text;
    QList<ClipboardTask> Expected;
};

// One line that does not fit sends the whole text to the next reading, not just that line. An
// empty box after a checklist therefore turns all three lines into plain tasks with their markers
// kept.
TEST(ClipboardMarkdownTests, ImportReadsCommonTaskListsAndPlainLines)
{
    // Cases starting with "*" or "+" bypass the own format, which is why a leading link moves to
    // the notes there but stays in the title after "- [ ]". Indents are measured against the
    // marker: "1.  a" has a marker four columns wide, and the tab after two spaces must reach that
    // far for the note to belong to it. Note indents of 4 and 2 lose the smaller one, leaving "
    // deep" and "shallow".
    const QList<ImportCase> cases = {
        {"empty text", Q(""), {}},
        {"white space only", Q("  \n\t\n"), {}},
        {"own format with blank lines between tasks", Q("- [ ] a\n\n\n- [x] b\n"), {Task("a"), Task("b", true)}},
        {"upper-case box is the common form", Q("- [X] Done"), {Task("Done", true)}},
        {"nested checklist and note", Q("* [ ] a\n  * [x] b\n  some note"),
         {Task("a", false, "some note", {Item("b", true)})}},
        {"ordered markers", Q("1) first\n2. second"), {Task("first"), Task("second")}},
        {"ten digits are no marker", Q("1234567890. x"), {Task("1234567890. x")}},
        {"nine digits are a marker", Q("123456789. x"), {Task("x")}},
        {"leading link moves to the notes", Q("* [ ] [Docs](x/y) read"), {Task("Docs read", false, "[Docs](x/y)")}},
        {"leading link before other notes", Q("+ [Docs](x) read\n  more"),
         {Task("Docs read", false, "[Docs](x)\nmore")}},
        {"a link with an empty target stays", Q("* [Docs]() read"), {Task("[Docs]() read")}},
        {"own format keeps the whole link title", Q("- [ ] [Docs](x/y) read"), {Task("[Docs](x/y) read")}},
        {"lone bullet falls back to lines", Q("- "), {Task("-")}},
        {"empty box after the checklist falls back to lines", Q("* [ ] a\n  * [x] b\n  * [ ]"),
         {Task("* [ ] a"), Task("* [x] b"), Task("* [ ]")}},
        {"white-space title cannot come back", Q("- [ ]  \n- [ ] b"), {Task("- [ ]"), Task("- [ ] b")}},
        {"bad escape is read as a common list", Q("- [ ] a\\q"), {Task("a\\q")}},
        {"mixed own and common lines", Q("- [ ] a\n- b"), {Task("a"), Task("b")}},
        {"plain lines around items", Q("Intro\n- a\n  note\nOutro"), {Task("Intro"), Task("a", false, "note"), Task("Outro")}},
        {"indented top-level line is plain", Q("  - x"), {Task("- x")}},
        {"leading tab expands to an indent", Q("- a\n\tnote"), {Task("a", false, "note")}},
        {"tab after spaces expands to the next stop", Q("1.  a\n  \tnote"), {Task("a", false, "note")}},
        {"blank run inside the notes", Q("- a\n  x\n\n  y\n- b"), {Task("a", false, "x\n\ny"), Task("b")}},
        {"blank run before an unindented line ends the item", Q("- a\n\nplain"), {Task("a"), Task("plain")}},
        {"blank run before an indented line belongs to the item", Q("- a\n\n  note"), {Task("a", false, "note")}},
        {"smallest indent removed from the notes", Q("- a\n    deep\n  shallow"), {Task("a", false, "  deep\nshallow")}},
        {"escaped note lines decoded", Q("* a\n  \\- [ ] x\n  \\\\y\n  \\z"), {Task("a", false, "- [ ] x\n\\y\n\\z")}},
        {"ordered checklist items", Q("- a\n   1. [x] one\n   2) [ ] two"), {Task("a", false, "", {Item("one", true), Item("two")})}},
        {"checklist ends at the first other line", Q("- a\n  - [ ] b\n  text\n  - [x] c"),
         {Task("a", false, "text\n- [x] c", {Item("b")})}},
        {"box without a following space is title text", Q("* [x]y"), {Task("[x]y")}},
        {"five spaces after a marker count as one", Q("-     code\n  x"), {Task("code", false, "x")}},
    };
    for (const ImportCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(ClipboardMarkdown::Import(c.Text), c.Expected);
    }
}

TEST(ClipboardMarkdownTests, ImportOfAnAbsentTextIsAnArgumentError)
{
    // Catching by hand gives access to the parameter name and message. Null is an error here,
    // while empty text simply gives no tasks.
    try {
        ClipboardMarkdown::Import(QString());
        FAIL() << "expected an argument error";
    } catch (const ArgumentNullException& e) {
        EXPECT_EQ(e.ParamName(), QStringLiteral("text"));
        EXPECT_EQ(e.Message(), QStringLiteral("Value cannot be null."));
    }
}

TEST(ClipboardMarkdownTests, StandardReadingRefusesWhatItCannotRead)
{
    // An empty optional means the text was refused, and one item without a title refuses the whole
    // input, even after a readable "- a". Blank lines are not a refusal: they give a list with no
    // tasks.
    EXPECT_FALSE(ClipboardStandardMarkdown::Import({Q("- [x]")}).has_value());
    EXPECT_FALSE(ClipboardStandardMarkdown::Import({Q("- a"), Q("  - [ ]   ")}).has_value());
    const auto empty = ClipboardStandardMarkdown::Import({Q(""), Q("   ")});
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->isEmpty());
}

TEST(ClipboardMarkdownTests, MarkerLengthCoversTheMarkerAndItsSpaces)
{
    // A marker needs a space after it, so "-" gives 0 and "- " gives 2. Up to four spaces are
    // counted: "-    x" gives 1 + 4 = 5, but with five spaces only one counts, giving 2. Nine
    // digits, a dot and a space make 11, while a tenth digit or a leading space gives 0.
    const QList<std::pair<const char*, int>> cases = {
        {"", 0},        {"-", 0},         {"- ", 2},          {"-x", 0},          {"- x", 2},
        {"-    x", 5},  {"-     x", 2},   {"+ x", 2},         {"* x", 2},         {"1. x", 3},
        {"1) x", 3},    {"12.  x", 5},    {"123456789. x", 11}, {"1234567890. x", 0}, {"1.x", 0},
        {"a. x", 0},    {" - x", 0},      {"#  x", 0},
    };
    for (const auto& [line, expected] : cases) {
        SCOPED_TRACE(line);
        EXPECT_EQ(ClipboardStandardMarkdown::MarkerLength(Q(line)), expected);
    }
}

} // namespace

} // namespace Quillmere::Tasks::Core
