/*
 * Checks how clipboard data becomes the plain text that a paste inserts. One part reads RTF
 * directly from a table of inputs, where malformed data gives no value instead of partial text.
 * The other part goes through mime data, choosing between plain text, RTF and HTML, and cuts the
 * copied fragment out of clipboard HTML.
 */
#include "Quillmere.Tasks.App/Cards/NotesPasteText.h"
#include "Quillmere.Tasks.App/Cards/RtfPlainText.h"

#include <QMimeData>

#include <gtest/gtest.h>

#include <optional>

using namespace Quillmere::Tasks::App::Controls;

namespace {

// A row with no Text expects the input to be rejected, which is a different result from an empty
// string.
struct RtfCase {
    const char* Name;
    QByteArray Rtf;
    std::optional<QString> Text;
};

class RtfTable : public ::testing::TestWithParam<RtfCase> {};

TEST_P(RtfTable, ReadsThePlainText)
{
    EXPECT_EQ(RtfPlainText::Read(GetParam().Rtf), GetParam().Text);
}

// Puts depth groups inside the outer one, so the total is one more: Nested(3) has four levels.
// That is why MaxDepth - 1 in the table is the deepest input still accepted.
QByteArray Nested(int depth)
{
    return "{\\rtf1 " + QByteArray(depth, '{') + "deep" + QByteArray(depth, '}') + "}";
}

INSTANTIATE_TEST_SUITE_P(
    Clipboard, RtfTable,
    ::testing::Values(
        RtfCase{"Paragraphs",
                "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0\\fswiss Arial;}}{\\colortbl;\\red255\\green0\\blue0;}"
                "\\f0\\fs20 Hello \\b bold\\b0\\par World\\line end}",
                QStringLiteral("Hello bold\nWorld\nend")},
        RtfCase{"EscapesAndUnicode",
                "{\\rtf1\\ansi Caf\\'e9 \\'93q\\'94 \\{x\\} a\\\\b\\tab t \\u8364?\\uc2\\u8364??z\\~!}",
                QStringLiteral("Café “q” {x} a\\b\tt €€z\u00A0!")},
        RtfCase{"SkippedDestinations",
                "{\\rtf1{\\*\\generator Writer;}{\\info{\\title T}}{\\pict\\bin4 {{{{}A{\\*\\unknown x}B}",
                QStringLiteral("AB")},
        RtfCase{"NestedWithinLimit", Nested(RtfPlainText::MaxDepth - 1), QStringLiteral("deep")},
        RtfCase{"NestedTooDeep", Nested(5000), std::nullopt},
        RtfCase{"Truncated", "{\\rtf1\\ansi Hello {\\b wor", std::nullopt},
        RtfCase{"CutInsideAControlWord", "{\\rtf1 a\\'4", std::nullopt}, RtfCase{"NotRtf", "Hello", std::nullopt},
        RtfCase{"UnbalancedClose", "{\\rtf1 a}}", QStringLiteral("a")}, RtfCase{"Empty", "", std::nullopt}),
    [](const ::testing::TestParamInfo<RtfCase>& info) { return std::string(info.param.Name); });

TEST(NotesPasteText, TakesPlainTextFirstThenRtfThenHtml)
{
    QMimeData all;
    all.setText(QStringLiteral("plain\r\ntext"));
    all.setData(QStringLiteral("text/rtf"), "{\\rtf1 rtf}");
    all.setHtml(QStringLiteral("<b>html</b>"));
    // All three formats hold different text, so the result shows which one was taken, and its
    // "\r\n" arrives as "\n".
    EXPECT_EQ(NotesPasteText::Of(&all), QStringLiteral("plain\ntext"));

    QMimeData rich;
    rich.setData(QStringLiteral("text/rtf"), "{\\rtf1 one\\par two}");
    rich.setHtml(QStringLiteral("<b>html</b>"));
    EXPECT_EQ(NotesPasteText::Of(&rich), QStringLiteral("one\ntwo"));

    // Unreadable RTF does not hide the HTML beside it.
    QMimeData broken;
    broken.setData(QStringLiteral("text/rtf"), Nested(5000));
    broken.setHtml(QStringLiteral("<p>first</p><p>second</p>"));
    EXPECT_EQ(NotesPasteText::Of(&broken), QStringLiteral("first\nsecond"));

    QMimeData image;
    image.setImageData(QVariant());
    image.setData(QStringLiteral("image/png"), QByteArray("\x89PNG", 4));
    // Data without any text gives no value, so a caller can tell it from an empty text.
    EXPECT_EQ(NotesPasteText::Of(&image), std::nullopt);
    EXPECT_FALSE(NotesPasteText::HasText(&image));
    EXPECT_FALSE(NotesPasteText::HasText(nullptr));
}

TEST(NotesPasteText, CutsTheHtmlFragment)
{
    const QString body =
        QStringLiteral("<html><body><!--StartFragment--><b>Bold</b> & more<!--EndFragment--></body></html>");
    // CF_HTML: offsets in UTF-8 bytes of the whole text, header included.
    const QString fragment = QStringLiteral("<i>caf\u00E9</i>");
    QString header = QStringLiteral("Version:0.9\r\nStartHTML:0000000000\r\nEndHTML:0000000000\r\n"
                                    "StartFragment:%1\r\nEndFragment:%2\r\n");
    const QString before = QStringLiteral("<html><body>");
    // The offsets are padded to ten digits, so a header filled with zeros is as long as the final
    // one. This gives the header length before the real offsets are known.
    const qsizetype headerBytes = header.arg(0, 10, 10, QChar(u'0')).arg(0, 10, 10, QChar(u'0')).toUtf8().size();
    const qsizetype start = headerBytes + before.toUtf8().size();
    // The end must be counted in bytes: the fragment has 11 characters but 12 bytes, because "é"
    // takes two in UTF-8. Counting characters would cut off the last one.
    const qsizetype end = start + fragment.toUtf8().size();
    const QString cf = header.arg(start, 10, 10, QChar(u'0')).arg(end, 10, 10, QChar(u'0')) + before + fragment +
                       QStringLiteral("</body></html>");

    // HtmlFragment only cuts and keeps the tags, while FromHtml also reduces the fragment to its
    // text.
    EXPECT_EQ(NotesPasteText::HtmlFragment(body), QStringLiteral("<b>Bold</b> & more"));
    EXPECT_EQ(NotesPasteText::HtmlFragment(cf), fragment);
    EXPECT_EQ(NotesPasteText::FromHtml(cf), QStringLiteral("caf\u00E9"));
    // Offsets past the end: the header alone is cut off.
    EXPECT_EQ(
        NotesPasteText::FromHtml(QStringLiteral("Version:1.0\r\nStartFragment:900\r\nEndFragment:999\r\n<p>x</p>")),
        QStringLiteral("x"));
    // The script's content must not appear as text, and the entity is decoded to a plain
    // ampersand.
    EXPECT_EQ(NotesPasteText::FromHtml(QStringLiteral("<script>alert(1)</script><p>a &amp; b</p>")),
              QStringLiteral("a & b"));
}

} // namespace
