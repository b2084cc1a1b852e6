/*
 * Plans how a repeat series is stopped, without writing anything: the result is a list of field
 * writes for the caller to apply. Plan accepts any to-do of the series, finds the template through
 * the series id, and validates everything before it builds the first write. It then works out the
 * date the template keeps and detaches the template and its instances from the series.
 */
#include "Quillmere.Tasks.Sync.Client/Commands/SeriesCommands.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sync.Client/Commands/Arguments.h"
#include "Quillmere.Tasks.Sync.Client/Commands/RepeatDates.h"
#include "Quillmere.Tasks.Sync.Client/Commands/RepeatInstances.h"
#include "Quillmere.Tasks.Sync.Client/Commands/RepeatRuleCodec.h"
#include "Quillmere.Tasks.Sync.Client/FieldJson.h"
#include "Quillmere.Tasks.Sync.Client/FieldNames.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"

namespace Quillmere::Tasks::Sync::Client::Commands {

using Tasks::Core::RepeatMode;
using Foundation::ArgumentException;
using Foundation::Date;

const QString& SeriesCommands::UnknownTodoMessage()
{
    static const QString text = QStringLiteral("Unknown to-do");
    return text;
}

const QString& SeriesCommands::LiveTemplateMessage()
{
    static const QString text = QStringLiteral("Expected live series template");
    return text;
}

SeriesChange SeriesCommands::Plan(LocalStore* store, DeviceClock* clock, const QString& todoId,
                                  const QString& action, Date today)
{
    Arguments::RequireStoreAndClock(store, clock);
    if (action != QStringLiteral("stop"))
        throw ArgumentException(QStringLiteral("Unknown series action"), QStringLiteral("action"));

    const auto todo = store->TodoById(todoId);
    if (!todo)
        throw ArgumentException(UnknownTodoMessage(), QStringLiteral("id"));
    if (!todo->SeriesId)
        throw ArgumentException(QStringLiteral("Expected series"), QStringLiteral("id"));
    const QString& seriesId = *todo->SeriesId;
    const QString templateId = seriesId + QStringLiteral("#0");
    const auto templ = store->TodoById(templateId);
    const auto rule = templ ? RepeatRuleCodec::Parse(templ->RepeatRule.value_or(QString())) : std::nullopt;
    // The template is tested first, since the later conditions dereference it. Occurrence is
    // optional, and an empty one also compares unequal to 0, so a row without an occurrence is
    // refused.
    if (!templ || templ->Trashed || templ->Occurrence != 0 || !rule)
        throw ArgumentException(LiveTemplateMessage(), QStringLiteral("id"));

    QList<TodoRow> instances = store->SeriesInstances(seriesId);
    // Keeps only occurrences from 1 up, so the template at 0 cannot be written a second time as an
    // instance.
    instances.removeIf([](const TodoRow& row) { return !row.Occurrence || *row.Occurrence <= 0; });
    if (instances.isEmpty())
        throw ArgumentException(QStringLiteral("Expected series copy"), QString());

    const auto state = RepeatInstances(store, clock).State(&instances, true);
    // A schedule continues from the last date of the series, not from today. If that is 2025-03-10
    // and the next date is 2025-03-17, the template gets 2025-03-17 even when today is 2025-03-20.
    const Date after = rule->Mode == RepeatMode::AfterCompletion
        ? today
        : (state && state->LastDate ? *state->LastDate : today);
    const auto next = RepeatDates::NextAfter(*rule, after);
    const Date when = rule->Mode == RepeatMode::AfterCompletion ? today : next.value_or(today);

    SeriesChange change{templateId, {}};
    const auto write = [&](const QString& id, const QString& field, const QString& value) {
        change.Fields.append(LocalField{TodoType(), id, field, value});
    };
    // Rule, series id and occurrence are all cleared, since together they make the row a template.
    // It keeps its id, which is also the ResultId.
    write(templateId, RepeatRuleField(), NullJson());
    write(templateId, QStringLiteral("repeat_paused"), QStringLiteral("false"));
    write(templateId, SeriesIdField(), NullJson());
    write(templateId, OccurrenceField(), NullJson());
    write(templateId, QStringLiteral("when_date"), FieldJson::Of(when.ToIso()));
    for (const TodoRow& row : instances) {
        write(row.Id, SeriesIdField(), NullJson());
        write(row.Id, OccurrenceField(), NullJson());
    }
    return change;
}

} // namespace Quillmere::Tasks::Sync::Client::Commands
