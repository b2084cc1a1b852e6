/*
 * Pins down searching and replacing inside one text, without regard to case. Find takes a start
 * index and a direction and gives the index of a match or -1; ReplaceCurrent takes such an index
 * and changes the text only if the query really stands there; ReplaceAll works through the whole
 * text by itself. Each test is a table of cases run in a loop, with a trace that names the failing
 * row. The last test covers null arguments, which are refused, unlike empty ones.
 */
#include "Quillmere.Tasks.Core/FieldTextSearch.h"

#include "Quillmere.Foundation/Errors.h"

#include "tests/common/TestSupport.h"

#include <functional>
#include <vector>

using Quillmere::Foundation::ArgumentNullException;
using Quillmere::Tasks::Core::FieldTextSearch;

namespace {

// A match that starts exactly at from counts in both directions: from 4 finds 4 forwards, and from
// 12 finds 12 backwards. With nothing left on that side the search goes on from the other end, so
// 13 forwards gives 4 and 3 backwards gives 12. Start indexes outside the text are accepted, and
// an empty query finds nothing.
TEST(FieldTextSearchTest, FindWrapsAroundInBothDirections)
{
    struct Case {
        const char* text;
        const char* query;
        qsizetype from;
        bool backwards;
        qsizetype found;
    };
    // "one Two one two" : matches of "two" at 4 and 12; of "one" at 0 and 8.
    const std::vector<Case> cases{
        {"one Two one two", "two", 0, false, 4},
        {"one Two one two", "two", 4, false, 4},
        {"one Two one two", "two", 5, false, 12},
        {"one Two one two", "TWO", 13, false, 4}, // past the last match: the first
        {"one Two one two", "two", 99, false, 4},
        {"one Two one two", "two", -7, false, 4},
        {"one Two one two", "two", 15, true, 12},
        {"one Two one two", "two", 12, true, 12},
        {"one Two one two", "two", 11, true, 4},
        {"one Two one two", "two", 3, true, 12}, // before the first match: the last
        {"one Two one two", "one", -1, true, 8},
        {"one Two one two", "three", 0, false, -1},
        {"one Two one two", "three", 10, true, -1},
        {"aaaa", "aa", 2, true, 2}, // overlapping matches count backwards
        {"aaaa", "aa", 99, true, 2},
        {"aaaa", "aa", 1, false, 1},
        {"", "a", 0, false, -1},
        {"abc", "", 0, false, -1},
        {"Straße STRASSE", "straße", 1, false, 0},
        {"ПРИВЕТ привет", "привет", 1, false, 7},
    };
    for (const Case& c : cases) {
        // The direction is part of the trace because the same text and query appear in several
        // rows.
        SCOPED_TRACE(std::string(c.text) + " / " + c.query + " from " + std::to_string(c.from) +
                     (c.backwards ? " backwards" : ""));
        EXPECT_EQ(FieldTextSearch::Find(QString::fromUtf8(c.text), QString::fromUtf8(c.query), c.from, c.backwards),
                  c.found);
    }
}

// The index is checked again against the text, so a stale or out-of-range one leaves the text as
// it was. In "Buy milk" the query fits last at 8 - 4 = 4, so index 5 must not read past the end.
TEST(FieldTextSearchTest, ReplaceCurrentReplacesOnlyAMatchAtTheIndex)
{
    struct Case {
        const char* text;
        const char* query;
        const char* replacement;
        qsizetype index;
        const char* result;
    };
    const std::vector<Case> cases{
        {"Buy milk and milk", "milk", "bread", 4, "Buy bread and milk"},
        {"Buy milk and milk", "milk", "bread", 13, "Buy milk and bread"},
        {"Buy MILK", "milk", "bread", 4, "Buy bread"},
        {"Buy milk", "milk", "", 4, "Buy "},
        {"Buy milk", "milk", "bread", 3, "Buy milk"}, // the text there differs
        {"Buy milk", "milk", "bread", 5, "Buy milk"}, // past the last place a match fits
        {"Buy milk", "milk", "bread", -1, "Buy milk"},
        {"Buy milk", "", "bread", 0, "Buy milk"},
        {"milk", "milk", "", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " @" + std::to_string(c.index));
        const QString result = FieldTextSearch::ReplaceCurrent(QString::fromUtf8(c.text), QString::fromUtf8(c.query),
                                                               QString::fromUtf8(c.replacement), c.index);
        EXPECT_EQ(result, QString::fromUtf8(c.result));
        // An empty result compares equal to a null QString, so the comparison above cannot tell
        // them apart. The row that turns "milk" into "" needs this separate check.
        EXPECT_FALSE(result.isNull());
    }
}

// Matches are taken from the left and the scan goes on behind each one: "aaa" gives "b" for the
// first two letters and keeps the third, hence "ba". An empty query changes nothing.
TEST(FieldTextSearchTest, ReplaceAllReplacesNonOverlappingOccurrences)
{
    struct Case {
        const char* text;
        const char* query;
        const char* replacement;
        const char* result;
    };
    const std::vector<Case> cases{
        {"aaaa", "aa", "b", "bb"},
        {"aaa", "aa", "b", "ba"},
        {"Milk, MILK and milk", "milk", "tea", "tea, tea and tea"},
        {"abc", "x", "y", "abc"},
        {"abc", "", "y", "abc"},
        {"abab", "ab", "", ""},
        {"ab", "ab", "abab", "abab"}, // the replacement is not searched again
        {"", "a", "b", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.query);
        const QString result = FieldTextSearch::ReplaceAll(QString::fromUtf8(c.text), QString::fromUtf8(c.query),
                                                           QString::fromUtf8(c.replacement));
        EXPECT_EQ(result, QString::fromUtf8(c.result));
        // "abab" with both matches removed must come back empty but not null.
        EXPECT_FALSE(result.isNull());
    }
}

TEST(FieldTextSearchTest, AbsentArgumentsAreNamed)
{
    const QString t = QStringLiteral("text");
    // A default-constructed QString is null, which is how an absent argument is expressed here;
    // the empty strings in the tables above are not null and are accepted.
    const QString absent;
    struct Case {
        std::function<void()> call;
        const char* param;
    };
    // Each call leaves out exactly one argument and passes valid text for the others, so the
    // reported name can come from that argument alone.
    const std::vector<Case> cases{
        {[&] { FieldTextSearch::Find(absent, t, 0, false); }, "text"},
        {[&] { FieldTextSearch::Find(t, absent, 0, true); }, "query"},
        {[&] { FieldTextSearch::ReplaceCurrent(absent, t, t, 0); }, "text"},
        {[&] { FieldTextSearch::ReplaceCurrent(t, absent, t, 0); }, "query"},
        {[&] { FieldTextSearch::ReplaceCurrent(t, t, absent, 0); }, "replacement"},
        {[&] { FieldTextSearch::ReplaceAll(absent, t, t); }, "text"},
        {[&] { FieldTextSearch::ReplaceAll(t, absent, t); }, "query"},
        {[&] { FieldTextSearch::ReplaceAll(t, t, absent); }, "replacement"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.param);
        try {
            c.call();
            // Reached only if the call returned normally. An exception of another type is not
            // caught here and fails the test through GoogleTest.
            ADD_FAILURE() << "accepted an absent " << c.param;
        } catch (const ArgumentNullException& e) {
            EXPECT_EQ(e.ParamName(), QString::fromUtf8(c.param));
            EXPECT_EQ(e.Message(), QStringLiteral("Value cannot be null."));
        }
    }
}

} // namespace
