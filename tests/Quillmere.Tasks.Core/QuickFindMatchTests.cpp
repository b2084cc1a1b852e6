/*
 * Checks how quick find grades a title against a query and how it filters a list of titles by that
 * grade. The grades run from prefix through word start, substring and reading down to subsequence
 * and none; a reading is another spelling of the query, such as the same keys on another keyboard
 * layout. The first two tests grade single titles, the third checks which indexes Filter returns
 * and in what order, and the last covers a null query.
 */
#include "Quillmere.Tasks.Core/QuickFindMatch.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Core/KeyboardLayoutSwap.h"

#include "tests/common/TestSupport.h"

#include <vector>

using Quillmere::Foundation::ArgumentNullException;
using Quillmere::Tasks::Core::KeyboardLayoutSwap;
using Quillmere::Tasks::Core::MatchQuality;
using Quillmere::Tasks::Core::QuickFindMatch;

namespace {

TEST(QuickFindMatchTest, OfGradesTheBestPlaceOfTheQuery)
{
    struct Case {
        const char* title;
        const char* query;
        MatchQuality quality;
    };
    // The best place wins, not the first: "bc" in "abc bc" is found inside a word and again after
    // a space, so it grades as WordStart. In "baaa aa" the occurrences overlap, and the last one
    // at index 5 decides. A place is a word start when no letter or digit stands before it. The
    // two escaped titles begin with U+1D400, a letter, and U+1F680, a symbol, so only the second
    // lets "plan" start a word.
    const std::vector<Case> cases{
        {"Weekly review", "week", MatchQuality::Prefix},
        {"Weekly review", "WEEK", MatchQuality::Prefix},
        {"Weekly review", "review", MatchQuality::WordStart},
        {"Weekly review", "view", MatchQuality::Substring},
        {"Weekly review", "wkr", MatchQuality::Subsequence},
        {"Weekly review", "WKR", MatchQuality::Subsequence},
        {"Weekly review", "xyz", MatchQuality::None},
        {"Weekly review", "weekly review!", MatchQuality::None},
        {"e-mail draft", "mail", MatchQuality::WordStart},
        {"abcabc", "bc", MatchQuality::Substring},
        // a later occurrence may stand at a word start
        {"abc bc", "bc", MatchQuality::WordStart},
        {"baaa aa", "aa", MatchQuality::WordStart},
        // digits and letters of any script continue a word
        {"v2mail", "mail", MatchQuality::Substring},
        {"éclair", "clair", MatchQuality::Substring},
        {"Купить молоко", "мол", MatchQuality::WordStart},
        {"Купить молоко", "КУП", MatchQuality::Prefix},
        {"2024 plan", "plan", MatchQuality::WordStart},
        // a letter outside the basic plane is a letter too
        {"\xF0\x9D\x90\x80plan", "plan", MatchQuality::Substring},
        {"\xF0\x9F\x9A\x80plan", "plan", MatchQuality::WordStart},
        // the query is taken as typed
        {"Weekly review", " review", MatchQuality::Substring},
        {"Weekly review", "y r", MatchQuality::Substring},
        {"Weekly review", "w r", MatchQuality::Subsequence},
        {"", "week", MatchQuality::None},
        {"Weekly review", "", MatchQuality::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.title) + " / " + c.query);
        EXPECT_EQ(QuickFindMatch::Of(QString::fromUtf8(c.title), QString::fromUtf8(c.query)), c.quality);
    }
    // A null title is treated as an empty one, unlike a null query, which is an error.
    EXPECT_EQ(QuickFindMatch::Of(QString(), QStringLiteral("week")), MatchQuality::None);
}

TEST(QuickFindMatchTest, ReadingsRankBetweenSubstringAndSubsequence)
{
    // The empty reading must be passed over: taken as text it would be found in every title. The
    // other is in capitals while the titles are in small letters, so readings are matched without
    // regard to case too.
    const QStringList readings{QStringLiteral(""), QStringLiteral("ПЛАН")};
    struct Case {
        const char* title;
        const char* query;
        MatchQuality quality;
    };
    // In "планы gakfy" the query is only a subsequence, g-k-f-y with an a between, so the reading
    // wins. In "мой gkfy план" the query stands at a word start and beats the reading.
    const std::vector<Case> cases{
        {"план недели", "gkfy", MatchQuality::Reading},
        // the query itself would have been a subsequence
        {"планы gakfy", "gkfy", MatchQuality::Reading},
        // a direct match beats a reading
        {"gkfy план", "gkfy", MatchQuality::Prefix},
        {"мой gkfy план", "gkfy", MatchQuality::WordStart},
        {"gakfy", "gkfy", MatchQuality::Subsequence},
        {"отпуск", "gkfy", MatchQuality::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(QuickFindMatch::Of(QString::fromUtf8(c.title), QString::fromUtf8(c.query), readings), c.quality);
    }
    // Empty readings find nothing on their own.
    EXPECT_EQ(QuickFindMatch::Of(QStringLiteral("отпуск"), QStringLiteral("xyz"), {QStringLiteral("")}),
              MatchQuality::None);
}

TEST(QuickFindMatchTest, FilterPutsDirectMatchesBeforeReadings)
{
    const QStringList titles{
        QStringLiteral("Отчёт"),        // 0: only through the reading
        QStringLiteral("Report draft"), // 1: prefix
        QStringLiteral("Holiday"),      // 2: no match
        QStringLiteral("Send report"),  // 3: word start
        QString(),                      // 4: absent
        QStringLiteral(""),             // 5: empty
    };
    const KeyboardLayoutSwap swap({{u'h', u'р'}, {u'e', u'у'}, {u'p', u'з'}, {u'o', u'щ'}, {u'r', u'к'}, {u't', u'е'}});
    // A reading made the way quick find makes it, plus one that matches title 0.
    QStringList readings = KeyboardLayoutSwap::Readings(QStringLiteral("report"), {swap});
    // This reading begins title 0, which the typed query does not match at all. It is what brings
    // index 0 into the first result below.
    readings.append(QStringLiteral("отч"));
    // The outer spaces are trimmed by Filter; Of takes them as part of the query. Index 0 comes
    // last although its title is first, because it matches only through a reading.
    EXPECT_EQ(QuickFindMatch::Filter(titles, QStringLiteral("  report "), readings), (QList<qsizetype>{1, 3, 0}));
    EXPECT_EQ(QuickFindMatch::Filter(titles, QStringLiteral("report"), {}), (QList<qsizetype>{1, 3}));
    // A query of spaces alone filters nothing, so even the null and the empty title are listed, in
    // their own order.
    EXPECT_EQ(QuickFindMatch::Filter(titles, QStringLiteral("   "), readings), (QList<qsizetype>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(QuickFindMatch::Filter(titles, QStringLiteral("hldy"), {}), (QList<qsizetype>{2}));
    EXPECT_EQ(QuickFindMatch::Filter({}, QStringLiteral("x"), readings), QList<qsizetype>{});
}

TEST(QuickFindMatchTest, AbsentQueryIsAnArgumentError)
{
    // The exception is caught by hand so that its parameter name can be checked as well as its
    // type. An empty query is no error; only a null one is.
    try {
        QuickFindMatch::Of(QStringLiteral("title"), QString());
        ADD_FAILURE() << "Of accepted an absent query";
    } catch (const ArgumentNullException& e) {
        EXPECT_EQ(e.ParamName(), QStringLiteral("query"));
    }
    try {
        QuickFindMatch::Filter({QStringLiteral("title")}, QString());
        ADD_FAILURE() << "Filter accepted an absent query";
    } catch (const ArgumentNullException& e) {
        EXPECT_EQ(e.ParamName(), QStringLiteral("query"));
    }
}

} // namespace
