/*
 * Checks how note text is turned into format runs and clickable links, and how brush colours are
 * computed, without needing a widget. A table of texts gives the exact runs expected for headings,
 * spans and links, and a mixed text checks the rules that hold between runs. Positions are offsets
 * into the whole text, and the end of a run is exclusive. The colour tests compare exact channel
 * values, so a change in rounding shows up.
 */
#include "Quillmere.Tasks.App/Cards/NotesFormatRuns.h"
#include "Quillmere.Tasks.App/Cards/NotesFormatting.h"

#include <QColor>

#include <gtest/gtest.h>

using namespace Quillmere::Tasks::App::Controls;
using Color = NotesRunFormat::Color;

namespace {

// The values fill the format by position, so this parameter order must match the field order of
// NotesRunFormat; swapped flags would still compile.
NotesRunFormat F(bool bold, bool italic, bool underline, bool code, bool subtitle, Color color)
{
    return {bold, italic, underline, code, subtitle, color};
}

const NotesRunFormat Heading1 = F(true, false, false, false, true, Color::Text);
const NotesRunFormat Bold = F(true, false, false, false, false, Color::Text);
const NotesRunFormat Italic = F(false, true, false, false, false, Color::Text);
const NotesRunFormat Code = F(false, false, false, true, false, Color::Text);
const NotesRunFormat Link = F(false, false, true, false, false, Color::Link);
const NotesRunFormat Marker = F(false, false, false, false, false, Color::Marker);

// One row of the table. An empty run list means that the text gets no formatting at all, not even
// marker colours.
struct RunsCase {
    const char* Name;
    QString Text;
    QList<NotesFormatRun> Runs;
};

class FormatRunsTable : public ::testing::TestWithParam<RunsCase> {};

TEST_P(FormatRunsTable, GivesTheRunsOfTheText)
{
    const RunsCase& c = GetParam();
    const QList<NotesFormatRun> runs = NotesFormatRuns::Runs(c.Text);
    // Stops the test on a different count, since the loop below indexes both lists with the same
    // number.
    ASSERT_EQ(runs.size(), c.Runs.size());
    for (qsizetype i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(runs[i].Start, c.Runs[i].Start);
        EXPECT_EQ(runs[i].End, c.Runs[i].End);
        EXPECT_TRUE(runs[i].Format == c.Runs[i].Format);
    }
}

// Offsets include the line ends: "# Big" takes 0 to 4 and its line end 5, so the second line
// starts at 6 and "Mid" covers 9 up to 12. Each case name becomes part of the test name, so it
// must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Notes, FormatRunsTable,
    ::testing::Values(
        // The heading markers stay plain; level 1 is bold in the subtitle size, levels 2 and 3 bold only.
        RunsCase{
            "Headings", QStringLiteral("# Big\n## Mid\n### Low"), {{2, 5, Heading1}, {9, 12, Bold}, {17, 20, Bold}}},
        RunsCase{"Spans", QStringLiteral("**b** *i* `c`"), {{2, 3, Bold}, {7, 8, Italic}, {11, 12, Code}}},
        // Brackets and parentheses in the marker colour, label and address as a link.
        RunsCase{"SafeLink",
                 QStringLiteral("[a](https://x.io)"),
                 {{0, 1, Marker}, {1, 2, Link}, {2, 4, Marker}, {4, 16, Link}, {16, 17, Marker}}},
        // A heading's link markers are bold like the heading.
        RunsCase{"LinkInHeading",
                 QStringLiteral("## [a](http://x.io)"),
                 {{3, 4, F(true, false, false, false, false, Color::Marker)},
                  {4, 5, F(true, false, true, false, false, Color::Link)},
                  {5, 7, F(true, false, false, false, false, Color::Marker)},
                  {7, 18, F(true, false, true, false, false, Color::Link)},
                  {18, 19, F(true, false, false, false, false, Color::Marker)}}},
        RunsCase{"UnsafeLink", QStringLiteral("[a](ftp://x) [b](javascript:alert(1))"), {}},
        RunsCase{"BareAddress", QStringLiteral("see https://y.io"), {{4, 16, Link}}},
        RunsCase{"Plain", QStringLiteral("nothing here\n\n- item"), {}}),
    [](const ::testing::TestParamInfo<RunsCase>& info) { return std::string(info.param.Name); });

TEST(FormatRuns, OnlyBracketLinksToWebAddressesAreClickable)
{
    const QList<NotesLink> links =
        NotesFormatRuns::Links(QStringLiteral("[a](https://x.io) [f](ftp://x) https://y.io [b](http://z.io)"));
    // Four addresses go in and two come out: the ftp link is not a web address and the third has
    // no brackets, although a bare address does get link formatting in the table above.
    ASSERT_EQ(links.size(), 2);
    EXPECT_EQ(links[0].Url, QStringLiteral("https://x.io"));
    EXPECT_EQ(links[0].Source.Start, 0);
    EXPECT_EQ(links[0].Source.LabelStart, 1);
    EXPECT_EQ(links[0].Source.LabelEnd, 2);
    EXPECT_EQ(links[0].Source.UrlStart, 4);
    EXPECT_EQ(links[0].Source.UrlEnd, 16);
    // End lies one past the closing parenthesis at 16, so End minus Start is the length of the
    // whole source, 17.
    EXPECT_EQ(links[0].Source.End, 17);
    EXPECT_EQ(links[1].Url, QStringLiteral("http://z.io"));
}

TEST(FormatRuns, RunsNeverOverlapAndStayInsideTheText)
{
    // Mixes a link in bold in a heading, a link inside code, a fenced block and nested emphasis,
    // where a careless split would give overlapping runs.
    const QString text =
        QStringLiteral("# **[x](https://a.b)** `[y](https://c.d)`\n```\n[z](https://e.f)\n```\n*a **b***");
    const QList<NotesFormatRun> runs = NotesFormatRuns::Runs(text);
    int end = 0;
    for (const NotesFormatRun& run : runs) {
        // Runs may touch but must be in ascending order, because each start is compared with the
        // end of the run before it. Empty runs are ruled out as well.
        EXPECT_GE(run.Start, end);
        EXPECT_LT(run.Start, run.End);
        EXPECT_LE(run.End, text.size());
        end = run.End;
    }
}

TEST(NotesColours, BrushColorScalesTheAlphaRoundingTiesToEven)
{
    // Half of 255 is 127.5, which rounds to the even 128, or 0x80. The colour channels stay as
    // they are.
    EXPECT_EQ(NotesFormatting::BrushColor(QColor::fromRgba(0xFF0078D4), 0.5).rgba(), 0x800078D4u);
    EXPECT_EQ(NotesFormatting::BrushColor(QColor::fromRgba(0xFF0078D4), 1.0).rgba(), 0xFF0078D4u);
    EXPECT_EQ(NotesFormatting::BrushColor(QColor::fromRgba(0x030078D4), 0.5).alpha(), 2); // 1.5 -> 2
    EXPECT_EQ(NotesFormatting::BrushColor(QColor::fromRgba(0x050078D4), 0.5).alpha(), 2); // 2.5 -> 2
    // Twice 255 would overflow the channel, so the result is held at 255.
    EXPECT_EQ(NotesFormatting::BrushColor(QColor::fromRgba(0xFF0078D4), 2.0).alpha(), 255);
}

TEST(NotesColours, OverCompositesSourceOver)
{
    // Red at alpha 128 over white leaves 127/255 of the white in green and blue, hence 0x7F, while
    // red stays full and the result is opaque.
    EXPECT_EQ(NotesFormatting::Over(QColor::fromRgba(0x80FF0000), QColor::fromRgba(0xFFFFFFFF)).rgba(), 0xFFFF7F7Fu);
    EXPECT_EQ(NotesFormatting::Over(QColor::fromRgba(0xFF102030), QColor::fromRgba(0xFFFFFFFF)).rgba(), 0xFF102030u);
    // With both alphas at zero there is no coverage to divide by; the expected result is the upper
    // colour unchanged.
    EXPECT_EQ(NotesFormatting::Over(QColor::fromRgba(0x00102030), QColor::fromRgba(0x00FFFFFF)).rgba(), 0x00102030u);
    EXPECT_EQ(NotesFormatting::Over(QColor::fromRgba(0x00102030), QColor::fromRgba(0xFF405060)).rgba(), 0xFF405060u);
}

} // namespace
