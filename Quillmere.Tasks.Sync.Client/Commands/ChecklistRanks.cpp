#include "Quillmere.Tasks.Sync.Client/Commands/ChecklistRanks.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sync.Client/Commands/ListOrder.h"
#include "Quillmere.Tasks.Sync.Client/FieldJson.h"
#include "Quillmere.Tasks.Sync.Core/Rank.h"

#include <algorithm>

namespace Quillmere::Tasks::Sync::Client::Commands {

using Sync::Core::Rank;

namespace {

bool IsBlank(const std::optional<QString>& rank) { return !rank || rank->isEmpty(); }

// The keys of the gap, or none when the gap has no room.
std::optional<QStringList> InGap(const QList<ChecklistRow>& rows, qsizetype index, qsizetype count, QChar digit)
{
    QString lower;
    if (index > 0) {
        const auto& rank = rows[index - 1].Rank;
        if (!IsBlank(rank) && !ListOrder::Orderable(rank))
            return std::nullopt;
        if (!IsBlank(rank))
            lower = *rank;
    }
    QString upper;
    if (index < rows.size()) {
        if (!ListOrder::Orderable(rows[index].Rank))
            return std::nullopt;
        upper = *rows[index].Rank;
        if (!lower.isNull() && QString::compare(lower, upper, Qt::CaseSensitive) >= 0)
            return std::nullopt;
    }
    QStringList ranks;
    try {
        for (qsizetype i = 0; i < count; ++i) {
            lower = Rank::Between(lower, upper, digit);
            ranks.append(lower);
        }
    } catch (const Foundation::Exception&) {
        return std::nullopt;
    }
    return ranks;
}

} // namespace

ChecklistRanks::Plan ChecklistRanks::Insert(const QList<ChecklistRow>& rows, qsizetype index, qsizetype count,
                                            QChar digit)
{
    Rank::Between(QString(), QString(), digit); // an invalid digit is the caller's error, not a rank problem

    if (auto ranks = InGap(rows, index, count, digit))
        return Plan{std::move(*ranks), {}};

    // No room: walk the whole list, keeping every key that still sorts after the one before it and
    // giving the others (and the new items) fresh keys after it. Rows at the top without a key keep
    // sorting first and stay as they are.
    Plan plan;
    QString previous;
    const auto walkRow = [&](qsizetype i) {
        const auto& rank = rows[i].Rank;
        if (previous.isNull() && IsBlank(rank))
            return;
        if (ListOrder::Orderable(rank) &&
            (previous.isNull() || QString::compare(*rank, previous, Qt::CaseSensitive) > 0)) {
            previous = *rank;
            return;
        }
        previous = Rank::Between(previous, QString(), digit);
        plan.Moved.append({i, previous});
    };
    for (qsizetype i = 0; i < index; ++i)
        walkRow(i);
    for (qsizetype i = 0; i < count; ++i) {
        previous = Rank::Between(previous, QString(), digit);
        plan.Ranks.append(previous);
    }
    for (qsizetype i = index; i < rows.size(); ++i)
        walkRow(i);
    return plan;
}

FieldChange ChecklistRanks::Move(const ChecklistRow& row, const QString& rank)
{
    return FieldChange{row.Id,
                       {{QStringLiteral("placement"), FieldJson::Of(ChecklistPlacement{row.TodoId, rank})}},
                       {{QStringLiteral("placement"), FieldJson::Of(ChecklistPlacement{row.TodoId, row.Rank})}}};
}

} // namespace Quillmere::Tasks::Sync::Client::Commands
