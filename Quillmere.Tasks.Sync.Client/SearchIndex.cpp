#include "Quillmere.Tasks.Sync.Client/SearchIndex.h"

#include "Quillmere.Tasks.Core/CaseFolding.h"
#include "Quillmere.Tasks.Core/QuickFindMatch.h"

#include <QHashFunctions>

#include <algorithm>
#include <bit>

namespace Quillmere::Tasks::Sync::Client {

using Tasks::Core::MatchQuality;
using SearchKey = LocalStore::SearchCandidate::SearchKey;

namespace {

// The unit at i folded as QString's case-insensitive comparison folds it: each code unit by itself,
// except that the low half of a surrogate pair stands for the pair's folded code point. Folding a text
// this way keeps its length, and it contains a query ignoring case exactly when its folded units
// contain the query's folded units.
char16_t FoldedUnit(const char16_t* text, qsizetype i)
{
    const char16_t unit = text[i];
    if (QChar::isLowSurrogate(unit) && i > 0 && QChar::isHighSurrogate(text[i - 1])) {
        char32_t value = QChar::toCaseFolded(QChar::surrogateToUcs4(text[i - 1], unit));
        if (value > 0xFFFF)
            value = QChar::lowSurrogate(value);
        return static_cast<char16_t>(value);
    }
    if (unit < 0x80)
        return unit >= u'A' && unit <= u'Z' ? char16_t(unit + 32) : unit;
    return static_cast<char16_t>(QChar::toCaseFolded(char32_t(unit)));
}

bool HasSurrogate(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isSurrogate(); });
}

// Code point order of two texts: how SQLite's BINARY collation orders UTF-8 text.
int CompareCodePoints(QStringView a, QStringView b)
{
    const qsizetype size = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < size; ++i) {
        char16_t x = a[i].unicode();
        char16_t y = b[i].unicode();
        if (x == y)
            continue;
        // Surrogates come before U+E000..U+FFFF in code units but after them in code points.
        const auto lift = [](char16_t c) { return c >= 0xE000 ? int(c) - 0x800 : c >= 0xD800 ? int(c) + 0x2000 : int(c); };
        return lift(x) < lift(y) ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

// The haystack holds the needle (both folded, the needle not empty): a plain scan, which for texts
// of this length beats a general substring search.
bool Holds(QStringView haystack, QStringView needle)
{
    const qsizetype size = needle.size();
    if (size > haystack.size())
        return false;
    const char16_t* text = reinterpret_cast<const char16_t*>(haystack.data());
    const char16_t* what = reinterpret_cast<const char16_t*>(needle.data());
    const char16_t first = what[0];
    const qsizetype last = haystack.size() - size;
    for (qsizetype i = 0; i <= last; ++i)
        if (text[i] == first && std::equal(what + 1, what + size, text + i + 1))
            return true;
    return false;
}

// A text searched for: folded, and the slices (of one field) its units and pairs hash to.
struct Probe {
    QString Folded;
    std::vector<int> Slices; // relative to the field's first slice
};

Probe ProbeOf(const QString& text)
{
    Probe probe;
    probe.Folded = text;
    char16_t* folded = reinterpret_cast<char16_t*>(probe.Folded.data());
    const char16_t* source = reinterpret_cast<const char16_t*>(text.constData());
    for (qsizetype i = 0; i < text.size(); ++i) {
        folded[i] = FoldedUnit(source, i);
        probe.Slices.push_back(SearchChunk::UnitSlice(folded[i]));
        if (i > 0)
            for (int hash = 0; hash < SearchChunk::PairHashes; ++hash)
                probe.Slices.push_back(SearchChunk::PairSlice(folded[i - 1], folded[i], hash));
    }
    std::sort(probe.Slices.begin(), probe.Slices.end());
    probe.Slices.erase(std::unique(probe.Slices.begin(), probe.Slices.end()), probe.Slices.end());
    return probe;
}

// Word w of the AND of the probe's slices of the field starting at slice `field`.
quint64 Signature(const SearchChunk& chunk, const Probe& probe, int field, qsizetype w)
{
    quint64 bits = ~quint64{0};
    for (const int slice : probe.Slices)
        bits &= chunk.Slice(field + slice)[w];
    return bits;
}

} // namespace

SearchChunk::SearchChunk(QList<SearchItem> items) : m_items(std::move(items))
{
    Prepare();
    for (qsizetype i = 0; i < m_items.size(); ++i)
        Add(i);
    m_offsets.push_back(quint32(m_text.size()));
}

SearchChunk::SearchChunk(const Plan& plan)
{
    qsizetype size = 0;
    for (const Source& source : plan)
        size += source.Size();
    m_items.reserve(size);
    for (const Source& source : plan) {
        if (source.From)
            m_items.append(source.From->m_items.mid(source.Begin, source.End - source.Begin));
        else
            m_items.append(*source.Item);
    }
    Prepare();
    qsizetype at = 0;
    for (const Source& source : plan) {
        if (source.From)
            Copy(at, *source.From, source.Begin, source.End);
        else
            Add(at);
        at += source.Size();
    }
    m_offsets.push_back(quint32(m_text.size()));
}

void SearchChunk::Prepare()
{
    const qsizetype size = m_items.size();
    m_words = (size + 63) / 64;
    m_slices.assign(std::size_t(SliceCount) * std::size_t(m_words), 0);
    m_idHashes.reserve(std::size_t(size));
    m_offsets.reserve(std::size_t(3 * size + 1));
    std::size_t units = 0; // folding keeps lengths: the buffer's size, known ahead
    for (const SearchItem& item : m_items)
        for (const auto* text : {&item.Candidate.Title, &item.Candidate.Notes, &item.Candidate.Person})
            units += text->has_value() ? std::size_t((*text)->size()) : 0;
    m_text.reserve(units);
}

void SearchChunk::Add(qsizetype i)
{
    const LocalStore::SearchCandidate& candidate = m_items[i].Candidate;
    const std::size_t word = std::size_t(i / 64);
    const quint64 bit = quint64{1} << (i % 64);
    const auto set = [&](int slice) { m_slices[std::size_t(slice) * std::size_t(m_words) + word] |= bit; };
    const auto fold = [&](const std::optional<QString>& text, int field) {
        m_offsets.push_back(quint32(m_text.size()));
        if (!text)
            return;
        const char16_t* source = reinterpret_cast<const char16_t*>(text->constData());
        char16_t previous = 0;
        for (qsizetype k = 0; k < text->size(); ++k) {
            const char16_t unit = FoldedUnit(source, k);
            m_text.push_back(unit);
            set(field + UnitSlice(unit));
            if (k > 0)
                for (int hash = 0; hash < PairHashes; ++hash)
                    set(field + PairSlice(previous, unit, hash));
            previous = unit;
        }
    };
    m_idHashes.push_back(qHash(candidate.Id));
    fold(candidate.Title, TitleSlice);
    fold(candidate.Notes, ElsewhereSlice);
    fold(candidate.Person, ElsewhereSlice);
    if (candidate.Title && !candidate.Title->isEmpty()) {
        // Where QuickFindMatch could grade a match Prefix or WordStart, in its own folding; an ASCII
        // title it folds as the buffer does (A to Z lowered, nothing else changed).
        const QString& title = *candidate.Title;
        const bool ascii = std::all_of(title.begin(), title.end(), [](QChar c) { return c.unicode() < 0x80; });
        const QString folded = ascii ? QString() : Tasks::Core::CaseFolding::Fold(title);
        const QStringView units = ascii ? Title(i) : QStringView(folded);
        const qsizetype length = std::min(units.size(), title.size());
        if (length > 0)
            set(FirstUnitSlice + StartSlice(units[0].unicode()));
        for (qsizetype k = 0; k < length; ++k)
            if (Tasks::Core::QuickFindMatch::StartsWord(title, k))
                set(WordStartSlice + StartSlice(units[k].unicode()));
    }
    if (candidate.Status != QLatin1String("open"))
        set(ClosedSlice);
}

void SearchChunk::Copy(qsizetype at, const SearchChunk& from, qsizetype begin, qsizetype end)
{
    m_idHashes.insert(m_idHashes.end(), from.m_idHashes.begin() + begin, from.m_idHashes.begin() + end);
    const quint32 first = from.m_offsets[std::size_t(3 * begin)];
    const quint32 last = from.m_offsets[std::size_t(3 * end)];
    const auto shift = qint64(m_text.size()) - qint64(first);
    m_text.insert(m_text.end(), from.m_text.begin() + first, from.m_text.begin() + last);
    for (qsizetype field = 3 * begin; field < 3 * end; ++field)
        m_offsets.push_back(quint32(qint64(from.m_offsets[std::size_t(field)]) + shift));
    // The run's bits, slice by slice, moved from begin to at: up to 64 at a time, each read across
    // at most two source words and written into one target word.
    for (int slice = 0; slice < SliceCount; ++slice) {
        const quint64* source = from.Slice(slice);
        quint64* target = m_slices.data() + std::size_t(slice) * std::size_t(m_words);
        qsizetype read = begin;
        qsizetype write = at;
        for (qsizetype left = end - begin; left > 0;) {
            const qsizetype count = std::min<qsizetype>(64 - write % 64, left);
            const qsizetype word = read / 64;
            const int offset = int(read % 64);
            quint64 bits = source[word] >> offset;
            if (offset + count > 64)
                bits |= source[word + 1] << (64 - offset);
            if (count < 64)
                bits &= (quint64{1} << count) - 1;
            if (bits)
                target[write / 64] |= bits << (write % 64);
            read += count;
            write += count;
            left -= count;
        }
    }
}

bool SearchIndex::ScopeBefore(const SearchItem& a, const SearchItem& b)
{
    if (a.Rank.has_value() != b.Rank.has_value())
        return !a.Rank.has_value();
    if (a.Rank) {
        const int rank = CompareCodePoints(*a.Rank, *b.Rank);
        if (rank != 0)
            return rank < 0;
    }
    return CompareCodePoints(a.Candidate.Id, b.Candidate.Id) < 0;
}

SearchIndex::Chunks SearchIndex::Make(const QList<SearchItem>& items, qsizetype chunkSize)
{
    chunkSize = std::max<qsizetype>(chunkSize, 1);
    Chunks chunks;
    for (qsizetype from = 0; from < items.size(); from += chunkSize)
        chunks.append(std::make_shared<const SearchChunk>(items.mid(from, chunkSize)));
    return chunks;
}

SearchIndex::Chunks SearchIndex::Patch(const Chunks& current, const QSet<QString>& changed, QList<SearchItem> fresh,
                                       qsizetype chunkSize)
{
    chunkSize = std::max<qsizetype>(chunkSize, 1);
    std::sort(fresh.begin(), fresh.end(), ScopeBefore);
    if (current.isEmpty())
        return Make(fresh, chunkSize);

    // Each fresh item's chunk (the first whose last entry does not come before it; past the end, the
    // last) and its place there. The scope stays sorted with the old entries of the changed to-dos in
    // it, so they may be compared too: a to-do whose rank stayed finds its old entry at its place.
    std::vector<std::vector<std::pair<qsizetype, qsizetype>>> inserts(std::size_t(current.size())); // place, fresh
    std::vector<std::vector<qsizetype>> removals(std::size_t(current.size()));
    QSet<QString> unplaced = changed; // the changed to-dos whose old entries are still to be found
    for (qsizetype f = 0; f < fresh.size(); ++f) {
        const auto found = std::partition_point(current.begin(), current.end(), [&](const auto& chunk) {
            return ScopeBefore(chunk->Items().back(), fresh[f]);
        });
        qsizetype c = found - current.begin();
        qsizetype place = 0;
        if (c == current.size()) {
            c = current.size() - 1;
            place = current[c]->Size();
        } else {
            const QList<SearchItem>& items = current[c]->Items();
            place = std::lower_bound(items.begin(), items.end(), fresh[f], ScopeBefore) - items.begin();
            if (items[place].Candidate.Id == fresh[f].Candidate.Id) {
                removals[std::size_t(c)].push_back(place);
                unplaced.remove(fresh[f].Candidate.Id);
            }
        }
        inserts[std::size_t(c)].push_back({place, f});
    }

    // The others (moved, or out of the scope now) by their id hashes, unless none is left.
    if (!unplaced.isEmpty()) {
        std::vector<std::size_t> hashes;
        for (const QString& id : std::as_const(unplaced))
            hashes.push_back(qHash(id));
        std::sort(hashes.begin(), hashes.end());
        for (qsizetype c = 0; c < current.size(); ++c) {
            const SearchChunk& chunk = *current[c];
            for (qsizetype i = 0; i < chunk.Size(); ++i)
                if (std::binary_search(hashes.begin(), hashes.end(), chunk.IdHash(i))
                    && unplaced.contains(chunk.Items()[i].Candidate.Id))
                    removals[std::size_t(c)].push_back(i);
        }
    }

    // Every chunk as it was, or (changed) how to make it now: runs of its entries and fresh items.
    using Source = SearchChunk::Source;
    struct Piece {
        std::shared_ptr<const SearchChunk> Kept;
        SearchChunk::Plan Plan;
        bool Changed = false;
        bool Dropped = false;
        qsizetype Size() const
        {
            if (!Changed)
                return Kept->Size();
            qsizetype size = 0;
            for (const Source& source : Plan)
                size += source.Size();
            return size;
        }
        SearchChunk::Plan Take()
        {
            if (Changed)
                return std::move(Plan);
            return {Source{Kept.get(), 0, Kept->Size(), nullptr}};
        }
    };
    std::vector<Piece> pieces(std::size_t(current.size()));
    for (qsizetype c = 0; c < current.size(); ++c) {
        const SearchChunk& chunk = *current[c];
        std::vector<qsizetype>& removed = removals[std::size_t(c)];
        const auto& into = inserts[std::size_t(c)];
        Piece& piece = pieces[std::size_t(c)];
        if (removed.empty() && into.empty()) {
            piece.Kept = current[c];
            continue;
        }
        std::sort(removed.begin(), removed.end());
        removed.erase(std::unique(removed.begin(), removed.end()), removed.end());
        piece.Changed = true;
        std::size_t next = 0;
        std::size_t gone = 0;
        qsizetype run = 0; // where the current run of kept entries began
        for (qsizetype i = 0; i <= chunk.Size(); ++i) {
            const bool insertHere = next < into.size() && into[next].first == i;
            const bool removeHere = gone < removed.size() && removed[gone] == i;
            if (insertHere || removeHere || i == chunk.Size()) {
                if (run < i)
                    piece.Plan.push_back(Source{&chunk, run, i, nullptr});
                run = i;
            }
            for (; next < into.size() && into[next].first == i; ++next)
                piece.Plan.push_back(Source{nullptr, 0, 0, &fresh[into[next].second]});
            if (removeHere) {
                run = i + 1;
                ++gone;
            }
        }
    }

    // A changed piece left small joins the next one (the last, the one before it), so that chunks do
    // not dwindle to a few entries, each carrying whole slices.
    const qsizetype least = std::max<qsizetype>(chunkSize / 2, 1);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        Piece& piece = pieces[i];
        if (!piece.Changed || piece.Dropped || piece.Size() >= least)
            continue;
        std::size_t other = i + 1;
        if (other == pieces.size()) {
            for (other = i; other > 0 && pieces[other - 1].Dropped; --other) {}
            if (other == 0)
                continue;
            --other;
        }
        Piece& neighbour = pieces[other];
        SearchChunk::Plan joined = other > i ? piece.Take() : neighbour.Take();
        SearchChunk::Plan after = other > i ? neighbour.Take() : piece.Take();
        joined.insert(joined.end(), after.begin(), after.end());
        neighbour.Plan = std::move(joined);
        neighbour.Changed = true;
        neighbour.Kept.reset();
        piece.Dropped = true;
    }

    Chunks chunks;
    for (Piece& piece : pieces) {
        if (piece.Dropped)
            continue;
        if (!piece.Changed) {
            chunks.append(piece.Kept);
            continue;
        }
        // One chunk, or as many as chunkSize makes when past twice it, cut between entries.
        const qsizetype size = piece.Size();
        const qsizetype parts = size > 2 * chunkSize ? (size + chunkSize - 1) / chunkSize : 1;
        SearchChunk::Plan part;
        qsizetype done = 0; // entries of the piece put into parts so far
        qsizetype p = 0;
        for (Source source : piece.Plan) {
            while (source.Size() > 0) {
                const qsizetype limit = size * (p + 1) / parts - done; // room left in this part
                if (!source.From || source.Size() <= limit) {
                    done += source.Size();
                    part.push_back(source);
                    source.Begin = source.End = 0;
                    source.From = nullptr;
                    source.Item = nullptr;
                } else {
                    part.push_back(Source{source.From, source.Begin, source.Begin + limit, nullptr});
                    source.Begin += limit;
                    done += limit;
                }
                if (done == size * (p + 1) / parts) {
                    chunks.append(std::make_shared<const SearchChunk>(part));
                    part.clear();
                    ++p;
                }
            }
        }
    }
    return chunks;
}

QList<LocalStore::SearchCandidate> SearchIndex::Candidates(const Chunks& scope)
{
    QList<LocalStore::SearchCandidate> candidates;
    for (const auto& chunk : scope)
        for (const SearchItem& item : chunk->Items())
            candidates.append(item.Candidate);
    return candidates;
}

std::vector<SearchIndex::Hit> SearchIndex::Find(const Chunks& scope, const QString& needle,
                                                const QStringList& readings, std::int32_t limit)
{
    if (limit <= 0 || needle.isEmpty())
        return {};

    // The best limit found so far, as a heap whose front is the last of them. Later entries come later
    // in scope order, which decides among equal keys, so one enters only with a key before the front's:
    // each test below is skipped once no key it could give would.
    struct Ranked {
        SearchKey Key;
        qsizetype Order = 0;
        const LocalStore::SearchCandidate* Candidate = nullptr;
    };
    const auto before = [](const Ranked& a, const Ranked& b) {
        if (a.Key < b.Key)
            return true;
        if (b.Key < a.Key)
            return false;
        return a.Order < b.Order;
    };
    std::vector<Ranked> kept;
    const auto full = [&] { return kept.size() >= std::size_t(limit); };
    const auto canEnter = [&](MatchQuality quality, bool byReading, bool outsideTitle, bool closed) {
        return !full() || SearchKey{quality, byReading, outsideTitle, closed} < kept.front().Key;
    };
    const auto offer = [&](const SearchKey& key, qsizetype order, const LocalStore::SearchCandidate& candidate) {
        if (!full()) {
            kept.push_back(Ranked{key, order, &candidate});
            std::push_heap(kept.begin(), kept.end(), before);
        } else if (key < kept.front().Key) {
            std::pop_heap(kept.begin(), kept.end(), before);
            kept.back() = Ranked{key, order, &candidate};
            std::push_heap(kept.begin(), kept.end(), before);
        }
    };
    // Nothing can enter any more once an open title starting with the text could not.
    const auto settled = [&] { return !canEnter(MatchQuality::Prefix, false, false, false); };

    // A query or reading with surrogates takes the candidates' own key.
    bool byKey = HasSurrogate(needle);
    for (const QString& reading : readings)
        byKey = byKey || HasSurrogate(reading);

    const Probe text = ProbeOf(needle);
    std::vector<Probe> probes; // the readings; an empty one is contained nowhere
    for (const QString& reading : readings)
        if (!reading.isEmpty())
            probes.push_back(ProbeOf(reading));
    const QString foldedForGrade = Tasks::Core::CaseFolding::Fold(needle);
    const int startSlice = SearchChunk::StartSlice(foldedForGrade.isEmpty() ? u'\0' : foldedForGrade[0].unicode());

    qsizetype order = 0;
    for (const auto& pointer : scope) {
        if (settled())
            break;
        const SearchChunk& chunk = *pointer;
        const QList<SearchItem>& items = chunk.Items();
        if (byKey) {
            for (qsizetype i = 0; i < items.size(); ++i)
                if (const auto key = items[i].Candidate.Key(needle, readings))
                    offer(*key, order + i, items[i].Candidate);
            order += items.size();
            continue;
        }

        // Which entries each test can still admit, open and closed: a title match by its best grade
        // (Prefix needs the first unit, WordStart a word start, with the text's first unit), the rest
        // by their one key.
        const quint64* firstUnits = chunk.Slice(SearchChunk::FirstUnitSlice + startSlice);
        const quint64* wordStarts = chunk.Slice(SearchChunk::WordStartSlice + startSlice);
        enum class Grade { None, Prefix, WordStart, Any };
        const auto grade = [&](bool closed) {
            if (canEnter(MatchQuality::Substring, false, false, closed))
                return Grade::Any;
            if (canEnter(MatchQuality::WordStart, false, false, closed))
                return Grade::WordStart;
            if (canEnter(MatchQuality::Prefix, false, false, closed))
                return Grade::Prefix;
            return Grade::None;
        };
        const Grade titleOpen = grade(false);
        const Grade titleClosed = grade(true);
        const bool elsewhereOpen = canEnter(MatchQuality::Substring, false, true, false);
        const bool elsewhereClosed = canEnter(MatchQuality::Substring, false, true, true);
        const bool readTitleOpen = !probes.empty() && canEnter(MatchQuality::Reading, true, false, false);
        const bool readTitleClosed = !probes.empty() && canEnter(MatchQuality::Reading, true, false, true);
        const bool readNotesOpen = !probes.empty() && canEnter(MatchQuality::Reading, true, true, false);
        const bool readNotesClosed = !probes.empty() && canEnter(MatchQuality::Reading, true, true, true);
        const quint64* closedSlice = chunk.Slice(SearchChunk::ClosedSlice);

        for (qsizetype w = 0; w < chunk.Words(); ++w) {
            const quint64 closed = closedSlice[w];
            const quint64 open = ~closed;
            const auto graded = [&](Grade g) {
                switch (g) {
                case Grade::Any: return ~quint64{0};
                case Grade::WordStart: return wordStarts[w];
                case Grade::Prefix: return firstUnits[w];
                default: return quint64{0};
                }
            };
            const auto either = [&](bool whenOpen, bool whenClosed) {
                return (whenOpen ? open : 0) | (whenClosed ? closed : 0);
            };
            quint64 title = (open & graded(titleOpen)) | (closed & graded(titleClosed));
            if (title)
                title &= Signature(chunk, text, SearchChunk::TitleSlice, w);
            quint64 elsewhere = either(elsewhereOpen, elsewhereClosed);
            if (elsewhere)
                elsewhere &= Signature(chunk, text, SearchChunk::ElsewhereSlice, w);
            quint64 readTitle = 0;
            quint64 readNotes = 0;
            if (const quint64 admitted = either(readTitleOpen, readTitleClosed))
                for (const Probe& probe : probes)
                    readTitle |= admitted & Signature(chunk, probe, SearchChunk::TitleSlice, w);
            if (const quint64 admitted = either(readNotesOpen, readNotesClosed))
                for (const Probe& probe : probes)
                    readNotes |= admitted & Signature(chunk, probe, SearchChunk::ElsewhereSlice, w);

            for (quint64 left = title | elsewhere | readTitle | readNotes; left; left &= left - 1) {
                const int b = std::countr_zero(left);
                const quint64 bit = quint64{1} << b;
                const qsizetype i = w * 64 + b;
                const bool isClosed = closed & bit;
                const LocalStore::SearchCandidate& candidate = items[i].Candidate;
                // The tests in the order of SearchCandidate::Key; each gives a key after every key of
                // the ones before, so once one could not enter, none after it could.
                if (title & bit) {
                    const MatchQuality best = (firstUnits[w] & bit) ? MatchQuality::Prefix
                                            : (wordStarts[w] & bit) ? MatchQuality::WordStart
                                                                    : MatchQuality::Substring;
                    if (!canEnter(best, false, false, isClosed))
                        continue;
                    if (Holds(chunk.Title(i), text.Folded)) {
                        offer(SearchKey{Tasks::Core::QuickFindMatch::Of(*candidate.Title, needle), false, false, isClosed},
                              order + i, candidate);
                        if (settled())
                            break;
                        continue;
                    }
                }
                if (elsewhere & bit) {
                    if (!canEnter(MatchQuality::Substring, false, true, isClosed))
                        continue;
                    if (Holds(chunk.Notes(i), text.Folded)
                        || Holds(chunk.Person(i), text.Folded)) {
                        offer(SearchKey{MatchQuality::Substring, false, true, isClosed}, order + i, candidate);
                        continue;
                    }
                }
                const auto anyReading = [&](QStringView haystack) {
                    return std::any_of(probes.begin(), probes.end(),
                                       [&](const Probe& probe) { return Holds(haystack, probe.Folded); });
                };
                if (readTitle & bit) {
                    if (!canEnter(MatchQuality::Reading, true, false, isClosed))
                        continue;
                    if (anyReading(chunk.Title(i))) {
                        offer(SearchKey{MatchQuality::Reading, true, false, isClosed}, order + i, candidate);
                        continue;
                    }
                }
                if ((readNotes & bit) && canEnter(MatchQuality::Reading, true, true, isClosed)
                    && anyReading(chunk.Notes(i)))
                    offer(SearchKey{MatchQuality::Reading, true, true, isClosed}, order + i, candidate);
            }
            if (settled())
                break;
        }
        order += items.size();
    }

    std::sort_heap(kept.begin(), kept.end(), before);
    std::vector<Hit> hits;
    hits.reserve(kept.size());
    for (const Ranked& ranked : kept)
        hits.push_back(Hit{ranked.Key, ranked.Candidate});
    return hits;
}

} // namespace Quillmere::Tasks::Sync::Client
