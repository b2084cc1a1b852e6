// The search scope in chunks: the search over it against the candidates' own key over every
// candidate (best first by the key order, the scope order last), for chunks of several sizes; and a
// patched scope against one made afresh from the same items.
#include "Quillmere.Tasks.Sync.Client/SearchIndex.h"

#include "tests/common/TestSupport.h"

#include <algorithm>
#include <random>

using namespace Quillmere::Tasks::Sync::Client;
using Quillmere::Tasks::Core::MatchQuality;
using SearchKey = LocalStore::SearchCandidate::SearchKey;

namespace {

// Pieces of texts: case pairs, accents precomposed and not, letters whose case folding is special,
// Cyrillic, a character outside the basic plane with its case pair, word breaks and digits.
const QStringList& Pieces()
{
    // The list mixes spellings whose length changes with case: "straße" upper-cased becomes
    // "STRASSE", one unit longer. Code that mapped match positions between folded and original
    // text one to one would go wrong on such pieces.
    static const QStringList pieces = {
        u"call"_qs, u"CALL"_qs,    u"Café"_qs,   u"cafe\u0301"_qs, u"straße"_qs, u"STRASSE"_qs, u"ẞ"_qs,
        u"ſ"_qs,    u"\u212A"_qs,  u"k"_qs,      u"İ"_qs,          u"ı"_qs,      u"i"_qs,       u"ΣΊΣΥΦΟΣ"_qs,
        u"Дом"_qs,  u"дом"_qs,     u"\U00010400"_qs, u"\U00010428"_qs, u"plumber"_qs, u"Plum"_qs, u" "_qs,
        u"-"_qs,    u"x1"_qs,      u"1x"_qs,     u"ab"_qs,         u"BA"_qs,
    };
    return pieces;
}

// Joins exactly the given number of pieces with nothing between them, so words break only where a
// piece such as " " or "-" happens to fall. Zero parts give an empty text.
QString RandomText(std::mt19937& random, int parts)
{
    QString text;
    for (int i = 0; i < parts; ++i)
        text += Pieces()[qsizetype(random() % Pieces().size())];
    return text;
}

// One draw in four gives no text, one gives an empty text, and the other two give 1 to parts
// pieces. The count is a modulus here, so it must be above zero.
std::optional<QString> MaybeText(std::mt19937& random, int parts)
{
    switch (random() % 4) {
    case 0: return std::nullopt;
    case 1: return QString(u""_qs);
    default: return RandomText(random, 1 + int(random() % parts));
    }
}

// The draws stand inside braces, which C++ evaluates left to right, so a given generator state
// yields the same item whichever compiler builds the test.
SearchItem RandomItem(std::mt19937& random, const QString& id)
{
    // "open" is listed twice so that about half the items are open and a quarter each completed or
    // canceled.
    static const QStringList statuses = {u"open"_qs, u"open"_qs, u"completed"_qs, u"canceled"_qs};
    SearchItem item;
    item.Candidate = LocalStore::SearchCandidate{id, MaybeText(random, 4), MaybeText(random, 6),
                                                 statuses[qsizetype(random() % statuses.size())], MaybeText(random, 2)};
    // About one item in six stays without a rank, and the others share forty possible ranks, so a
    // scope of 150 items holds plenty of ties for the scope order to settle.
    if (random() % 6 != 0)
        item.Rank = QStringLiteral("r%1").arg(random() % 40);
    return item;
}

// A query cut from some text of the items, its case changed, or made up; sometimes padded.
QString RandomQuery(std::mt19937& random, const QList<SearchItem>& items)
{
    // The emptiness test must come first: the pick further down takes a remainder by items.size(),
    // which would divide by zero.
    if (items.isEmpty() || random() % 4 == 0)
        return RandomText(random, 1 + int(random() % 2));
    const auto& candidate = items[qsizetype(random() % items.size())].Candidate;
    // A missing text is replaced by "ab", which is also one of the pieces, so the query still has
    // a chance to match something.
    const QString source = (random() % 3 == 0 ? candidate.Notes : candidate.Title).value_or(u"ab"_qs);
    if (source.isEmpty())
        return u"a"_qs;
    // The start lies inside the text and the length is 1 to 5 units; mid() stops at the end of the
    // text. Since it counts UTF-16 units, a cut may part a letter from its combining accent or
    // split a surrogate pair, and the search must agree with the reference on those as well.
    const qsizetype from = qsizetype(random() % source.size());
    const QString query = source.mid(from, 1 + qsizetype(random() % 5));
    switch (random() % 3) {
    case 0: return query.toUpper();
    case 1: return query.toLower();
    default: return query;
    }
}

// Holds a result by id and key, so comparing two result lists checks the order of the hits as well
// as the reason each one got its place.
struct Found {
    QString Id;
    SearchKey Key;
    bool operator==(const Found&) const = default;
};

// GoogleTest picks this function up by its name and argument type and uses it to print a Found
// when an expectation fails.
void PrintTo(const Found& found, std::ostream* out)
{
    *out << found.Id.toStdString() << " q" << int(found.Key.Quality) << (found.Key.ByReading ? " reading" : "")
         << (found.Key.OutsideTitle ? " outside" : "") << (found.Key.Closed ? " closed" : "");
}

// The reference: every candidate keyed by SearchCandidate::Key, sorted by key then scope order.
std::vector<Found> Reference(const QList<SearchItem>& items, const QString& needle, const QStringList& readings,
                             int limit)
{
    // Index is the place in the item list, which stands for the scope order because the callers
    // pass sorted items.
    struct Ranked {
        SearchKey Key;
        qsizetype Index = 0;
    };
    std::vector<Ranked> ranked;
    // A candidate without a key does not match and is dropped here, so the limit counts matches,
    // not candidates.
    for (qsizetype i = 0; i < items.size(); ++i)
        if (const auto key = items[i].Candidate.Key(needle, readings))
            ranked.push_back(Ranked{*key, i});
    // The sort has to be stable: entries were pushed in scope order, and equal keys must keep it.
    std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) { return a.Key < b.Key; });
    std::vector<Found> found;
    // The cut comes after the full sort, so a limit of 3 means the best three overall and not the
    // first three met.
    for (std::size_t i = 0; i < ranked.size() && i < std::size_t(limit); ++i)
        found.push_back(Found{items[ranked[i].Index].Candidate.Id, ranked[i].Key});
    return found;
}

// Brings the hits of SearchIndex::Find into the same shape as Reference, keeping their order, so
// that the two can be compared with ==.
std::vector<Found> Search(const SearchIndex::Chunks& scope, const QString& needle, const QStringList& readings,
                          int limit)
{
    std::vector<Found> found;
    for (const SearchIndex::Hit& hit : SearchIndex::Find(scope, needle, readings, limit))
        found.push_back(Found{hit.Candidate->Id, hit.Key});
    return found;
}

QStringList Ids(const QList<LocalStore::SearchCandidate>& candidates)
{
    QStringList ids;
    for (const auto& candidate : candidates)
        ids.append(candidate.Id);
    return ids;
}

// Takes the list by value, so the caller's copy stays as it was. std::sort gives no promise about
// ties, so comparing two sorted lists relies on ScopeBefore telling any two items apart.
QList<SearchItem> Sorted(QList<SearchItem> items)
{
    std::sort(items.begin(), items.end(), SearchIndex::ScopeBefore);
    return items;
}

} // namespace

// The key lists quality first but compares it last: reading, then outside the title, then closed,
// then quality. In most cases the later fields favour the other side, so a wrong precedence flips
// the result. A direct match in the notes of a closed to-do, for example, still beats a reading
// match in an open title.
TEST(SearchKeyTest, OrdersDirectTitleOpenThenQuality)
{
    struct Case {
        const char* Name;
        SearchKey Before;
        SearchKey After;
    };
    const Case cases[] = {
        {"direct before reading", {MatchQuality::Substring, false, true, true}, {MatchQuality::Reading, true, false, false}},
        {"title before elsewhere", {MatchQuality::Subsequence, false, false, true}, {MatchQuality::Prefix, false, true, false}},
        {"open before closed", {MatchQuality::Substring, false, false, false}, {MatchQuality::Prefix, false, false, true}},
        {"better quality first", {MatchQuality::Prefix, false, false, false}, {MatchQuality::WordStart, false, false, false}},
        {"reading in title before in notes", {MatchQuality::Reading, true, false, true}, {MatchQuality::Reading, true, true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_TRUE(c.Before < c.After);
        // Together with the next check this covers what a sort demands of its comparison: no pair
        // may be less both ways, and no key less than itself.
        EXPECT_FALSE(c.After < c.Before);
        EXPECT_FALSE(c.Before < c.Before);
    }
}

TEST(SearchIndexTest, FindsWhatTheCandidateKeysRankForAnyChunkSize)
{
    for (unsigned seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        QList<SearchItem> items;
        for (int i = 0; i < 150; ++i)
            items.append(RandomItem(random, QStringLiteral("t%1").arg(i, 3, 10, QChar(u'0'))));
        // Sorted before the chunks are made, because Reference breaks ties by list position and
        // both sides must mean the same order.
        items = Sorted(items);
        std::vector<SearchIndex::Chunks> scopes;
        // Size 1 puts chunk borders everywhere, 7 and 64 give uneven splits of the 150 items, and
        // 512 is more than all of them together.
        for (const qsizetype size : {1, 7, 64, 512})
            scopes.push_back(SearchIndex::Make(items, size));
        for (int k = 0; k < 40; ++k) {
            // Trimmed here because the needle goes straight to the index; a query of blanks only
            // is skipped.
            const QString needle = RandomQuery(random, items).trimmed();
            if (needle.isEmpty())
                continue;
            QStringList readings;
            // The second reading is empty on purpose: the index must treat it just as
            // SearchCandidate::Key does.
            if (random() % 3 == 0)
                readings = {RandomQuery(random, items), QString()};
            // Limits 1 and 3 test that the best hits survive an early cut across chunks, while
            // 1000 exceeds the 150 items and compares the whole ranking.
            for (const int limit : {1, 3, 1000}) {
                SCOPED_TRACE((needle + u" | "_qs + readings.join(u'|')).toStdString() + " limit " + std::to_string(limit));
                const std::vector<Found> expected = Reference(items, needle, readings, limit);
                for (const auto& scope : scopes)
                    EXPECT_EQ(Search(scope, needle, readings, limit), expected) << scope.size() << " chunks";
            }
        }
    }
}

TEST(SearchIndexTest, FindsNothingForNoLimitAndAnEmptyScope)
{
    const QList<SearchItem> items = {SearchItem{{u"a"_qs, u"call"_qs, {}, u"open"_qs, {}}, u"r1"_qs}};
    EXPECT_TRUE(SearchIndex::Find(SearchIndex::Make(items), u"call"_qs, {}, 0).empty());
    EXPECT_TRUE(SearchIndex::Find({}, u"call"_qs, {}, 3).empty());
    EXPECT_EQ(SearchIndex::Find(SearchIndex::Make(items), u"CALL"_qs, {}, 3).size(), 1u);
}

// Each round patches the result of the round before, so a fault in the chunk layout would pile up
// over thirty rounds instead of hiding behind a fresh scope.
TEST(SearchIndexTest, APatchedScopeAnswersWhatAFreshOneDoesAndKeepsUntouchedChunks)
{
    for (unsigned seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        // Chunks of one word of bits and of several, whose runs move across words.
        const qsizetype chunkSize = seed % 3 == 0 ? 100 : seed % 3 == 1 ? 4 : 16;
        QHash<QString, SearchItem> live;
        int next = 0;
        for (; next < (chunkSize == 100 ? 400 : 60); ++next) {
            const QString id = QStringLiteral("t%1").arg(next, 3, 10, QChar(u'0'));
            live.insert(id, RandomItem(random, id));
        }
        SearchIndex::Chunks scope = SearchIndex::Make(Sorted(live.values()), chunkSize);
        for (int round = 0; round < 30; ++round) {
            // Some to-dos change (texts, rank, status), leave the scope, or come into it.
            QSet<QString> changed;
            // Every fifth round may change up to 25 to-dos, the others up to 3, so both large
            // rebuilds and small local patches occur.
            const int changes = 1 + int(random() % (round % 5 == 4 ? 25 : 3));
            for (int c = 0; c < changes; ++c) {
                const int what = int(random() % 4);
                if (what == 0 || live.isEmpty()) {
                    // The counter only grows, so a new to-do does not take the id of one that was
                    // removed earlier.
                    const QString id = QStringLiteral("t%1").arg(next++, 3, 10, QChar(u'0'));
                    live.insert(id, RandomItem(random, id));
                    changed.insert(id);
                    continue;
                }
                const QString id = live.keys()[qsizetype(random() % live.size())];
                changed.insert(id);
                if (what == 1)
                    live.remove(id);
                else
                    live.insert(id, RandomItem(random, id));
            }
            // Ids that left have no entry here, only in changed. One that came and went within the
            // same round is named too, although the old scope did not hold it. The items arrive in
            // hash order, not in scope order.
            QList<SearchItem> fresh;
            for (const QString& id : changed)
                if (live.contains(id))
                    fresh.append(live[id]);
            // A copy of the chunk pointers from before the patch; the count below compares
            // pointers, so a chunk rebuilt with equal content does not pass as kept.
            const SearchIndex::Chunks before = scope;
            scope = SearchIndex::Patch(scope, changed, fresh, chunkSize);

            const QList<SearchItem> expected = Sorted(live.values());
            // An ASSERT, since later rounds build on this scope. The fresh scope uses the default
            // chunk size, as the order must not depend on it.
            ASSERT_EQ(Ids(SearchIndex::Candidates(scope)), Ids(SearchIndex::Candidates(SearchIndex::Make(expected))));
            // No chunk is empty or grows past twice the size; a shrunken one joins a neighbour, so at
            // most one (the last made whole) holds fewer than half.
            qsizetype kept = 0;
            qsizetype small = 0;
            for (const auto& chunk : scope) {
                EXPECT_GT(chunk->Size(), 0);
                EXPECT_LE(chunk->Size(), 2 * chunkSize);
                small += chunk->Size() < chunkSize / 2 ? 1 : 0;
                kept += std::count(before.begin(), before.end(), chunk);
            }
            EXPECT_LE(small, 1);
            // A change of a few to-dos makes again at most the chunks they were and are in, and the
            // neighbours a shrunken chunk joins.
            if (changes <= 3 && before.size() > 3 * changes + 2) {
                // With three changes the bound is 3 * 3 + 2 = 11, so of 15 chunks at least 4 must
                // be the very same ones.
                EXPECT_GE(kept, before.size() - (3 * changes + 2));
            }
            for (int k = 0; k < 4; ++k) {
                const QString needle = RandomQuery(random, expected).trimmed();
                if (needle.isEmpty())
                    continue;
                SCOPED_TRACE(needle.toStdString());
                // The limit covers the whole scope: 400 items at the start plus at most 24 * 3 + 6
                // * 25 = 222 new ones stay below 1000.
                EXPECT_EQ(Search(scope, needle, {}, 1000), Reference(expected, needle, {}, 1000));
                EXPECT_EQ(Search(scope, needle, {u"ab"_qs}, 3), Reference(expected, needle, {u"ab"_qs}, 3));
            }
        }
    }
}
