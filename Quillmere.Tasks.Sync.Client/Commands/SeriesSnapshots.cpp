#include "Quillmere.Tasks.Sync.Client/Commands/SeriesSnapshots.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Core/RepeatScheduler.h"
#include "Quillmere.Tasks.Sync.Client/Commands/RepeatDates.h"
#include "Quillmere.Tasks.Sync.Client/Commands/RepeatInstances.h"
#include "Quillmere.Tasks.Sync.Client/Commands/RepeatRuleCodec.h"
#include "Quillmere.Tasks.Sync.Client/FieldJson.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"

#include <cstdint>
#include <limits>

namespace Quillmere::Tasks::Sync::Client::Commands {

using Tasks::Core::RepeatMode;
using Tasks::Core::RepeatScheduler;
using Foundation::ArgumentNullException;
using Foundation::Date;

std::optional<SeriesSnapshot> SeriesSnapshots::Series(LocalStore* store, const QString& todoId, Date today)
{
    if (!store)
        throw ArgumentNullException(QStringLiteral("store"));
    const auto todo = store->TodoById(todoId);
    if (!todo || !todo->SeriesId || !todo->Occurrence)
        return std::nullopt;
    const QString& seriesId = *todo->SeriesId;
    const auto templ = store->TodoById(seriesId + QStringLiteral("#0"));
    if (!templ || templ->Trashed || templ->Occurrence != 0)
        return std::nullopt;
    const auto rule = RepeatRuleCodec::Parse(templ->RepeatRule.value_or(QString()));
    if (!rule)
        return std::nullopt;

    const QList<TodoRow> instances = store->SeriesInstances(seriesId);
    const auto newest = RepeatInstances::Newest(instances);
    const Date base = newest ? FieldJson::ParseIso(newest->WhenDate).value_or(today) : today;
    const auto next = RepeatDates::NextAfter(*rule, rule->Mode == RepeatMode::AfterCompletion ? today : base);

    SeriesSnapshot snapshot;
    snapshot.TemplateId = templ->Id;
    snapshot.Role = *todo->Occurrence == 0 ? QStringLiteral("template") : QStringLiteral("copy");
    snapshot.Rule = RepeatRuleCodec::ToJson(*rule);
    snapshot.Paused = templ->RepeatPaused;
    snapshot.Ended = newest && RepeatDates::HasEnded(*rule, *newest->Occurrence, base);
    if (*todo->Occurrence == 0) {
        if (newest)
            snapshot.PreviousCopyId = newest->Id;
    } else if (*todo->Occurrence > std::numeric_limits<std::int64_t>::min()) {
        for (const TodoRow& row : instances) {
            if (row.Occurrence == *todo->Occurrence - 1) {
                snapshot.PreviousCopyId = row.Id;
                break;
            }
        }
    }
    snapshot.CanCreateNext = newest && next && *newest->Occurrence < std::numeric_limits<std::int64_t>::max()
        && RepeatScheduler::Allows(*rule, *newest->Occurrence + 1, *next);
    snapshot.DeadlineWaiting = rule->Deadlines && newest && FieldJson::ParseIso(newest->Deadline).has_value();
    return snapshot;
}

QList<TodoRow> SeriesSnapshots::SeriesTemplates(LocalStore* store)
{
    if (!store)
        throw ArgumentNullException(QStringLiteral("store"));
    static const QString text = QStringLiteral("SELECT ") + TodoRow::Columns()
        + QStringLiteral(
              " FROM todos t WHERE t.occurrence = 0 AND t.series_id IS NOT NULL AND t.repeat_rule IS NOT NULL AND "
              "t.status = 'open' AND t.trashed = 0 AND t.deleted = 0 AND NOT EXISTS (SELECT 1 FROM projects p WHERE "
              "p.id = t.project_id AND p.deleted = 0 AND (p.status <> 'open' OR p.trashed = 1)) ORDER BY t.rank, t.id");
    return store->Query<TodoRow>(text, &TodoRow::Read);
}

} // namespace Quillmere::Tasks::Sync::Client::Commands
