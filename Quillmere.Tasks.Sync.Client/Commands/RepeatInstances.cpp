/*
 * Creates the next to-do of each repeat series when it is due. CreateDue groups the stored
 * instances by series and calls Create, which asks Plan for a copy, stamps its fields and stores
 * them. Plan reduces the instances to a SeriesState, lets RepeatDates decide whether a copy is due
 * and on which date, and has BuildCopy lay out the writes. Content comes from the template, while
 * the deadline and reminder come from the newest instance. An empty result at any of these steps
 * means that nothing is made for that series.
 */
#include "Quillmere.Tasks.Sync.Client/Commands/RepeatInstances.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/Instant.h"
#include "Quillmere.Tasks.Sync.Client/Commands/RepeatDates.h"
#include "Quillmere.Tasks.Sync.Client/Commands/RepeatRuleCodec.h"
#include "Quillmere.Tasks.Sync.Client/Commands/RepeatTemplates.h"
#include "Quillmere.Tasks.Sync.Client/DeviceClock.h"
#include "Quillmere.Tasks.Sync.Client/FieldJson.h"
#include "Quillmere.Tasks.Sync.Client/FieldNames.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Client/LogbookPolicy.h"
#include "Quillmere.Tasks.Sync.Client/Placements.h"

#include <QDateTime>
#include <QLocale>

#include <limits>

namespace Quillmere::Tasks::Sync::Client::Commands {

using Tasks::Core::InstancePlan;
using Tasks::Core::RepeatMode;
using Tasks::Core::SeriesState;
using Foundation::ArgumentException;
using Foundation::ArgumentNullException;
using Foundation::Date;
using Foundation::Instant;

namespace {

bool IsOpen(const TodoRow& row) { return row.Status == QStringLiteral("open"); }

} // namespace

RepeatInstances::RepeatInstances(LocalStore* store, DeviceClock* clock, std::optional<QTimeZone> zone)
    : m_store(store ? *store : throw ArgumentNullException(QStringLiteral("store"))),
      m_clock(clock ? *clock : throw ArgumentNullException(QStringLiteral("clock"))),
      m_zone(zone ? *zone : store->Time().LocalTimeZone())
{
}

QString RepeatInstances::InstanceId(const QString& seriesId, std::int64_t occurrence)
{
    // For series "a", occurrence 1 gives "a" and occurrence 2 gives "a#2"; "a#0" is the template.
    // The C locale writes 1000 as "1000" without a group separator, so the id does not depend on
    // the device's language.
    if (occurrence == 1)
        return seriesId;
    return seriesId + u'#' + QLocale::c().toString(static_cast<qlonglong>(occurrence));
}

std::optional<TodoRow> RepeatInstances::Newest(const QList<TodoRow>& instances)
{
    const TodoRow* newest = nullptr;
    for (const TodoRow& row : instances) {
        // Skips the template, which has occurrence 0, and to-dos without an occurrence.
        if (!row.Occurrence || *row.Occurrence <= 0)
            continue;
        if (!newest || *row.Occurrence > *newest->Occurrence)
            newest = &row;
    }
    return newest ? std::optional<TodoRow>(*newest) : std::nullopt;
}

QStringList RepeatInstances::CreateDue(Date today)
{
    // Must come before the instances are read, so that the loop works on the normalised series.
    RepeatTemplates(&m_store, &m_clock).Normalize();

    QStringList created;
    for (const auto& [seriesId, instances] : RepeatTemplates::BySeries(m_store.SeriesInstances())) {
        if (const auto id = Create(seriesId, instances, today))
            created.append(*id);
    }
    m_store.ExpireRepeatCreationProofs();
    return created;
}

std::optional<SeriesState> RepeatInstances::State(const QList<TodoRow>* instances, bool allowPaused)
{
    if (!instances)
        throw ArgumentNullException(QStringLiteral("instances"));
    // The newest instance speaks for the whole series: its series id leads to the template, and
    // its dates and occurrence are what the next copy follows.
    const std::optional<TodoRow> newest = Newest(*instances);
    if (!newest || !newest->SeriesId || newest->SeriesId->isEmpty())
        return std::nullopt;
    const std::optional<TodoRow> templ = m_store.TodoById(*newest->SeriesId + QStringLiteral("#0"));
    if (!templ || templ->Trashed || (!allowPaused && templ->RepeatPaused))
        return std::nullopt;
    // A template without a rule is parsed as blank text, which gives none, so a stopped series
    // ends here.
    const auto rule = RepeatRuleCodec::Parse(templ->RepeatRule.value_or(QString()));
    if (!rule)
        return std::nullopt;
    // An occurrence past the 32-bit range cannot be followed.
    if (*newest->Occurrence > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;

    SeriesState state;
    state.Rule = *rule;
    // Newest guarantees a value above 0 and the check above caps it at 2147483647, so the cast
    // loses nothing.
    state.LastOccurrence = static_cast<std::int32_t>(*newest->Occurrence);
    state.LastDate = ParseIso(newest->WhenDate);
    // A completion time still stored on an open to-do is ignored; it counts only once the newest
    // instance is closed.
    state.LastCompletedOn = IsOpen(*newest) ? std::nullopt : CompletedOn(newest->CompletedAt);
    // Looks at all instances, not just the newest: an older one that was reopened also counts as
    // open.
    for (const TodoRow& row : *instances)
        state.HasOpenInstance = state.HasOpenInstance || (row.Occurrence && *row.Occurrence > 0 && IsOpen(row));
    // Trashing the newest instance marks the series as stopped for the scheduler, even though the
    // template is still live.
    state.Stopped = newest->Trashed;
    return state;
}

std::optional<RepeatCreation> RepeatInstances::Plan(const QString& seriesId, const QList<TodoRow>& instances,
                                                    Date today)
{
    // Pausing is enforced here. BuildCopy allows paused series, so a caller that brings its own
    // plan can still have a copy built.
    const auto state = State(&instances, false);
    if (!state)
        return std::nullopt;
    const auto plan = RepeatDates::Materialize(*state, today);
    if (!plan)
        return std::nullopt;
    return BuildCopy(seriesId, *plan);
}

std::optional<QString> RepeatInstances::Create(const QString& seriesId, const QList<TodoRow>& instances, Date today)
{
    const auto plan = Plan(seriesId, instances, today);
    if (!plan)
        return std::nullopt;
    QList<Sync::Core::Operation> operations;
    // Operations are stamped in the order of the planned fields, which keeps the copy's write
    // order.
    operations.reserve(plan->Fields.size());
    for (const LocalField& field : plan->Fields)
        operations.append(m_clock.Stamp(field.EntityType, field.EntityId, field.Field, field.Value));
    m_store.AppendRepeatCreation(plan->Source, plan->Id, operations);
    return plan->Id;
}

RepeatCreation RepeatInstances::BuildCopy(const QString& seriesId, const InstancePlan& plan)
{
    // Reads the instances again from the store instead of taking Plan's list, so the copy follows
    // what is stored now.
    const QList<TodoRow> instances = m_store.SeriesInstances(seriesId);
    const auto state = State(&instances, true);
    if (!state)
        throw ArgumentException(QStringLiteral("Expected live series"), QString());

    // State found both, so they exist.
    const TodoRow newest = *Newest(instances);
    const QString templateId = seriesId + QStringLiteral("#0");
    const TodoRow templ = *m_store.TodoById(templateId);
    const QString id = InstanceId(seriesId, plan.Occurrence);

    std::optional<Date> deadline;
    const auto newestDeadline = ParseIso(newest.Deadline);
    // A deadline is carried over only if the rule asks for it, the newest instance has a readable
    // one and its completion date is known. That completion date also serves as the fallback for
    // an instance that had no When date.
    if (state->Rule.Deadlines && newestDeadline && state->LastCompletedOn)
        deadline = RepeatDates::ShiftDeadline(*newestDeadline, state->LastDate, *state->LastCompletedOn, plan.Date);

    const auto write = [&](const QString& field, const QString& value) {
        return LocalField{TodoType(), id, field, value};
    };
    // The copy's own rule is written as null because the rule stays on the template. Tags are
    // stored JSON and pass through unchanged, with "[]" for none. The evening flag comes from the
    // template, but the reminder comes from the newest instance, so a reminder changed there
    // carries on to the next copy.
    QList<LocalField> fields{
        write(QStringLiteral("title"), FieldJson::Of(templ.Title)),
        write(QStringLiteral("notes"), FieldJson::Of(templ.Notes)),
        write(QStringLiteral("placement"),
              FieldJson::Of(TodoPlacement{templ.ProjectId, templ.HeadingId, templ.AreaId, templ.Rank})),
        write(QStringLiteral("tags"), templ.Tags.value_or(QStringLiteral("[]"))),
        write(QStringLiteral("when_date"), FieldJson::Of(Iso(plan.Date))),
        write(QStringLiteral("when_evening"), FieldJson::Of(templ.WhenEvening)),
        write(QStringLiteral("deadline"),
              FieldJson::Of(deadline ? std::optional<QString>(Iso(*deadline)) : std::nullopt)),
        write(QStringLiteral("reminder"),
              FieldJson::Of(state->Rule.Reminders ? newest.Reminder : std::optional<QString>())),
        write(RepeatRuleField(), NullJson()),
        write(SeriesIdField(), FieldJson::Of(seriesId)),
        write(OccurrenceField(), FieldJson::Of(plan.Occurrence)),
        write(StatusField(), FieldJson::Of(u"open")),
        write(CompletedAtField(), NullJson()),
        write(QStringLiteral("trashed"), FieldJson::Of(false)),
        write(DeletedField(), FieldJson::Of(false)),
    };
    fields.append(RepeatTemplates(&m_store, &m_clock).RepeatChecklistFields(templateId, id, true));
    return RepeatCreation{newest, id, fields};
}

std::optional<Date> RepeatInstances::CompletedOn(const std::optional<QString>& completion) const
{
    const auto ticks = LogbookPolicy::CompletionTicks(completion);
    // Values outside the Instant range are turned away before the conversion and count as no
    // completion date.
    if (!ticks || *ticks < 0 || *ticks > Instant::MaxTicks)
        return std::nullopt;
    // The day is taken after moving to the engine's zone: a completion at 23:30 UTC counts as the
    // next day in a zone two hours ahead.
    const QDateTime local = Instant::FromTicks(*ticks).ToQDateTime().toTimeZone(m_zone);
    return Date::FromQDate(local.date());
}

QString RepeatInstances::Iso(Date date) { return date.ToIso(); }

std::optional<Date> RepeatInstances::ParseIso(const std::optional<QString>& text)
{
    return FieldJson::ParseIso(text);
}

} // namespace Quillmere::Tasks::Sync::Client::Commands
