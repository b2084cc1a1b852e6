/*
 * Take sorts the places that Add collected, lays the row indexes out by place, sorts each run of
 * equal places by rank and id, and only then moves the rows themselves. The members must stay in
 * step: m_placeOf[i] is the index in m_places of the place of m_rows[i]. Take empties them all, so
 * the object can be filled again.
 */
#include "Quillmere.Tasks.Sync.Client/AnytimeOrder.h"

#include <algorithm>
#include <numeric>

namespace Quillmere::Tasks::Sync::Client {

namespace {

// Absent and empty are different keys, so an absent text mixes a constant into the seed instead of
// hashing as an empty one.
size_t HashOf(const std::optional<QString>& text, size_t seed) noexcept
{
    return text ? qHash(*text, seed) : seed ^ 0x9e3779b97f4a7c15ull;
}

int CompareByCodePoint(QStringView a, QStringView b)
{
    const qsizetype size = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t x = a[i].unicode();
        const char16_t y = b[i].unicode();
        if (x == y)
            continue;
        // Surrogates (U+D800..U+DFFF, halves of code points past U+FFFF) come before U+E000..U+FFFF
        // as code units but stand for code points after them.
        const auto lift = [](char16_t c) { return c >= 0xE000 ? int(c) - 0x800 : c >= 0xD800 ? int(c) + 0x2000 : int(c); };
        // Example: U+FFFD lifts to 0xF7FD and 0xD83D, the first half of U+1F600, to 0xF83D, so
        // U+FFFD comes first, as it does in UTF-8. The mapping is one-to-one, so different units
        // never tie.
        return lift(x) < lift(y) ? -1 : 1;
    }
    // With one text a prefix of the other, the shorter comes first: "ab" before "abc".
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

} // namespace

size_t qHash(const AnytimeOrder::Key& key, size_t seed) noexcept
{
    // The multiplications make the position count, so that one text as project or as heading tends
    // to hash differently.
    seed = HashOf(key.Project, seed);
    seed = HashOf(key.Heading, seed * 31);
    return HashOf(key.Area, seed * 31);
}

int AnytimeOrder::Compare(const std::optional<QString>& a, const std::optional<QString>& b)
{
    // Absent against present gives 0 - 1 = -1; two absent texts give 0.
    if (!a || !b)
        return int(a.has_value()) - int(b.has_value());
    return CompareByCodePoint(*a, *b);
}

void AnytimeOrder::ShareStatus(QString& status)
{
    static const QString open = QStringLiteral("open");
    static const QString completed = QStringLiteral("completed");
    static const QString canceled = QStringLiteral("canceled");
    for (const QString* constant : {&open, &completed, &canceled}) {
        if (status == *constant) {
            // The value stays the same; the assignment makes the row share the constant's storage
            // and drop its own copy. Any other status is left alone.
            status = *constant;
            return;
        }
    }
}

int AnytimeOrder::ComparePlaces(const Place& a, const Place& b)
{
    if (const int c = Compare(a.Ranked.Area, b.Ranked.Area); c != 0)
        return c;
    if (const int c = Compare(a.Ranked.Project, b.Ranked.Project); c != 0)
        return c;
    // Separates projects of equal rank, whose rows would otherwise mix. The area has no such step,
    // so places that differ only in their area can compare equal.
    if (const int c = Compare(a.Project, b.Project); c != 0)
        return c;
    if (const int c = Compare(a.Ranked.Heading, b.Ranked.Heading); c != 0)
        return c;
    return Compare(a.Heading, b.Heading);
}

QList<TodoRow> AnytimeOrder::Take()
{
    const std::size_t count = std::size_t(m_rows.size());
    // The places in order.
    std::vector<int> places(m_places.size());
    std::iota(places.begin(), places.end(), 0);
    std::sort(places.begin(), places.end(), [&](int x, int y) {
        return ComparePlaces(m_places[std::size_t(x)], m_places[std::size_t(y)]) < 0;
    });
    // Where each place's rows start, then the rows put there by their place (a counting sort).
    std::vector<std::size_t> sizes(m_places.size(), 0);
    for (const int place : m_placeOf)
        ++sizes[std::size_t(place)];
    std::vector<std::size_t> next(m_places.size(), 0);
    std::size_t at = 0;
    // Example: places sorted as 2, 0, 1 with sizes 3, 1, 2 for places 0, 1, 2 start at 0 (place
    // 2), 2 (place 0) and 5 (place 1).
    for (const int place : places) {
        next[std::size_t(place)] = at;
        at += sizes[std::size_t(place)];
    }
    std::vector<int> order(count);
    for (std::size_t row = 0; row < count; ++row)
        order[next[std::size_t(m_placeOf[row])]++] = int(row);
    // Within a place, by rank, then id. Places equal in all five keys (two areas of one rank, say)
    // are sorted as one.
    const TodoRow* rows = m_rows.constData();
    std::size_t first = 0;
    for (std::size_t p = 0; p < places.size();) {
        std::size_t last = first + sizes[std::size_t(places[p])];
        std::size_t q = p + 1;
        // Equal places are neighbours after the sort, and so are their rows in order, so widening
        // the range takes in the whole run.
        while (q < places.size()
               && ComparePlaces(m_places[std::size_t(places[p])], m_places[std::size_t(places[q])]) == 0)
            last += sizes[std::size_t(places[q++])];
        std::sort(order.begin() + std::ptrdiff_t(first), order.begin() + std::ptrdiff_t(last), [&](int x, int y) {
            const TodoRow& a = rows[x];
            const TodoRow& b = rows[y];
            if (const int c = Compare(a.Rank, b.Rank); c != 0)
                return c < 0;
            return CompareByCodePoint(a.Id, b.Id) < 0;
        });
        first = last;
        p = q;
    }
    // The rows moved where they belong in place, cycle by cycle: position i takes row order[i].
    TodoRow* data = m_rows.data();
    std::vector<bool> placed(count, false);
    // Example: with order 2, 0, 1, row 0 is carried, position 0 takes row 2, position 2 takes row
    // 1, and position 1 gets the carried row. The placed marks keep a finished cycle from being
    // moved again.
    for (std::size_t i = 0; i < count; ++i) {
        if (placed[i])
            continue;
        placed[i] = true;
        if (std::size_t(order[i]) == i)
            continue;
        TodoRow carried = std::move(data[i]);
        std::size_t j = i;
        for (std::size_t from = std::size_t(order[j]); from != i; from = std::size_t(order[j])) {
            data[j] = std::move(data[from]);
            placed[from] = true;
            j = from;
        }
        data[j] = std::move(carried);
    }
    // Cleared along with the rows: an index left here would tie the next list's rows to old
    // places.
    m_placeOf.clear();
    m_places.clear();
    m_placeIndex.clear();
    return std::exchange(m_rows, {});
}

} // namespace Quillmere::Tasks::Sync::Client
