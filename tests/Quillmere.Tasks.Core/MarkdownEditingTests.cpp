/*
 * Runs formatting commands and pastes against a text and a selection, and compares both the new
 * text and the new selection. Tables drive Apply and Paste; further tests feed the result of one
 * Apply into the next to show that toggles and indentation return to the start. Positions are
 * UTF-16 units in the text after its line ends became "\n". An edge inside a surrogate pair is
 * moved to the pair's start by Apply but refused by Paste.
 */
#include "Quillmere.Tasks.Core/MarkdownEditing.h"

#include "Quillmere.Foundation/Errors.h"

#include "tests/common/TestSupport.h"

#include <ostream>
#include <typeinfo>

namespace Quillmere::Tasks::Core {

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stand in the namespace of
// MarkdownEdit; in the unnamed namespace below it would not be found.
static void PrintTo(const MarkdownEdit& e, std::ostream* out)
{
    *out << "{\"" << e.Text.toStdString() << "\" (" << e.Start << ',' << e.Length << ")}";
}

namespace {

using Foundation::ArgumentException;
using C = MarkdownCommand;

// Start and Length may lie outside the text or split a surrogate pair on purpose, while Expected
// holds the selection as it stands in the new text, shifted by the markers added or removed.
struct EditCase {
    const char* Name;
    QString Text;
    int Start;
    int Length;
    MarkdownCommand Command;
    MarkdownEdit Expected;
};

const QString Emoji = QString::fromUcs4(U"\U0001F600"); // two UTF-16 units

QString Q(const char* text)
{
    return QString::fromUtf8(text);
}

// Bold on "a word" with 2, 4 puts two stars at 2 and two at 6, so the word now starts at 4 and
// keeps its length. Italic goes by the number of stars around the selection: two mean bold only,
// so a third is added, while one or three include an italic star, which is taken away.
QList<EditCase> EditCases()
{
    // Index 2 lies between the halves of the emoji. A selection of 2, 1 therefore becomes 1 to 3,
    // and the two stars put before it move its start to 3.
    const QString aEb = u'a' + Emoji + u'b'; // a, high, low, b
    // In the fence case with 5, 5 the selection runs from 5 to 10, just behind the line break at
    // 9. Dropping the opening fence line takes 4 off both edges, giving 1 and 6, and the end is
    // then held to the 5 characters left, hence 1, 4.
    return {
        // Character pairs
        {"bold wraps the selected word", Q("a word"), 2, 4, C::Bold, {Q("a **word**"), 4, 4}},
        {"bold again unwraps", Q("a **word**"), 4, 4, C::Bold, {Q("a word"), 2, 4}},
        {"bold on selected markers unwraps", Q("**x**"), 0, 5, C::Bold, {Q("x"), 0, 1}},
        {"italic with nothing selected", Q(""), 0, 0, C::Italic, {Q("**"), 1, 0}},
        {"italic removes surrounding stars", Q("*x*"), 1, 1, C::Italic, {Q("x"), 0, 1}},
        {"italic inside bold adds a third star", Q("**x**"), 2, 1, C::Italic, {Q("***x***"), 3, 1}},
        {"italic on selected bold wraps", Q("**x**"), 0, 5, C::Italic, {Q("***x***"), 1, 5}},
        {"italic on selected italic unwraps", Q("*x*"), 0, 3, C::Italic, {Q("x"), 0, 1}},
        {"italic inside bold-italic unwraps", Q("***x***"), 3, 1, C::Italic, {Q("**x**"), 2, 1}},
        {"strike-through", Q("a"), 0, 1, C::StrikeThrough, {Q("~~a~~"), 2, 1}},
        {"strike-through off", Q("~~a~~"), 2, 1, C::StrikeThrough, {Q("a"), 0, 1}},
        {"highlight", Q("a"), 0, 1, C::Highlight, {Q("::a::"), 2, 1}},
        {"inline code", Q("x a y"), 2, 1, C::Code, {Q("x `a` y"), 3, 1}},
        {"inline code off", Q("`a`"), 0, 3, C::Code, {Q("a"), 0, 1}},
        {"marker at the text's start only", Q("**a"), 2, 1, C::Bold, {Q("****a**"), 4, 1}},
        // Links
        {"link wraps the label", Q("site"), 0, 4, C::Link, {Q("[site]()"), 1, 4}},
        {"link again restores the label", Q("[site]()"), 1, 4, C::Link, {Q("site"), 0, 4}},
        {"link on a whole link keeps the label", Q("[site](x)"), 0, 9, C::Link, {Q("site"), 0, 4}},
        {"link with parentheses in the target", Q("a [b](c(d)e) f"), 3, 1, C::Link, {Q("a b f"), 2, 1}},
        {"link with an escaped parenthesis", Q("[b](c\\)d)"), 1, 1, C::Link, {Q("b"), 0, 1}},
        {"link without a closing parenthesis wraps", Q("[b](c"), 1, 1, C::Link, {Q("[[b]()](c"), 2, 1}},
        {"link with nothing selected", Q("ab"), 1, 0, C::Link, {Q("a[]()b"), 2, 0}},
        // Line prefixes
        {"list replaces a heading", Q("# Title"), 0, 0, C::List, {Q("- Title"), 0, 0}},
        {"list toggles off", Q("- Title"), 4, 0, C::List, {Q("Title"), 2, 0}},
        {"list on a plain line moves the caret behind the prefix", Q("Title"), 0, 0, C::List, {Q("- Title"), 2, 0}},
        {"task list replaces a done box and keeps the indent", Q("  - [x] done"), 0, 0, C::TaskList,
         {Q("  - [ ] done"), 0, 0}},
        {"task list toggles off", Q("- [ ] a"), 6, 1, C::TaskList, {Q("a"), 0, 1}},
        {"task list over a cancelled box", Q("* [~] a"), 6, 0, C::TaskList, {Q("- [ ] a"), 6, 0}},
        {"heading replaces a level-2 heading", Q("## x"), 3, 1, C::Heading, {Q("# x"), 2, 1}},
        {"heading toggles off", Q("# x"), 2, 1, C::Heading, {Q("x"), 0, 1}},
        {"heading over seven hashes adds a prefix", Q("####### x"), 0, 0, C::Heading, {Q("# ####### x"), 2, 0}},
        {"numbered list on three lines", Q("a\nb\nc"), 0, 5, C::NumberedList, {Q("1. a\n1. b\n1. c"), 3, 11}},
        {"numbered list replaces another number", Q("12. a"), 4, 1, C::NumberedList, {Q("1. a"), 3, 1}},
        {"numbered list off", Q("1. a"), 3, 1, C::NumberedList, {Q("a"), 0, 1}},
        {"a selection ending after a line break keeps to its line", Q("a\nb"), 0, 2, C::List, {Q("- a\nb"), 2, 2}},
        {"a caret at a line's end", Q("a\nb"), 1, 0, C::List, {Q("- a\nb"), 3, 0}},
        {"only the touched lines", Q("x\na\nb\ny"), 4, 1, C::List, {Q("x\na\n- b\ny"), 6, 1}},
        {"a start at a line end takes that line", Q("x\na\nb\ny"), 3, 2, C::List, {Q("x\n- a\n- b\ny"), 5, 4}},
        {"selection from the middle of a line", Q("ab\ncd"), 1, 3, C::List, {Q("- ab\n- cd"), 3, 5}},
        {"increase indent on two lines", Q("a\nb"), 0, 3, C::IncreaseIndent, {Q("  a\n  b"), 2, 5}},
        {"decrease indent removes one space", Q(" x"), 1, 1, C::DecreaseIndent, {Q("x"), 0, 1}},
        {"decrease indent removes at most two", Q("    x"), 0, 5, C::DecreaseIndent, {Q("  x"), 0, 3}},
        {"decrease indent without spaces changes nothing", Q("x"), 1, 0, C::DecreaseIndent, {Q("x"), 1, 0}},
        {"tabs before a prefix are kept", Q("\t- a"), 0, 0, C::List, {Q("\ta"), 0, 0}},
        // Code blocks
        {"code block wraps a line", Q("x"), 0, 1, C::CodeBlock, {Q("```\nx\n```"), 4, 1}},
        {"code block again removes the fences", Q("```\nx\n```"), 4, 1, C::CodeBlock, {Q("x"), 0, 1}},
        {"code block on a selected block unwraps it", Q("```\nx\ny\n```"), 0, 11, C::CodeBlock, {Q("x\ny"), 0, 3}},
        {"code block in the middle of a text", Q("a\nb\nc"), 2, 1, C::CodeBlock, {Q("a\n```\nb\n```\nc"), 6, 1}},
        {"code block with a caret", Q("ab"), 1, 0, C::CodeBlock, {Q("```\nab\n```"), 5, 0}},
        {"code block off with the selection ending after the line break before the closing fence",
         Q("```\n`````\n```"), 5, 5, C::CodeBlock, {Q("`````"), 1, 4}},
        // Canonical text and clamping
        {"positions count in the canonical text", Q("a\r\nword"), 2, 4, C::Bold, {Q("a\n**word**"), 4, 4}},
        {"selection clamped to the text", Q("ab"), -5, 100, C::Bold, {Q("**ab**"), 2, 2}},
        {"start past the end", Q("ab"), 5, 1, C::Bold, {Q("ab****"), 4, 0}},
        {"negative length", Q("ab"), 1, -3, C::Italic, {Q("a**b"), 2, 0}},
        // Surrogate pairs: an edge inside a pair moves to the pair's start
        {"start inside a pair", aEb, 2, 1, C::Bold, {Q("a**") + Emoji + Q("**b"), 3, 2}},
        {"end inside a pair", aEb, 0, 2, C::Bold, {Q("**a**") + Emoji + u'b', 2, 1}},
        {"caret inside a pair", aEb, 2, 0, C::Italic, {Q("a**") + Emoji + u'b', 2, 0}},
        {"whole pair selected", aEb, 1, 2, C::Link, {Q("a[") + Emoji + Q("]()b"), 2, 2}},
    };
}

TEST(MarkdownEditingTests, ApplyGivesTheNewTextAndSelection)
{
    for (const EditCase& c : EditCases()) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(MarkdownEditing::Apply(c.Text, c.Start, c.Length, c.Command), c.Expected);
    }
}

// The second call finds its markers only through the selection returned by the first, so the right
// text with a misplaced selection would fail here too.
TEST(MarkdownEditingTests, EveryCommandTogglesBackOnItsOwnResult)
{
    // A member may share the struct's name only while the struct declares no constructor of its
    // own.
    struct Start {
        QString Text;
        int Start;
        int Length;
    };
    // None of these texts has markers or prefixes, so the first call has to add and the second has
    // to remove.
    const QList<Start> starts = {
        {Q("a word here"), 2, 4},
        {Q("one\ntwo\nthree"), 4, 3},
        {Q("one\ntwo\nthree"), 0, 13},
        {Q("x"), 0, 1},
    };
    // The two indent commands are left out because they do not toggle: a second increase would
    // indent further.
    const QList<MarkdownCommand> commands = {C::Bold,    C::Italic,       C::StrikeThrough, C::Highlight,
                                             C::Code,    C::Link,         C::CodeBlock,     C::Heading,
                                             C::List,    C::NumberedList, C::TaskList};
    for (const Start& s : starts) {
        for (const MarkdownCommand command : commands) {
            SCOPED_TRACE(s.Text.toStdString() + " / command " + std::to_string(int(command)));
            const MarkdownEdit once = MarkdownEditing::Apply(s.Text, s.Start, s.Length, command);
            // Without this check a command that changed nothing would pass the round trip.
            EXPECT_NE(once.Text, s.Text);
            EXPECT_EQ(MarkdownEditing::Apply(once.Text, once.Start, once.Length, command),
                      (MarkdownEdit{s.Text, s.Start, s.Length}));
        }
    }
}

TEST(MarkdownEditingTests, IndentationRoundTrips)
{
    const QString text = Q("a\n  b\nc");
    const MarkdownEdit in = MarkdownEditing::Apply(text, 0, 7, C::IncreaseIndent);
    // Three lines gain 2 characters each, from 7 to 13, and the selection starts behind the first
    // new indent, hence 2, 11. Decreasing takes at most two spaces from a line, so b keeps the
    // indent it had before.
    EXPECT_EQ(in, (MarkdownEdit{Q("  a\n    b\n  c"), 2, 11}));
    EXPECT_EQ(MarkdownEditing::Apply(in.Text, in.Start, in.Length, C::DecreaseIndent), (MarkdownEdit{text, 0, 7}));
}

TEST(MarkdownEditingTests, UnknownCommandIsAnArgumentError)
{
    // These values must name no command; a new MarkdownCommand with the value 13 would make this
    // test fail.
    for (const int value : {13, -1, 1000}) {
        SCOPED_TRACE(value);
        try {
            MarkdownEditing::Apply(Q("a"), 0, 1, static_cast<MarkdownCommand>(value));
            ADD_FAILURE() << "expected an argument error";
        } catch (const ArgumentException& e) {
            // A plain argument error, not its out-of-range kind.
            EXPECT_EQ(typeid(e), typeid(ArgumentException));
            EXPECT_EQ(e.ParamName(), QStringLiteral("command"));
            EXPECT_EQ(e.Message(), QStringLiteral("The value is not a formatting command."));
        }
    }
}

// Expected has length 0 throughout, as pasting leaves a caret behind the inserted text and no
// selection.
struct PasteCase {
    const char* Name;
    QString Text;
    int Start;
    int Length;
    QString Pasted;
    MarkdownEdit Expected;
};

TEST(MarkdownEditingTests, PasteInsertsTextOrMakesALink)
{
    // A link is made when something is selected and the pasted text, once trimmed, is an http or
    // https address with a host and no white space; otherwise the text goes in untrimmed. In the
    // first row "[word](" takes 7, the address 23 and ")" 1, which from position 2 puts the caret
    // at 33.
    const QList<PasteCase> cases = {
        {"web address over a word", Q("a word"), 2, 4, Q("https://x.example/p?q=1"),
         {Q("a [word](https://x.example/p?q=1)"), 33, 0}},
        {"the address is trimmed", Q("word"), 0, 4, Q(" http://x.example\r\n"), {Q("[word](http://x.example)"), 24, 0}},
        {"upper-case scheme", Q("w"), 0, 1, Q("HTTP://X.EXAMPLE"), {Q("[w](HTTP://X.EXAMPLE)"), 21, 0}},
        {"no selection inserts the address", Q("ab"), 1, 0, Q("https://x.example"), {Q("ahttps://x.exampleb"), 18, 0}},
        {"pasted text with a space", Q("word"), 0, 4, Q("https://x.example y"), {Q("https://x.example y"), 19, 0}},
        {"another scheme", Q("word"), 0, 4, Q("ftp://x.example"), {Q("ftp://x.example"), 15, 0}},
        {"an address without a host", Q("word"), 0, 4, Q("http://"), {Q("http://"), 7, 0}},
        {"plain text replaces the selection, untrimmed", Q("a word"), 2, 4, Q(" x "), {Q("a  x "), 5, 0}},
        {"pasted line ends become canonical", Q("ab"), 1, 0, Q("x\r\ny\rz"), {Q("ax\ny\nzb"), 6, 0}},
        {"positions count in the canonical text", Q("a\r\nb"), 2, 1, Q("c"), {Q("a\nc"), 3, 0}},
        {"selection clamped", Q("ab"), 7, 3, Q("c"), {Q("abc"), 3, 0}},
        {"nothing pasted", Q("ab"), 0, 1, QString(), {Q("b"), 0, 0}},
        {"around a whole surrogate pair", u'a' + Emoji, 1, 2, Q("x"), {Q("ax"), 2, 0}},
    };
    for (const PasteCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(MarkdownEditing::Paste(c.Text, c.Start, c.Length, c.Pasted), c.Expected);
    }
}

// Replacing half a pair would leave a lone surrogate in the text, so Paste throws where Apply
// would move the edge.
TEST(MarkdownEditingTests, PasteRefusesASelectionThatSplitsASurrogatePair)
{
    const QString text = u'a' + Emoji + u'b';
    struct Selection {
        int Start;
        int Length;
    };
    // The pair fills 1 and 2, so position 2 is its inside: a caret there, a start there, and two
    // selections that end there. The parameter named is start even when only the end splits the
    // pair.
    for (const Selection s : {Selection{2, 0}, Selection{2, 1}, Selection{0, 2}, Selection{1, 1}}) {
        SCOPED_TRACE(std::to_string(s.Start) + "," + std::to_string(s.Length));
        try {
            MarkdownEditing::Paste(text, s.Start, s.Length, Q("x"));
            // FAIL returns from the test, so selections after an accepted one are not tried.
            FAIL() << "expected an argument error";
        } catch (const ArgumentException& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Selection splits a surrogate pair."));
            EXPECT_EQ(e.ParamName(), QStringLiteral("start"));
        }
    }
}

} // namespace

} // namespace Quillmere::Tasks::Core
