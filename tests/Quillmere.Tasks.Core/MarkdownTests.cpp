/*
 * Checks how notes are parsed into blocks of styled spans, and which web link is picked from a
 * title and notes. Small builders make the expected spans and blocks, so a table row states just
 * the text, the style and the source position. The same rows are parsed again to check the
 * positions against the canonical notes, in which line ends are "\n". Generated texts with nested
 * stars cover emphasis inside emphasis, up to and far past the depth the parser reads.
 */
#include "Quillmere.Tasks.Core/Markdown.h"
#include "Quillmere.Tasks.Core/NotesText.h"
#include "Quillmere.Tasks.Core/TodoLinks.h"

#include "tests/common/TestSupport.h"

#include <ostream>

namespace Quillmere::Tasks::Core {

static void PrintTo(const MarkdownSpan& s, std::ostream* out)
{
    *out << "{\"" << s.Text.toStdString() << "\" @" << s.SourceStart << (s.Bold ? " bold" : "")
         << (s.Italic ? " italic" : "") << (s.Code ? " code" : "");
    if (s.Url)
        *out << " url=" << s.Url->toStdString();
    // The numbers come in the order in which BracketLink and BareLink fill MarkdownLinkSource, so
    // a printed mismatch can be compared with them directly.
    if (const auto& l = s.LinkSource)
        *out << " link(" << l->Start << ',' << l->End << ',' << l->LabelStart << ',' << l->LabelEnd << ','
             << l->UrlStart << ',' << l->UrlEnd << ')';
    *out << '}';
}

// Calls the span printer directly for its spans, so that one has to be declared first.
static void PrintTo(const MarkdownBlock& b, std::ostream* out)
{
    *out << "Block(kind=" << int(b.Kind) << " level=" << b.Level;
    if (b.Number)
        *out << " number=" << b.Number->toStdString();
    *out << " [";
    for (const MarkdownSpan& s : b.Spans)
        PrintTo(s, out);
    *out << "])";
}

namespace {

// The start is that of the visible text, behind any markers: in "a **b** c" the bold b is at 4.
MarkdownSpan Plain(const QString& text, int start, bool bold = false, bool italic = false)
{
    return MarkdownSpan{text, bold, italic, false, std::nullopt, start, std::nullopt};
}

// The text is what stands between the backticks or the fence lines, and start is its first
// character, not that of the marker.
MarkdownSpan Code(const QString& text, int start, bool bold = false, bool italic = false)
{
    return MarkdownSpan{text, bold, italic, true, std::nullopt, start, std::nullopt};
}

// Takes the position of the opening bracket and derives the rest; ends are exclusive. For
// "[site](x/y)" at 0 the label runs from 1 to 5, the target starts two further on, behind "](",
// and runs from 7 to 10, and the link ends at 11, behind the closing parenthesis. The span itself
// starts at the label.
MarkdownSpan BracketLink(const QString& label, const QString& url, int at, bool bold = false, bool italic = false)
{
    const int labelEnd = at + 1 + int(label.size());
    const int urlEnd = labelEnd + 2 + int(url.size());
    return MarkdownSpan{label, bold, italic, false, url, at + 1,
                        MarkdownLinkSource{at, urlEnd + 1, at + 1, labelEnd, labelEnd + 2, urlEnd}};
}

// An address standing alone is its own label, so link, label and target share one range, with
// nothing added for brackets.
MarkdownSpan BareLink(const QString& url, int at)
{
    const int end = at + int(url.size());
    return MarkdownSpan{url, false, false, false, url, at, MarkdownLinkSource{at, end, at, end, at, end}};
}

// A level is given for headings alone, and number holds the digits without the dot: "12. item"
// expects "12".
MarkdownBlock Block(MarkdownBlockKind kind, QList<MarkdownSpan> spans, int level = 0,
                    std::optional<QString> number = std::nullopt)
{
    return MarkdownBlock{kind, std::move(spans), level, std::move(number)};
}

MarkdownBlock Para(QList<MarkdownSpan> spans)
{
    return Block(MarkdownBlockKind::Paragraph, std::move(spans));
}

// Start positions in Expected count in the canonical text. In "a\r\n**b**\rc" the CR LF counts as
// one, so b is at 4 and c at 8.
struct ParseCase {
    const char* Name;
    QString Notes;
    QList<MarkdownBlock> Expected;
};

const QString Emoji = QString::fromUcs4(U"\U0001F600");   // two UTF-16 units
// As the letter takes two UTF-16 units, looking at the single unit before a marker would show a
// low surrogate, which is no letter; the rows using it fail unless the whole code point is read.
const QString MathBoldA = QString::fromUcs4(U"\U0001D400"); // a letter outside the BMP

// Line breaks separate blocks, so "a\n" gives two paragraphs, the last one without spans, while an
// empty text gives no block at all. Block prefixes count only at the very start of a line, but a
// fence may be indented. In "```js\ncode\n```\nafter" the fence line takes 0 to 5, so the code
// starts at 6 and the next paragraph at 15.
QList<ParseCase> ParseCases()
{
    using K = MarkdownBlockKind;
    return {
        {"empty", QStringLiteral(""), {}},
        {"absent", QString(), {}},
        {"trailing line break ends with an empty paragraph", QStringLiteral("a\n"), {Para({Plain("a", 0)}), Para({})}},
        {"empty lines count", QStringLiteral("\n\nb"), {Para({}), Para({}), Para({Plain("b", 2)})}},
        {"heading level 2", QStringLiteral("## Title"), {Block(K::Heading, {Plain("Title", 3)}, 2)}},
        {"heading level 1 and 3", QStringLiteral("# a\n### b"),
         {Block(K::Heading, {Plain("a", 2)}, 1), Block(K::Heading, {Plain("b", 8)}, 3)}},
        {"four hashes", QStringLiteral("#### Title"), {Para({Plain("#### Title", 0)})}},
        {"hash without space", QStringLiteral("#Title"), {Para({Plain("#Title", 0)})}},
        {"indented hash", QStringLiteral("  # Title"), {Para({Plain("  # Title", 0)})}},
        {"dash bullet", QStringLiteral("- item"), {Block(K::Bullet, {Plain("item", 2)})}},
        {"star bullet", QStringLiteral("* item"), {Block(K::Bullet, {Plain("item", 2)})}},
        {"dash without space", QStringLiteral("-item"), {Para({Plain("-item", 0)})}},
        {"indented dash", QStringLiteral(" - item"), {Para({Plain(" - item", 0)})}},
        {"numbered", QStringLiteral("12. item"), {Block(K::Numbered, {Plain("item", 4)}, 0, QStringLiteral("12"))}},
        {"numbered without space", QStringLiteral("12.item"), {Para({Plain("12.item", 0)})}},
        {"lettered", QStringLiteral("a. item"), {Para({Plain("a. item", 0)})}},
        {"empty bullet", QStringLiteral("- "), {Block(K::Bullet, {})}},
        {"fence with language", QStringLiteral("```js\ncode\n```\nafter"),
         {Block(K::Code, {Code("code", 6)}), Para({Plain("after", 15)})}},
        {"unclosed fence takes the rest", QStringLiteral("a\n```\nx\n**y**"),
         {Para({Plain("a", 0)}), Block(K::Code, {Code("x\n**y**", 6)})}},
        {"indented fence with language", QStringLiteral("  ```py\nx\n  ```"), {Block(K::Code, {Code("x", 8)})}},
        {"lone fence at the end", QStringLiteral("```"), {Block(K::Code, {Code("", 3)})}},
        {"empty code block", QStringLiteral("```\n```\nz"), {Block(K::Code, {Code("", 4)}), Para({Plain("z", 8)})}},
        {"bold in the middle", QStringLiteral("a **b** c"),
         {Para({Plain("a ", 0), Plain("b", 4, true), Plain(" c", 7)})}},
        {"italic inside bold", QStringLiteral("**a *b* c**"),
         {Para({Plain("a ", 2, true), Plain("b", 5, true, true), Plain(" c", 7, true)})}},
        {"underscore strong", QStringLiteral("__x__"), {Para({Plain("x", 2, true)})}},
        {"snake case", QStringLiteral("snake_case_name"), {Para({Plain("snake_case_name", 0)})}},
        {"underscore italic", QStringLiteral("_x_"), {Para({Plain("x", 1, false, true)})}},
        {"underscore after a letter outside the BMP", MathBoldA + QStringLiteral("_x_"),
         {Para({Plain(MathBoldA + QStringLiteral("_x_"), 0)})}},
        {"star followed by space", QStringLiteral("a * b"), {Para({Plain("a * b", 0)})}},
        {"star without closer", QStringLiteral("a *b"), {Para({Plain("a *b", 0)})}},
        {"closer after white space is no closer", QStringLiteral("*a *"), {Para({Plain("*a *", 0)})}},
        {"empty strong pair", QStringLiteral("****"), {Para({Plain("**", 1, false, true)})}},
        {"bracket link", QStringLiteral("[site](x/y)"), {Para({BracketLink("site", "x/y", 0)})}},
        {"bracket link with text around", QStringLiteral("go [a](b) now"),
         {Para({Plain("go ", 0), BracketLink("a", "b", 3), Plain(" now", 9)})}},
        {"link label is literal", QStringLiteral("[*a*](u)"), {Para({BracketLink("*a*", "u", 0)})}},
        {"link inside italic", QStringLiteral("*[a](b)*"), {Para({BracketLink("a", "b", 1, false, true)})}},
        {"link target with blank", QStringLiteral("[site](a b)"), {Para({Plain("[site](a b)", 0)})}},
        {"links sharing one closing parenthesis, blank in both targets", QStringLiteral("[a](b[c](d e)"),
         {Para({Plain("[a](b[c](d e)", 0)})}},
        {"a blank in the first target only", QStringLiteral("[a](b c[d](e)"),
         {Para({Plain("[a](b c", 0), BracketLink("d", "e", 7)})}},
        {"a blank after the first link, in the second target", QStringLiteral("[a](b)[c](d e)"),
         {Para({BracketLink("a", "b", 0), Plain("[c](d e)", 6)})}},
        {"a blank after the last link", QStringLiteral("[a](b)[c](d) e"),
         {Para({BracketLink("a", "b", 0), BracketLink("c", "d", 6), Plain(" e", 12)})}},
        {"empty label", QStringLiteral("[](x)"), {Para({Plain("[](x)", 0)})}},
        {"empty target", QStringLiteral("[a]()"), {Para({Plain("[a]()", 0)})}},
        {"unclosed target", QStringLiteral("[a](b"), {Para({Plain("[a](b", 0)})}},
        {"bare address with trailing punctuation", QStringLiteral("see http://a.com)."),
         {Para({Plain("see ", 0), BareLink("http://a.com", 4), Plain(").", 16)})}},
        {"bare address in any letter case", QStringLiteral("HTTPS://A.COM/x?y=1"),
         {Para({BareLink("HTTPS://A.COM/x?y=1", 0)})}},
        {"bare address runs to white space", QStringLiteral("http://a.com/**b** c"),
         {Para({BareLink("http://a.com/**b**", 0), Plain(" c", 18)})}},
        {"bare address in a heading", QStringLiteral("# http://a.com"),
         {Block(K::Heading, {BareLink("http://a.com", 2)}, 1)}},
        {"bare address after a letter", QStringLiteral("xhttp://a.com"), {Para({Plain("xhttp://a.com", 0)})}},
        {"bare address after a digit", QStringLiteral("1https://a.com"), {Para({Plain("1https://a.com", 0)})}},
        {"bare address after a letter outside the BMP", MathBoldA + QStringLiteral("http://a.com"),
         {Para({Plain(MathBoldA + QStringLiteral("http://a.com"), 0)})}},
        {"bare address after punctuation", QStringLiteral("(http://a.com)"),
         {Para({Plain("(", 0), BareLink("http://a.com", 1), Plain(")", 13)})}},
        {"scheme only", QStringLiteral("http://"), {Para({Plain("http://", 0)})}},
        {"scheme and punctuation only", QStringLiteral("https://.,"), {Para({Plain("https://.,", 0)})}},
        {"code span", QStringLiteral("a `code` b"), {Para({Plain("a ", 0), Code("code", 3), Plain(" b", 8)})}},
        {"markers inside code stay literal", QStringLiteral("`[a](b) *x* http://a.com`"),
         {Para({Code("[a](b) *x* http://a.com", 1)})}},
        {"empty backtick pair", QStringLiteral("``"), {Para({Plain("``", 0)})}},
        {"lone backtick", QStringLiteral("a ` b"), {Para({Plain("a ` b", 0)})}},
        {"code inside bold", QStringLiteral("**`c`**"), {Para({Code("c", 3, true)})}},
        {"CR LF line ends", QStringLiteral("a\r\n**b**\rc"),
         {Para({Plain("a", 0)}), Para({Plain("b", 4, true)}), Para({Plain("c", 8)})}},
        {"positions count UTF-16 units", Emoji + QStringLiteral(" **b**"),
         {Para({Plain(Emoji + u' ', 0), Plain("b", 5, true)})}},
        {"numbered with bold", QStringLiteral("1. **a**"),
         {Block(K::Numbered, {Plain("a", 5, true)}, 0, QStringLiteral("1"))}},
    };
}

// "*a *a ... x***...": each star opens an emphasis closed only by the last star of the run after it, so
// every level encloses the next one.
QString NestedEmphasis(int depth)
{
    QString text;
    for (int i = 0; i < depth; ++i)
        text += QStringLiteral("*a ");
    // The closing run needs exactly depth stars to match the openers; a depth of 2 gives "*a *a
    // x**".
    return text + u'x' + QString(depth, u'*');
}

TEST(MarkdownTests, ParseReadsEveryCase)
{
    for (const ParseCase& c : ParseCases()) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Markdown::Parse(c.Notes), c.Expected);
    }
}

TEST(MarkdownTests, SourcePositionsPointAtTheVisibleText)
{
    // Every span's text stands at its position in the canonical notes: buffered text, code, labels and
    // addresses are single runs, and a code block's lines are joined with the "\n" that separates them.
    QList<QString> texts = {
        QStringLiteral("# T *i* **b**\r\n- [l](u) `c` http://x.io\n12. _e_ __s__\n```\nq\nr\n```\nz"),
        NestedEmphasis(40),
    };
    // Reusing the parse table means that a row added there has its positions checked here as well.
    for (const ParseCase& c : ParseCases())
        texts.append(c.Notes);
    for (const QString& notes : texts) {
        SCOPED_TRACE(notes.toStdString());
        // Positions would be off in the raw notes wherever a line ends in CR LF: in "a\r\n**b**"
        // the b is at 5, but at 4 in the canonical text.
        const QString canonical = NotesText::Canonical(notes);
        for (const MarkdownBlock& block : Markdown::Parse(notes)) {
            for (const MarkdownSpan& span : block.Spans) {
                // An empty code block has an empty span, possibly at the very end of the notes;
                // QString treats null and empty as equal, so this holds whichever mid returns.
                EXPECT_EQ(canonical.mid(span.SourceStart, span.Text.size()), span.Text);
                if (const auto& link = span.LinkSource) {
                    // Relies on a span with a LinkSource also having a Url, which is read here
                    // without a check.
                    EXPECT_EQ(canonical.mid(link->UrlStart, link->UrlEnd - link->UrlStart), *span.Url);
                    EXPECT_EQ(canonical.mid(link->LabelStart, link->LabelEnd - link->LabelStart), span.Text);
                }
            }
        }
    }
}

TEST(MarkdownTests, PlainTextJoinsTheSpans)
{
    const auto blocks = Markdown::Parse(QStringLiteral("a **b** [c](d) `e`"));
    // Has to be an ASSERT, because blocks[0] is read next and must exist.
    ASSERT_EQ(blocks.size(), 1);
    // A link adds its label and not its target, so the d is missing from the joined text.
    EXPECT_EQ(blocks[0].PlainText(), QStringLiteral("a b c e"));
    EXPECT_EQ(MarkdownBlock{}.PlainText(), QString());
}

TEST(MarkdownTests, NestedEmphasisIsReadLevelByLevel)
{
    const auto blocks = Markdown::Parse(NestedEmphasis(4));
    ASSERT_EQ(blocks.size(), 1);
    EXPECT_EQ(blocks[0].PlainText(), QStringLiteral("a a a a x"));
    // Italic is a flag and not a count, so the innermost x looks the same as the outermost a; the
    // literal stars would show up in the plain text above if a level had been missed.
    for (const MarkdownSpan& span : blocks[0].Spans)
        EXPECT_TRUE(span.Italic);
}

TEST(MarkdownTests, VeryDeepEmphasisStaysLiteralPastTheNestingLimit)
{
    constexpr int Depth = 5000;
    // Must equal the parser's nesting limit, so a change of that limit has to be made here too.
    constexpr int ReadLevels = 32;
    const auto blocks = Markdown::Parse(NestedEmphasis(Depth));
    ASSERT_EQ(blocks.size(), 1);
    const QString plain = blocks[0].PlainText();
    // Each level that is read uses up one opening and one closing star, so 10000 stars less 64
    // leaves 9936. Only the number is checked, not which stars stay; the counts of the letters
    // show that no text is lost on the way.
    EXPECT_EQ(plain.count(u'*'), 2 * Depth - 2 * ReadLevels);
    EXPECT_EQ(plain.count(u'a'), Depth);
    EXPECT_TRUE(plain.contains(u'x'));
}

struct LinkCase {
    const char* Name;
    QString Title;
    QString Notes;
    std::optional<QString> Expected;
};

// The title is searched before the notes, and addresses that are relative, lack a host or use
// another scheme are passed over instead of ending the search. An address inside a code span does
// not count, as the "none at all" row shows.
TEST(MarkdownTests, FirstWebLinkFindsTheFirstAbsoluteWebAddress)
{
    const QList<LinkCase> cases = {
        {"title wins over notes", "see http://title.example/a", "[n](https://notes.example)",
         QStringLiteral("http://title.example/a")},
        {"other schemes are passed over", "", "[mail](mailto:a@b.c) then [web](https://b.example/x)",
         QStringLiteral("https://b.example/x")},
        {"relative targets are passed over", "[a](x/y)", "http://n.example", QStringLiteral("http://n.example")},
        {"no host is no web link", "[a](http://)", "", std::nullopt},
        {"none at all", "plain", "**bold** `http://code.example`", std::nullopt},
        {"absent texts", QString(), QString(), std::nullopt},
        {"upper-case scheme", "", "[x](HTTPS://Up.Example/P)", QStringLiteral("https://up.example/P")},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto url = TodoLinks::FirstWebLink(c.Title, c.Notes);
        // Comparing presence first keeps the dereference of Expected below valid; a mismatch ends
        // the test, so later rows are not run.
        ASSERT_EQ(url.has_value(), c.Expected.has_value());
        if (url) {
            EXPECT_EQ(url->toString(), *c.Expected);
        }
    }
}

} // namespace

} // namespace Quillmere::Tasks::Core
