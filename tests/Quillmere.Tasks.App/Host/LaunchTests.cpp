/*
 * Checks how launch options are read from an argument list and from environment variables. Option
 * finds the raw text, Milliseconds turns text into a duration or no value, and CompletionPause
 * joins them: the option first, then the variable, then one second. Most tests pass the list in;
 * the last one stores it with SetArguments, which the shorter calls of Option and Switch then
 * read. Environment variables and stored arguments outlive a test, so the tests that set them
 * clear them at the end.
 */
#include "Quillmere.Tasks.App/Host/Launch.h"

#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

using Quillmere::Tasks::App::Launch;
using namespace std::chrono_literals;

namespace {

// Puts a program path at element 0, as a real argument list has, so the given items start at
// element 1.
QStringList Args(std::initializer_list<const char16_t*> items)
{
    QStringList list{QStringLiteral("/opt/quillmere/Quillmere.Tasks.App")};
    for (const char16_t* item : items)
        list.append(QString::fromUtf16(item));
    return list;
}

} // namespace

// Whole elements are compared, and the one after the match is returned without a look at its
// content. A match in last place has nothing after it and gives no value.
TEST(Launch, OptionTakesTheElementAfterTheFirstExactMatch)
{
    struct Case {
        QStringList args;
        std::optional<QString> expected;
    } cases[] = {
        {Args({u"--data-path", u"/d/tasks.db"}), u"/d/tasks.db"_qs},
        // the value is taken as it is, even when it looks like another option
        {Args({u"--data-path", u"--language", u"de"}), u"--language"_qs},
        // the first occurrence wins
        {Args({u"--data-path", u"/a.db", u"--data-path", u"/b.db"}), u"/a.db"_qs},
        // last element: no value
        {Args({u"--language", u"fr", u"--data-path"}), std::nullopt},
        // another letter case, an equals sign or an abbreviation is not the option
        {Args({u"--Data-Path", u"/x.db"}), std::nullopt},
        {Args({u"--data-path=/x.db"}), std::nullopt},
        {Args({u"--data", u"/x.db"}), std::nullopt},
        {Args({}), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Launch::Option(c.args, Launch::DataPath), c.expected) << c.args.join(u' ').toStdString();
    // element 0 takes part in the search
    EXPECT_EQ(Launch::Option({u"--data-path"_qs, u"x"_qs}, Launch::DataPath), u"x"_qs);
}

// White space around the number and a plus sign are accepted; signs of another notation, such as a
// decimal point, a group comma or an exponent, are not. The upper limit is the largest signed
// 32-bit number, and one more gives no value instead of wrapping round.
TEST(Launch, MillisecondsAcceptsPositiveWholeNumbersOnly)
{
    const std::pair<std::optional<QString>, std::optional<std::chrono::milliseconds>> cases[] = {
        {u"250"_qs, 250ms},
        {u"  250 "_qs, 250ms},
        {u"+250"_qs, 250ms},
        {u"\t250\r\n"_qs, 250ms},
        {u"2147483647"_qs, 2147483647ms},
        {u"0"_qs, std::nullopt},
        {u"-5"_qs, std::nullopt},
        {u"1.5"_qs, std::nullopt},
        {u"abc"_qs, std::nullopt},
        {u"1,000"_qs, std::nullopt},
        {u"1e3"_qs, std::nullopt},
        {u"2147483648"_qs, std::nullopt},
        {u""_qs, std::nullopt},
        {u"+"_qs, std::nullopt},
        {u"2 50"_qs, std::nullopt},
        {std::nullopt, std::nullopt},
        {u"\u0663"_qs, std::nullopt}, // a non-ASCII digit
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(Launch::Milliseconds(text), expected) << text.value_or(u"<absent>"_qs).toStdString();
}

// The variable's 400 ms differs from the default, so each row shows which source answered: a bad
// option must give 1000, not 400.
TEST(Launch, CompletionPauseFollowsOptionThenVariableThenDefault)
{
    struct Case {
        QStringList args;
        std::optional<QString> variable;
        std::chrono::milliseconds expected;
    } cases[] = {
        {Args({u"--completion-pause-ms", u"250"}), std::nullopt, 250ms},
        {Args({u"--completion-pause-ms", u" +250 "}), std::nullopt, 250ms},
        // an option that gives no duration is 1 second, the variable is not asked
        {Args({u"--completion-pause-ms", u"0"}), u"400"_qs, 1000ms},
        {Args({u"--completion-pause-ms", u"-5"}), u"400"_qs, 1000ms},
        {Args({u"--completion-pause-ms", u"1.5"}), u"400"_qs, 1000ms},
        {Args({u"--completion-pause-ms", u"abc"}), u"400"_qs, 1000ms},
        {Args({}), u"400"_qs, 400ms},
        {Args({}), std::nullopt, 1000ms},
        // option as last element: absent, so the variable decides
        {Args({u"--completion-pause-ms"}), u"400"_qs, 400ms},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Launch::CompletionPause(c.args, c.variable), c.expected) << c.args.join(u' ').toStdString();
}

TEST(Launch, EnvironmentCountsOnlyWhenSetAndNotBlank)
{
    const QString name = u"QUILLMERE_TEST_LAUNCH_VARIABLE"_qs;
    const QByteArray key = name.toLatin1();
    // Cleared first, because the process may have inherited a value.
    qunsetenv(key);
    EXPECT_EQ(Launch::Environment(name), std::nullopt);
    qputenv(key, "");
    EXPECT_EQ(Launch::Environment(name), std::nullopt);
    qputenv(key, " \t ");
    EXPECT_EQ(Launch::Environment(name), std::nullopt);
    qputenv(key, " /data/tasks.db ");
    EXPECT_EQ(Launch::Environment(name), u" /data/tasks.db "_qs); // untrimmed
    qunsetenv(key);

    // white space in the completion-pause variable gives the default
    qputenv("QUILLMERE_COMPLETION_PAUSE_MS", "   ");
    EXPECT_EQ(Launch::CompletionPause(Args({}), Launch::Environment(Launch::CompletionPauseVariable)), 1000ms);
    // The name is written out here while the call uses the constant, so 400 ms arrives only if
    // both are the same name. The blank case above would give 1000 ms with a wrong name too.
    qputenv("QUILLMERE_COMPLETION_PAUSE_MS", "400");
    EXPECT_EQ(Launch::CompletionPause(Args({}), Launch::Environment(Launch::CompletionPauseVariable)), 400ms);
    qunsetenv("QUILLMERE_COMPLETION_PAUSE_MS");
}

TEST(Launch, CapturedArgumentsServeOptionsAndSwitches)
{
    Launch::SetArguments(Args({u"--trace-list-arrows", u"--source-stub", u"/s.json"}));
    EXPECT_TRUE(Launch::Switch(Launch::TraceListArrows));
    EXPECT_EQ(Launch::Option(Launch::SourceStub), u"/s.json"_qs);
    EXPECT_FALSE(Launch::Switch(u"--TRACE-LIST-ARROWS"_qs));
    // A second call replaces the stored list. An element that merely begins with the switch's name
    // doesn't turn it on.
    Launch::SetArguments(Args({u"--trace-list-arrowsx"}));
    EXPECT_FALSE(Launch::Switch(Launch::TraceListArrows));
    // Leaves an empty list for the tests that run later in this process.
    Launch::SetArguments({});
}
