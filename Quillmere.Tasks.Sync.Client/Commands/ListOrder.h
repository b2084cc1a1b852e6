#pragma once

#include <QChar>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace Quillmere::Tasks::Sync::Client::Commands {

// One item of an ordered group: its id and its order key (which may be absent).
using RankedId = std::pair<QString, std::optional<QString>>;
// Items to re-rank: (id, new key), in the group's new order. Empty means nothing to write.
using RankAssignment = QList<std::pair<QString, QString>>;

// Moves selected items inside an ordered group and makes runs of keys in a gap. Keys compare
// ordinally; new ones come from Rank::Between with the device's rank digit. A key Rank cannot order
// (empty or malformed, stored before keys were checked) is never read as a bound and never written:
// it counts as absent, or its item is given a fresh key.
class ListOrder {
public:
    // True for a key Rank can order (Rank::IsValid); false for an absent one.
    static bool Orderable(const std::optional<QString>& rank);

    // Moves the selected items one place up (direction < 0) or down (direction > 0) as blocks; items
    // at the edge stay. Empty when the direction is 0, nothing moves, or the group's keys do not rise
    // strictly.
    static RankAssignment Shift(const QList<RankedId>& group, const QSet<QString>& selected, int direction,
                                QChar rankDigit);

    // Moves the selected items, as one block in their order, before every other item (toTop) or
    // after them. Empty when the order stays or the group's keys do not rise strictly.
    static RankAssignment ToEdge(const QList<RankedId>& group, const QSet<QString>& selected, bool toTop,
                                 QChar rankDigit);

    // One new key per original, in the order given, each right after its original and before the
    // item that follows it (when that one's key is greater), so a copy sorts under its original; a
    // key Rank cannot order counts as absent. An id not in the group fails with ArgumentException
    // ("originals"): "Row <id> is not in the group.".
    static QStringList Under(const QList<RankedId>& group, const QStringList& originals, QChar rankDigit);

    // count new keys, ascending, strictly between lower and upper (each may be absent; a bound Rank
    // cannot order counts as absent). A negative count fails with ArgumentOutOfRangeException("count");
    // orderable bounds that do not rise fail as Rank::Between does.
    static QStringList Between(const QString& lower, const QString& upper, qsizetype count, QChar rankDigit);

    // New keys for every selected item of the new order, each between the key before it and the next
    // unselected item's key; empty when the order is unchanged. An unselected item whose key Rank
    // cannot order gets a fresh key in its place too, so the new order shows as asked.
    static RankAssignment Assign(const QList<RankedId>& oldOrder, const QList<RankedId>& newOrder,
                                 const QSet<QString>& selected, QChar rankDigit);

    // True when the keys rise strictly from item to item; an absent key counts as lower than every
    // present one, so only the first item may lack one.
    static bool Ascending(const QList<RankedId>& group);
};

} // namespace Quillmere::Tasks::Sync::Client::Commands
