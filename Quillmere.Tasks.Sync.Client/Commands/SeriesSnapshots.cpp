#include "Quillmere.Tasks.Sync.Client/Commands/SeriesSnapshots.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/Json.h"
#include "Quillmere.Tasks.Core/RepeatScheduler.h"
#include "Quillmere.Tasks.Sync.Client/Commands/RepeatDates.h"
#include "Quillmere.Tasks.Sync.Client/Commands/RepeatInstances.h"
#include "Quillmere.Tasks.Sync.Client/Commands/RepeatRuleCodec.h"
#include "Quillmere.Tasks.Sync.Client/FieldJson.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"

#include <QSet>

#include <cstdint>
#include <limits>

namespace Quillmere::Tasks::Sync::Client::Commands {

using Tasks::Core::RepeatMode;
using Tasks::Core::RepeatScheduler;
using Foundation::ArgumentNullException;
using Foundation::Date;

namespace {

// A stored rule read once per text: the series of one list mostly share a handful of rules.
struct ReadRule {
    std::optional<Tasks::Core::RepeatRule> Rule;
    QString Json; // RepeatRuleCodec::ToJson of Rule
};

class RuleReader {
public:
    const ReadRule& Read(const QString& text)
    {
        auto found = m_read.constFind(text);
        if (found == m_read.constEnd()) {
            ReadRule read;
            read.Rule = RepeatRuleCodec::Parse(text);
            if (read.Rule)
                read.Json = RepeatRuleCodec::ToJson(*read.Rule);
            found = m_read.insert(text, std::move(read));
        }
        return *found;
    }

private:
    QHash<QString, ReadRule> m_read;
};

// What a snapshot says of the series itself, from its template as TodoById reads it and its
// instances in occurrence order: none without a live template with a readable rule. The previous
// copy is the newest instance (the template's answer); the role is left empty.
std::optional<SeriesSnapshot> SeriesPart(const std::optional<TodoRow>& templ, const QList<TodoRow>& instances,
                                         Date today, RuleReader& rules)
{
    if (!templ || templ->Trashed || templ->Occurrence != 0)
        return std::nullopt;
    const ReadRule& read = rules.Read(templ->RepeatRule.value_or(QString()));
    const std::optional<Tasks::Core::RepeatRule>& rule = read.Rule;
    if (!rule)
        return std::nullopt;

    const auto newest = RepeatInstances::Newest(instances);
    const Date base = newest ? FieldJson::ParseIso(newest->WhenDate).value_or(today) : today;
    const auto next = RepeatDates::NextAfter(*rule, rule->Mode == RepeatMode::AfterCompletion ? today : base);

    SeriesSnapshot snapshot;
    snapshot.TemplateId = templ->Id;
    snapshot.Rule = read.Json;
    snapshot.Paused = templ->RepeatPaused;
    snapshot.Ended = newest && RepeatDates::HasEnded(*rule, *newest->Occurrence, base);
    if (newest)
        snapshot.PreviousCopyId = newest->Id;
    snapshot.CanCreateNext = newest && next && *newest->Occurrence < std::numeric_limits<std::int64_t>::max()
        && RepeatScheduler::Allows(*rule, *newest->Occurrence + 1, *next);
    snapshot.DeadlineWaiting = rule->Deadlines && newest && FieldJson::ParseIso(newest->Deadline).has_value();
    return snapshot;
}

// The series part as one to-do of the series sees it (it has a series id and an occurrence).
SeriesSnapshot ForTodo(SeriesSnapshot snapshot, const TodoRow& todo, const QList<TodoRow>& instances)
{
    const std::int64_t occurrence = *todo.Occurrence;
    snapshot.Role = occurrence == 0 ? QStringLiteral("template") : QStringLiteral("copy");
    if (occurrence != 0) {
        snapshot.PreviousCopyId.reset();
        if (occurrence > std::numeric_limits<std::int64_t>::min()) {
            for (const TodoRow& row : instances) {
                if (row.Occurrence == occurrence - 1) {
                    snapshot.PreviousCopyId = row.Id;
                    break;
                }
            }
        }
    }
    return snapshot;
}

// A JSON array of the ids for json_each. Only what JSON requires is escaped: every other character,
// a lone surrogate included, is bound as it is and so takes the same UTF-8 form as a bound id.
QString IdArray(const QStringList& ids)
{
    QString json = QStringLiteral("[");
    for (qsizetype i = 0; i < ids.size(); ++i) {
        if (i > 0)
            json += u',';
        json += Foundation::JsonQuote(ids[i], &Foundation::JsonEscapeMinimal);
    }
    json += u']';
    return json;
}

// The live (not deleted) to-dos of the ids, by id.
QHash<QString, TodoRow> TodosById(LocalStore& store, const QStringList& ids)
{
    static const QString text = QStringLiteral("SELECT ") + TodoRow::Columns()
        + QStringLiteral(" FROM todos t WHERE t.id IN (SELECT value FROM json_each($ids)) AND t.deleted = 0");
    QHash<QString, TodoRow> rows;
    if (ids.isEmpty())
        return rows;
    for (TodoRow& row : store.Query<TodoRow>(text, &TodoRow::Read, {{QStringLiteral("$ids"), IdArray(ids)}}))
        rows.insert(row.Id, std::move(row));
    return rows;
}

} // namespace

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
    const QList<TodoRow> instances = store->SeriesInstances(seriesId);
    RuleReader rules;
    const auto series = SeriesPart(templ, instances, today, rules);
    if (!series)
        return std::nullopt;
    return ForTodo(*series, *todo, instances);
}

QHash<QString, SeriesSnapshot> SeriesSnapshots::SeriesOf(LocalStore* store, const QList<TodoRow>& rows, Date today)
{
    if (!store)
        throw ArgumentNullException(QStringLiteral("store"));
    QHash<QString, const TodoRow*> given;
    for (const TodoRow& row : rows)
        given.insert(row.Id, &row);
    // The templates: from the rows when they are among them, else read (live ones only, as TodoById).
    QStringList seriesIds, missing;
    QSet<QString> seen;
    QHash<QString, TodoRow> templates;
    for (const TodoRow& row : rows) {
        if (!row.SeriesId || !row.Occurrence || seen.contains(*row.SeriesId))
            continue;
        seen.insert(*row.SeriesId);
        seriesIds.append(*row.SeriesId);
        const QString templateId = *row.SeriesId + QStringLiteral("#0");
        if (const auto found = given.constFind(templateId); found != given.constEnd() && !(*found)->Deleted)
            templates.insert(templateId, **found);
        else
            missing.append(templateId);
    }
    templates.insert(TodosById(*store, missing));
    // The instances of every series, each series in occurrence order (equal occurrences by id, as the
    // series index hands them to the single-series read).
    QHash<QString, QList<TodoRow>> instances;
    if (!seriesIds.isEmpty()) {
        // Only what a snapshot reads of an instance: id, occurrence, when date and deadline.
        static const QString text = QStringLiteral(
            "SELECT t.id, t.series_id, t.occurrence, t.when_date, t.deadline FROM todos t WHERE t.series_id IN (SELECT "
            "value FROM json_each($series)) AND t.series_id IS NOT NULL AND t.occurrence >= 1 AND t.deleted = 0 ORDER BY "
            "t.series_id, t.occurrence, t.id");
        const auto read = [](const Foundation::SqliteStatement& row) {
            TodoRow r;
            r.Id = row.Text(0);
            r.SeriesId = row.OptionalText(1);
            r.Occurrence = row.OptionalInt64(2);
            r.WhenDate = row.OptionalText(3);
            r.Deadline = row.OptionalText(4);
            return r;
        };
        for (TodoRow& row : store->Query<TodoRow>(text, read, {{QStringLiteral("$series"), IdArray(seriesIds)}}))
            instances[*row.SeriesId].append(std::move(row));
    }
    // Each series once, then each to-do of it.
    QHash<QString, std::optional<SeriesSnapshot>> series;
    RuleReader rules;
    for (const QString& seriesId : seriesIds) {
        const auto templ = templates.constFind(seriesId + QStringLiteral("#0"));
        series.insert(seriesId,
                      SeriesPart(templ == templates.constEnd() ? std::nullopt : std::optional<TodoRow>(*templ),
                                 instances.value(seriesId), today, rules));
    }
    QHash<QString, SeriesSnapshot> snapshots;
    for (const TodoRow& row : rows) {
        if (row.Deleted || !row.SeriesId || !row.Occurrence || snapshots.contains(row.Id))
            continue;
        const std::optional<SeriesSnapshot>& part = series[*row.SeriesId];
        if (part)
            snapshots.insert(row.Id, ForTodo(*part, row, instances.value(*row.SeriesId)));
    }
    return snapshots;
}

QList<TodoRow> SeriesSnapshots::SeriesTemplates(LocalStore* store)
{
    if (!store)
        throw ArgumentNullException(QStringLiteral("store"));
    static const QString text = QStringLiteral("SELECT ") + TodoRow::Columns()
        + QStringLiteral(
              " FROM todos t INDEXED BY todos_series WHERE t.occurrence = 0 AND t.series_id IS NOT NULL AND "
              "t.repeat_rule IS NOT NULL AND "
              "t.status = 'open' AND t.trashed = 0 AND t.deleted = 0 AND NOT EXISTS (SELECT 1 FROM projects p WHERE "
              "p.id = t.project_id AND p.deleted = 0 AND (p.status <> 'open' OR p.trashed = 1)) ORDER BY t.rank, t.id");
    return store->Query<TodoRow>(text, &TodoRow::Read);
}

} // namespace Quillmere::Tasks::Sync::Client::Commands
