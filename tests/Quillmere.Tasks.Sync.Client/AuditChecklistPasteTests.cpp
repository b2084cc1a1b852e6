/*
 * Runs checklist pastes against rows whose rank keys are equal, absent, empty, malformed or out of
 * order, and checks where the lines end up. ChecklistPasteCommands::Create returns field changes;
 * ShownAfter applies them to a copy of the rows and sorts it, so the test compares visible order,
 * not exact keys. A second pass over the same changes checks the keys written and the inverse kept
 * for rows that already existed.
 */
#include "Quillmere.Tasks.Sync.Client/Commands/ChecklistPasteCommands.h"
#include "Quillmere.Tasks.Sync.Client/FieldJson.h"
#include "Quillmere.Tasks.Sync.Client/FieldJsonContext.h"
#include "Quillmere.Tasks.Sync.Core/Rank.h"

#include "tests/Quillmere.Tasks.Sync.Client/CommandsTestSupport.h"
#include "tests/common/TestSupport.h"

#include <algorithm>
#include <tuple>

using namespace Quillmere::Tasks::Sync::Client;
using namespace Quillmere::Tasks::Sync::Client::Commands;
using Quillmere::Tasks::Core::ClipboardChecklistItem;
using Quillmere::Tasks::Sync::Core::Rank;

namespace {

const QChar Digit = u'7';
// Three keys in ascending order, each made with the one before as its lower bound. The definitions
// must stay in this sequence, because K2 reads K1 and K3 reads K2.
const QString K1 = Rank::Between(QString(), QString(), u'1');
const QString K2 = Rank::Between(K1, QString(), u'1');
const QString K3 = Rank::Between(K2, QString(), u'1');

ChecklistRow Row(const QString& id, const std::optional<QString>& rank)
{
    return ChecklistRow{id, u"t1"_qs, rank, id, false};
}

// Returns nullopt both when there is no placement field and when the placement has no rank; only
// found tells the two apart.
std::optional<QString> PlacementRank(const FieldChange& change, bool* found)
{
    *found = false;
    for (const auto& [field, json] : change.Fields) {
        if (field == u"placement") {
            *found = true;
            return FieldJsonContext::Deserialize<std::optional<ChecklistPlacement>>(json)->Rank;
        }
    }
    return std::nullopt;
}

// The checklist as the store would show it once the changes are written: rows by rank (no rank
// first, then ordinal), then by id.
QStringList ShownAfter(QList<ChecklistRow> rows, const QList<FieldChange>& changes)
{
    for (const FieldChange& change : changes) {
        bool placed = false;
        const std::optional<QString> rank = PlacementRank(change, &placed);
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const ChecklistRow& r) { return r.Id == change.EntityId; });
        // An id not among the rows is a pasted item; without a placement it would have no
        // position, which fails the test.
        if (row == rows.end()) {
            EXPECT_TRUE(placed) << "a new item without placement: " << change.EntityId.toStdString();
            rows.append(Row(change.EntityId, rank));
        } else if (placed) {
            row->Rank = rank;
        }
    }
    // Comparing has_value first puts absent ranks ahead of empty ones, since false sorts before
    // true. Equal ranks fall back to the id, so a, b and c that all hold K1 show in that order.
    std::stable_sort(rows.begin(), rows.end(), [](const ChecklistRow& a, const ChecklistRow& b) {
        return std::make_tuple(a.Rank.has_value(), a.Rank.value_or(QString()), a.Id)
               < std::make_tuple(b.Rank.has_value(), b.Rank.value_or(QString()), b.Id);
    });
    QStringList ids;
    for (const auto& row : rows)
        ids.append(row.Id);
    return ids;
}

} // namespace

// Pasting lines must land them right after the anchor whatever state the neighbours' keys are in:
// equal, absent, empty, malformed or out of order keys are re-ranked instead of failing the paste.
TEST(AuditChecklistPasteTest, LinesLandAfterTheAnchorWhateverTheNeighboursKeys)
{
    const QString bad = u"a1x0"_qs; // a fraction ending in 0 is not a valid key
    // With existing set, the paste goes into that row; otherwise the new lines follow the row
    // named by after, or go to the top when that is null too. shown lists the ids expected from
    // top to bottom.
    struct Case {
        const char* name;
        QList<ChecklistRow> rows;
        std::optional<QString> existing;
        std::optional<QString> after;
        QStringList shown;
    };
    const QList<ChecklistRow> equal = {Row(u"a"_qs, K1), Row(u"b"_qs, K1), Row(u"c"_qs, K1)};
    const QList<ChecklistRow> absent = {Row(u"a"_qs, std::nullopt), Row(u"b"_qs, std::nullopt), Row(u"c"_qs, std::nullopt)};
    const QList<ChecklistRow> empty = {Row(u"a"_qs, u""_qs), Row(u"b"_qs, u""_qs), Row(u"c"_qs, K1)};
    const QList<ChecklistRow> malformed = {Row(u"a"_qs, K1), Row(u"b"_qs, bad), Row(u"c"_qs, K3)};
    // The list order counts, not the keys: sorted by key these rows would read a, c, b, yet a
    // paste after b must show a, b, p, n1, c, so Create has to write new keys for existing rows as
    // well.
    const QList<ChecklistRow> reversed = {Row(u"a"_qs, K1), Row(u"b"_qs, K3), Row(u"c"_qs, K2)};
    const QList<ChecklistRow> swapped = {Row(u"a"_qs, K2), Row(u"b"_qs, K1), Row(u"c"_qs, K3)};
    const Case cases[] = {
        {"equal, after b", equal, std::nullopt, u"b"_qs, {u"a"_qs, u"b"_qs, u"p"_qs, u"n1"_qs, u"c"_qs}},
        {"equal, at the top", equal, std::nullopt, std::nullopt, {u"p"_qs, u"n1"_qs, u"a"_qs, u"b"_qs, u"c"_qs}},
        {"absent, after a", absent, std::nullopt, u"a"_qs, {u"a"_qs, u"p"_qs, u"n1"_qs, u"b"_qs, u"c"_qs}},
        {"absent, after c", absent, std::nullopt, u"c"_qs, {u"a"_qs, u"b"_qs, u"c"_qs, u"p"_qs, u"n1"_qs}},
        {"absent, at the top", absent, std::nullopt, std::nullopt, {u"p"_qs, u"n1"_qs, u"a"_qs, u"b"_qs, u"c"_qs}},
        {"empty, after a", empty, std::nullopt, u"a"_qs, {u"a"_qs, u"p"_qs, u"n1"_qs, u"b"_qs, u"c"_qs}},
        {"empty, into b", empty, u"b"_qs, std::nullopt, {u"a"_qs, u"b"_qs, u"n1"_qs, u"n2"_qs, u"c"_qs}},
        {"malformed, after a", malformed, std::nullopt, u"a"_qs, {u"a"_qs, u"p"_qs, u"n1"_qs, u"b"_qs, u"c"_qs}},
        {"malformed, after b", malformed, std::nullopt, u"b"_qs, {u"a"_qs, u"b"_qs, u"p"_qs, u"n1"_qs, u"c"_qs}},
        {"out of order, after b", reversed, std::nullopt, u"b"_qs, {u"a"_qs, u"b"_qs, u"p"_qs, u"n1"_qs, u"c"_qs}},
        {"out of order, after a", swapped, std::nullopt, u"a"_qs, {u"a"_qs, u"p"_qs, u"n1"_qs, u"b"_qs, u"c"_qs}},
        {"out of order, into a", swapped, u"a"_qs, std::nullopt, {u"a"_qs, u"n1"_qs, u"n2"_qs, u"b"_qs, u"c"_qs}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ChecklistPasteTarget target{u"t1"_qs, c.existing.value_or(u"p"_qs), c.existing, c.after};
        // The first line takes the target's id, and later lines draw n1, n2 from the generator. So
        // two lines after b give p and n1, while three lines into b give b, n1 and n2.
        const QList<ClipboardChecklistItem> lines =
            c.existing ? QList<ClipboardChecklistItem>{{u"one"_qs, false}, {u"two"_qs, true}, {u"three"_qs, false}}
                       : QList<ClipboardChecklistItem>{{u"one"_qs, false}, {u"two"_qs, true}};
        int calls = 0;
        QList<FieldChange> changes;
        ASSERT_NO_THROW(changes = ChecklistPasteCommands::Create(&target, c.rows, lines, Digit,
                                                                   [&] { return u"n"_qs + QString::number(++calls); }));
        // ShownAfter takes the rows by value, so c.rows still holds the old ranks for the inverse
        // check below.
        EXPECT_EQ(ShownAfter(c.rows, changes), c.shown);

        for (const FieldChange& change : changes) {
            bool placed = false;
            const std::optional<QString> rank = PlacementRank(change, &placed);
            if (!placed)
                continue;
            // Every key written is a real key: never absent and never the empty text.
            ASSERT_TRUE(rank.has_value()) << change.EntityId.toStdString();
            EXPECT_FALSE(rank->isEmpty()) << change.EntityId.toStdString();
            // A re-ranked existing row carries its old placement as the inverse.
            const auto old = std::find_if(c.rows.begin(), c.rows.end(),
                                          [&](const ChecklistRow& r) { return r.Id == change.EntityId; });
            // Pasted items are not in c.rows and have no old placement to compare.
            if (old != c.rows.end()) {
                EXPECT_EQ(change.Inverse,
                          (QList<FieldPair>{{u"placement"_qs, FieldJson::Of(ChecklistPlacement{u"t1"_qs, old->Rank})}}))
                    << change.EntityId.toStdString();
            }
        }
    }
}
