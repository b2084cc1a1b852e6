/*
 * Pins down how HTML is turned into plain notes text, and how character references are decoded on
 * their own. Both tests run a table of HtmlCase rows, with texts mostly built by Q, through one
 * call and compare the whole result. The first table covers tags, white space and skipped content;
 * the second covers references alone, so a wrong character can be told apart from a wrong block
 * break.
 */
#include "Quillmere.Tasks.Core/HtmlEntities.h"
#include "Quillmere.Tasks.Core/MarkupNotesText.h"

#include "tests/common/TestSupport.h"

namespace Quillmere::Tasks::Core {
namespace {

// One row of either table. Html is the input, which in the second test holds only text and
// references, and Name is what SCOPED_TRACE prints when the row fails.
struct HtmlCase {
    const char* Name;
    QString Html;
    QString Expected;
};

QString Q(const char* text)
{
    // The literals carry characters such as é and U+00A0, so they must reach this point as UTF-8
    // bytes. Reading stops at the first NUL, so no row can hold one.
    return QString::fromUtf8(text);
}

TEST(MarkupNotesTextTests, ProjectTurnsHtmlIntoNotesText)
{
    // A break only shows between two pieces of text: two br tags in a row give one line feed, and
    // breaks before the first or after the last text give none. Each table cell adds a tab after
    // itself and the closing row trims the last one, so a row keeps a tab only between cells. Tags
    // are recognised before references are decoded, so an encoded tag ends up as visible text.
    const QList<HtmlCase> cases = {
        {"empty", Q(""), Q("")},
        {"two paragraphs", Q("<p>a</p><p>b</p>"), Q("a\nb")},
        {"line break in a paragraph", Q("<p>a<br>b</p>"), Q("a\nb")},
        {"two line breaks make one", Q("a<br><br>b"), Q("a\nb")},
        {"self-closing and closing line breaks", Q("a<br/>b</br>c"), Q("a\nb\nc")},
        {"a break at the start sets nothing", Q("<div><p>a</p></div>"), Q("a")},
        {"list items", Q("<ul><li>a</li><li>b</li></ul>"), Q("a\nb")},
        {"headings and quotes", Q("<h1>T</h1><blockquote>q</blockquote>x"), Q("T\nq\nx")},
        {"inline tags do not break", Q("a <b>bold</b> <i>c</i>"), Q("a bold c")},
        {"white space collapses", Q("<p>  a \n\t b  </p>"), Q("a b")},
        {"white space between blocks is dropped", Q("<div>a</div>\n  <div>b</div>"), Q("a\nb")},
        {"trailing white space before a break is removed", Q("a  \t<br>  b"), Q("a\nb")},
        {"white space at the end stays collapsed", Q("a  "), Q("a ")},
        {"vertical tab counts as text", Q("a \v b"), Q("a \v b")},
        {"script dropped with its tag-like text", Q("a<script>if (x) { '<p>' }</script>b"), Q("ab")},
        {"style dropped", Q("<style>p { color: red }</style>t"), Q("t")},
        {"head dropped", Q("<html><head><title>T</title></head><body>B</body></html>"), Q("B")},
        {"tag names in any case", Q("<SCRIPT>x</Script>y<P>z"), Q("y\nz")},
        {"only the skipped element's closing tag ends skipping", Q("<style>a</p>b</style>c"), Q("c")},
        {"preformatted text kept", Q("<pre>a  b\n c</pre>"), Q("a  b\n c")},
        {"preformatted CR LF becomes canonical", Q("<pre>a\r\nb</pre>"), Q("a\nb")},
        {"preformatted keeps trailing spaces at a break", Q("<pre>a  <br>b</pre>"), Q("a  \nb")},
        {"after pre white space collapses again", Q("<pre> x </pre> a   b"), Q(" x \na b")},
        {"table cells add tabs", Q("<td>a</td><td>b</td>"), Q("a\tb\t")},
        {"header cells add tabs", Q("<th>a</th><th>b</th>"), Q("a\tb\t")},
        {"a closing row breaks and trims the last tab", Q("<table><tr><td>a</td><td>b</td></tr><tr><td>c</td></tr></table>"),
         Q("a\tb\nc")},
        {"entities decoded", Q("a &amp; b&nbsp;c"), Q("a & b\u00A0c")},
        {"non-breaking spaces are not collapsed", Q("&nbsp;&nbsp;x"), Q("\u00A0\u00A0x")},
        {"encoded tags are text", Q("&lt;p&gt;x"), Q("<p>x")},
        {"unclosed tag ends the text", Q("ab<c"), Q("ab")},
        {"unclosed quote in a tag ends the text", Q("a<x title=\"b>c"), Q("a")},
        {"quoted greater-than inside a tag", Q("<a title=\"x>y\" alt='p>q'>link</a>"), Q("link")},
        {"comment dropped", Q("a<!-- <p>x</p> -->b"), Q("ab")},
        {"unclosed comment drops the rest", Q("a<!-- b"), Q("a")},
        {"comment inside skipped content", Q("<script><!-- </script> -->x</script>y"), Q("y")},
        {"document type and processing instruction", Q("<!DOCTYPE html><?xml version=\"1.0\"?><p>x</p>"), Q("x")},
        {"a stray less-than sign starts a tag", Q("a < b > c"), Q("a c")},
        {"CR LF in text collapses", Q("a\r\nb"), Q("a b")},
    };
    for (const HtmlCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(MarkupNotesText::Project(c.Html), c.Expected);
    }
}

TEST(MarkupNotesTextTests, EntitiesDecodeNamedAndNumericReferences)
{
    const QString replacement(QChar(0xFFFD));
    // Zero, surrogates (57343 is 0xDFFF) and values above 0x10FFFF each become U+FFFD. 150 is 0x96
    // and gives the Windows-1252 en dash, while 0x81 has no character there and stays U+0081. Text
    // that forms no full reference is left as typed, and scanning goes on right after the failed
    // ampersand, so the second of two ampersands can still start a reference.
    const QList<HtmlCase> cases = {
        {"named", Q("&lt;&gt;&quot;&apos;&amp;"), Q("<>\"'&")},
        {"names are case-sensitive", Q("&eacute;&Eacute;&AMP;"), Q("éÉ&AMP;")},
        {"symbols", Q("&mdash;&hellip;&euro;&copy;&thetasym;"), Q("—…€©ϑ")},
        {"decimal", Q("&#65;&#0066;"), Q("AB")},
        {"hexadecimal", Q("&#x41;&#X42;&#x1F600;"), Q("AB\U0001F600")},
        {"zero", Q("&#0;"), replacement},
        {"a surrogate", Q("&#xD800;&#57343;"), replacement + replacement},
        {"beyond Unicode", Q("&#x110000;"), replacement},
        {"far beyond Unicode", Q("&#99999999999999999999999;"), replacement},
        {"Windows-1252 range", Q("&#150;&#x80;&#153;"), Q("–€™")},
        {"unassigned Windows-1252 value stays itself", Q("&#129;"), QString(QChar(0x81))},
        {"no semicolon", Q("&amp &#65 x"), Q("&amp &#65 x")},
        {"unknown name", Q("&bogus;&;"), Q("&bogus;&;")},
        {"no digits", Q("&#;&#x;&#xg;"), Q("&#;&#x;&#xg;")},
        {"a lone ampersand", Q("a & b &"), Q("a & b &")},
        {"a reference after a failed one", Q("&&amp;"), Q("&&")},
        {"an overlong name", Q("&thetasymx;"), Q("&thetasymx;")},
    };
    for (const HtmlCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(HtmlEntities::Decode(c.Html), c.Expected);
    }
}

} // namespace
} // namespace Quillmere::Tasks::Core
