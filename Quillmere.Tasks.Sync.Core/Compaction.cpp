/*
 * Splits operations into those that hold the newest value of their field and those that have been
 * overtaken. Partition first finds the winning position for each key, then marks these positions,
 * and finally deals the operations out in input order. Working with positions avoids copying
 * operations until the last step.
 */
#include "Quillmere.Tasks.Sync.Core/Compaction.h"

#include <QHash>

#include <vector>

namespace Quillmere::Tasks::Sync::Core {

namespace {

// Ordinal comparison of stamps; an absent stamp is never greater.
bool Greater(const QString& stamp, const QString& than)
{
    if (stamp.isNull())
        return false;
    return QStringView(stamp).compare(QStringView(than), Qt::CaseSensitive) > 0;
}

} // namespace

Compaction::Result Compaction::Partition(std::span<const Operation> operations)
{
    const std::size_t count = operations.size();
    QHash<FieldKey, std::size_t> winnerOf;
    winnerOf.reserve(qsizetype(count));
    for (std::size_t i = 0; i < count; ++i) {
        const Operation& op = operations[i];
        auto it = winnerOf.find(op.Key());
        if (it == winnerOf.end()) {
            winnerOf.insert(op.Key(), i);
            continue;
        }
        // The null test lets even another unstamped operation take over. For one key, the stamps
        // null, null, "b", "b", "a" move the winner from position 0 to 1 to 2, where it stays.
        const Operation& current = operations[*it];
        if (current.Hlc.isNull() || Greater(op.Hlc, current.Hlc))
            *it = i;
    }

    // Hash iteration has no useful order, so the flags are what restores input order.
    std::vector<bool> isWinner(count, false);
    for (const std::size_t position : std::as_const(winnerOf))
        isWinner[position] = true;

    Result result;
    result.Winners.reserve(winnerOf.size());
    result.Losers.reserve(qsizetype(count) - winnerOf.size());
    for (std::size_t i = 0; i < count; ++i)
        (isWinner[i] ? result.Winners : result.Losers).append(operations[i]);
    return result;
}

QString Compaction::Result::ToString() const
{
    auto list = [](const QList<Operation>& ops) {
        QStringList parts;
        for (const Operation& op : ops)
            parts.append(op.ToString());
        return QStringLiteral("[") + parts.join(QStringLiteral(", ")) + QStringLiteral("]");
    };
    return QStringLiteral("Result { Winners = ") + list(Winners) + QStringLiteral(", Losers = ") + list(Losers)
        + QStringLiteral(" }");
}

} // namespace Quillmere::Tasks::Sync::Core
