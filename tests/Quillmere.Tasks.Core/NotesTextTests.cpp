/*
 * Checks how line breaks in notes are brought to a single line feed, and how text taken from a
 * rich edit control loses its closing carriage return first. Both tests run TextCase rows, and the
 * first also tests rules that must hold for every input, whatever the expected text says.
 */
#include "Quillmere.Tasks.Core/NotesText.h"

#include "tests/common/TestSupport.h"

namespace Quillmere::Tasks::Core {
namespace {

struct TextCase {
    const char* Name;
    QString Input;
    QString Expected;
};

TEST(NotesTextTests, CanonicalMakesEveryLineBreakALineFeed)
{
    const QList<TextCase> cases = {
        {"absent", QString(), QStringLiteral("")},
        {"empty", QStringLiteral(""), QStringLiteral("")},
        {"no breaks", QStringLiteral("a b"), QStringLiteral("a b")},
        {"mixed breaks", QStringLiteral("a\r\nb\rc\nd"), QStringLiteral("a\nb\nc\nd")},
        {"CR before CR LF", QStringLiteral("\r\r\n"), QStringLiteral("\n\n")},
        {"LF before CR", QStringLiteral("\n\r"), QStringLiteral("\n\n")},
        {"trailing CR", QStringLiteral("a\r"), QStringLiteral("a\n")},
        {"other white space untouched", QStringLiteral("\t\v\f"), QStringLiteral("\t\v\f")},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString result = NotesText::Canonical(c.Input);
        EXPECT_EQ(result, c.Expected);
        // QString compares a null string equal to an empty one, so the check above would pass for
        // a null result. This one makes sure absent input comes back as empty text.
        EXPECT_FALSE(result.isNull());
        EXPECT_FALSE(result.contains(u'\r'));
        // The number of line breaks never changes: a CR LF pair is one break.
        const qsizetype breaks = c.Input.count(u'\n') + c.Input.count(u'\r') - c.Input.count(QStringLiteral("\r\n"));
        // For CR CR LF the sum is 1 + 2 - 1 = 2, matching the two line feeds expected.
        EXPECT_EQ(result.count(u'\n'), breaks);
    }
}

TEST(NotesTextTests, FromRichEditDropsOneTrailingCarriageReturn)
{
    // The one CR is dropped before the breaks are converted, so "a\r\r" keeps one break. "a\r\n"
    // ends in LF, so nothing is dropped and its break stays.
    const QList<TextCase> cases = {
        {"one trailing CR", QStringLiteral("a\r"), QStringLiteral("a")},
        {"two trailing CRs", QStringLiteral("a\r\r"), QStringLiteral("a\n")},
        {"CR inside", QStringLiteral("a\rb\r"), QStringLiteral("a\nb")},
        {"trailing CR LF is no trailing CR", QStringLiteral("a\r\n"), QStringLiteral("a\n")},
        {"no trailing CR", QStringLiteral("a"), QStringLiteral("a")},
        {"only a CR", QStringLiteral("\r"), QStringLiteral("")},
        {"absent", QString(), QStringLiteral("")},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(NotesText::FromRichEdit(c.Input), c.Expected);
    }
}

} // namespace
} // namespace Quillmere::Tasks::Core
