#pragma once

#include "Quillmere.Tasks.Sync.Client/LocalStore.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace Quillmere::Tasks::Sync::Client {

// One to-do of the search scope as the store reads it: the candidate and its rank, which with the id
// gives its place in the scope (ORDER BY rank, id, a null rank first).
struct SearchItem {
    LocalStore::SearchCandidate Candidate;
    std::optional<QString> Rank;
};

// A run of consecutive entries of the search scope, kept for matching: the items, their texts folded
// unit by unit into one buffer, and bit-sliced signatures of those texts. A signature slice holds one
// bit per entry: whether the entry's text has a code unit (or a pair of adjacent units) that hashes to
// the slice. A text contains a query only if its entry's bit is set in every slice the query's units
// and pairs hash to, so a search ANDs a handful of slices per chunk and looks only at the entries left.
// Immutable once made: scope versions share the chunks a commit did not touch.
class SearchChunk {
public:
    explicit SearchChunk(QList<SearchItem> items);

    // A chunk to make from others: runs of their entries (whose folded texts and bits are copied)
    // and items of its own (folded afresh), in order.
    struct Source {
        const SearchChunk* From = nullptr; // the entries Begin..End of this chunk, or
        qsizetype Begin = 0;
        qsizetype End = 0;
        const SearchItem* Item = nullptr; // this one item
        qsizetype Size() const { return From ? End - Begin : Item ? 1 : 0; }
    };
    using Plan = std::vector<Source>;
    explicit SearchChunk(const Plan& plan);

    const QList<SearchItem>& Items() const { return m_items; }
    qsizetype Size() const { return m_items.size(); }

    // The slices, by number: the title's units and pairs, then those of the notes and person together,
    // then the first unit and the word-start units of the title folded the way QuickFindMatch folds it
    // (what bounds the quality of a title match), then the closed entries.
    static constexpr int UnitSlices = 64;
    static constexpr int PairSlices = 512;
    static constexpr int TextSlices = UnitSlices + PairSlices;
    static constexpr int TitleSlice = 0;
    static constexpr int ElsewhereSlice = TextSlices;
    static constexpr int FirstUnitSlice = 2 * TextSlices;
    static constexpr int StartSlices = 64;
    static constexpr int WordStartSlice = FirstUnitSlice + StartSlices;
    static constexpr int ClosedSlice = WordStartSlice + StartSlices;
    static constexpr int SliceCount = ClosedSlice + 1;

    static int UnitSlice(char16_t unit) { return int((quint32(unit) * 2654435761u) >> 26); }
    // A pair of units sets two bits (two hashes), so that a pair of a query is taken for one of the
    // text only when both collide.
    static constexpr int PairHashes = 2;
    static int PairSlice(char16_t previous, char16_t unit, int hash)
    {
        const quint32 factor = hash == 0 ? 2654435761u : 0x85EBCA77u;
        return UnitSlices + int(((quint32(previous) << 16 | unit) * factor) >> 23);
    }
    static int StartSlice(char16_t unit) { return int((quint32(unit) * 2654435761u) >> 26); }

    // Words of 64 entries per slice.
    qsizetype Words() const { return m_words; }
    const quint64* Slice(int slice) const { return m_slices.data() + std::size_t(slice) * std::size_t(m_words); }
    // The folded title, notes and person of entry i.
    QStringView Title(qsizetype i) const { return Text(3 * i); }
    QStringView Notes(qsizetype i) const { return Text(3 * i + 1); }
    QStringView Person(qsizetype i) const { return Text(3 * i + 2); }
    std::size_t IdHash(qsizetype i) const { return m_idHashes[std::size_t(i)]; }

private:
    void Prepare();
    // Entry i from its item, then the entries begin..end of another chunk at `at` on.
    void Add(qsizetype i);
    void Copy(qsizetype at, const SearchChunk& from, qsizetype begin, qsizetype end);
    QStringView Text(qsizetype field) const
    {
        const quint32 from = m_offsets[std::size_t(field)];
        return QStringView(m_text.data() + from, qsizetype(m_offsets[std::size_t(field) + 1] - from));
    }

    QList<SearchItem> m_items;
    std::vector<std::size_t> m_idHashes; // qHash of each id: a commit's changed to-dos are found without the ids
    std::vector<char16_t> m_text;        // the folded title, notes and person of each entry in turn
    std::vector<quint32> m_offsets;      // where each of those texts starts, and the end
    qsizetype m_words = 0;
    std::vector<quint64> m_slices; // SliceCount slices of m_words words each
};

// The search scope as chunks, and the search over it.
class SearchIndex {
public:
    using Chunks = QList<std::shared_ptr<const SearchChunk>>;
    static constexpr qsizetype DefaultChunkSize = 256;

    // The items (in scope order) in chunks of chunkSize.
    static Chunks Make(const QList<SearchItem>& items, qsizetype chunkSize = DefaultChunkSize);
    // The scope after a commit: the entries of the changed to-dos taken out, the fresh items (those of
    // them still in scope) put in their places. Only the chunks that change are made again; one left
    // with fewer than half of chunkSize entries joins a neighbour, one grown past twice it is split.
    static Chunks Patch(const Chunks& current, const QSet<QString>& changed, QList<SearchItem> fresh,
                        qsizetype chunkSize = DefaultChunkSize);
    static QList<LocalStore::SearchCandidate> Candidates(const Chunks& scope);

    struct Hit {
        LocalStore::SearchCandidate::SearchKey Key;
        const LocalStore::SearchCandidate* Candidate = nullptr; // lives as long as the scope's chunks
    };
    // The candidates of the scope matching a trimmed, non-empty text, keyed as SearchCandidate::Key keys
    // them, best first and in scope order among equal keys, at most limit of them.
    static std::vector<Hit> Find(const Chunks& scope, const QString& needle, const QStringList& readings,
                                 std::int32_t limit);

    // The scope order: rank, then id, each compared by code point as SQLite's BINARY collation
    // compares UTF-8 text; a null rank first.
    static bool ScopeBefore(const SearchItem& a, const SearchItem& b);
};

} // namespace Quillmere::Tasks::Sync::Client
