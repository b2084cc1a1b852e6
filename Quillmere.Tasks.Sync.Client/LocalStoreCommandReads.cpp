// Narrow reads for the commands that run on every click: the series a template normalisation has
// work for, and the last rank of a destination list. Each answers what the wider read it stands for
// (SeriesInstances, ProjectContents, AreaContents) would give, without reading every row.
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sync.Client/TodoRow.h"
#include "Quillmere.Tasks.Sync.Core/Rank.h"

namespace Quillmere::Tasks::Sync::Client {

using Foundation::SqliteStatement;

namespace {

void RequireId(const QString& value, const QString& name)
{
    if (value.isNull())
        throw Foundation::ArgumentNullException(name);
    if (value.isEmpty())
        throw Foundation::ArgumentException(QStringLiteral("The value cannot be an empty string."), name);
}

// SQLite orders text by its UTF-8 bytes, that is by code point, while ranks compare by UTF-16 code
// unit. The two orders differ only where a character from U+E000 up meets a different one, so a
// greatest key made of characters below U+E000 is the greatest in both orders.
bool SameInBothOrders(const QString& key)
{
    for (const QChar c : key)
        if (c.unicode() >= 0xD800)
            return false;
    return true;
}

} // namespace

const QString& LocalStore::SeriesInstancesWithRulesSql()
{
    static const QString text =
        QStringLiteral("SELECT ") + TodoRow::Columns() +
        QStringLiteral(" FROM todos t WHERE t.series_id IN (SELECT r.series_id FROM todos r WHERE r.series_id IS NOT "
                       "NULL AND r.occurrence >= 1 AND r.deleted = 0 AND r.repeat_rule IS NOT NULL) AND "
                       "t.series_id IS NOT NULL AND t.occurrence >= 1 AND t.deleted = 0 ORDER BY t.series_id, "
                       "t.occurrence");
    return text;
}

QList<TodoRow> LocalStore::SeriesInstancesWithRules() { return Todos(SeriesInstancesWithRulesSql()); }

std::optional<QString> LocalStore::LastProjectTodoRank(const QString& projectId,
                                                       const std::optional<QString>& headingId)
{
    RequireId(projectId, QStringLiteral("projectId"));
    static const QString where = QStringLiteral(
        " FROM todos t WHERE t.project_id = $p AND t.heading_id IS $h AND COALESCE(t.occurrence, 1) <> 0 AND "
        "t.trashed = 0 AND t.deleted = 0 AND t.rank IS NOT NULL");
    static const QString last =
        QStringLiteral("SELECT t.rank") + where + QStringLiteral(" ORDER BY t.rank DESC LIMIT 1");
    static const QString all = QStringLiteral("SELECT t.rank") + where;
    SqlParameters parameters{{QStringLiteral("$p"), projectId}};
    parameters.append(
        {QStringLiteral("$h"), headingId ? Foundation::SqliteValue(*headingId) : Foundation::SqliteValue()});
    return LastRankOf(last, all, parameters);
}

std::optional<QString> LocalStore::LastAreaTodoRank(const QString& areaId)
{
    RequireId(areaId, QStringLiteral("areaId"));
    static const QString where = QStringLiteral(
        " FROM todos t WHERE t.area_id = $a AND t.project_id IS NULL AND COALESCE(t.occurrence, 1) <> 0 AND "
        "t.trashed = 0 AND t.deleted = 0 AND t.rank IS NOT NULL");
    static const QString last =
        QStringLiteral("SELECT t.rank") + where + QStringLiteral(" ORDER BY t.rank DESC LIMIT 1");
    static const QString all = QStringLiteral("SELECT t.rank") + where;
    return LastRankOf(last, all, {{QStringLiteral("$a"), areaId}});
}

std::optional<QString> LocalStore::LastRankOf(const QString& lastSql, const QString& allSql,
                                              const SqlParameters& parameters)
{
    const auto read = [](const SqliteStatement& row) { return row.Text(0); };
    const QList<QString> last = Query<QString>(lastSql, read, parameters);
    if (last.isEmpty())
        return std::nullopt;
    // Keys Rank cannot order (stored before keys were checked) are passed over: a new row goes after
    // the last key it can be placed after. Such keys are rare, so the full read is too.
    if (SameInBothOrders(last.front()) && Sync::Core::Rank::IsValid(last.front()))
        return last.front();
    std::optional<QString> greatest;
    for (const QString& rank : Query<QString>(allSql, read, parameters))
        if (Sync::Core::Rank::IsValid(rank) && (!greatest || QString::compare(*greatest, rank, Qt::CaseSensitive) < 0))
            greatest = rank;
    return greatest;
}

} // namespace Quillmere::Tasks::Sync::Client
