/*
 * Moves repeat rules off the instances of a series and onto its template, creating that template
 * when the store has no registers for it. The argument-free Normalize opens a local action and
 * runs the other overload inside it, which groups the instances by series and gathers the writes
 * TransferSeries plans for each group. The planning methods only read the store and return field
 * lists, so nothing changes until the complete list is appended. The clock must have observed the
 * store's highest stamp before that append.
 */
#include "Quillmere.Tasks.Sync.Client/Commands/RepeatTemplates.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sync.Client/Commands/RepeatInstances.h"
#include "Quillmere.Tasks.Sync.Client/DeviceClock.h"
#include "Quillmere.Tasks.Sync.Client/FieldJson.h"
#include "Quillmere.Tasks.Sync.Client/FieldNames.h"
#include "Quillmere.Tasks.Sync.Client/LocalActionTag.h"
#include "Quillmere.Tasks.Sync.Client/LocalActions.h"
#include "Quillmere.Tasks.Sync.Client/Placements.h"

#include <QHash>

#include <algorithm>

namespace Quillmere::Tasks::Sync::Client::Commands {

using Foundation::ArgumentNullException;

namespace {

// The fields a template takes over from its to-do, in write order.
const QStringList& CopiedFields()
{
    static const QStringList fields{QStringLiteral("title"),        QStringLiteral("notes"),
                                    QStringLiteral("tags"),         QStringLiteral("placement"),
                                    QStringLiteral("when_evening"), RepeatRuleField(),
                                    SeriesIdField()};
    return fields;
}

// The fixed values of every template, in write order.
const QList<std::pair<QString, QString>>& TemplateValues()
{
    // Each value is JSON text, hence the inner quotes around someday and open. Occurrence 0 is
    // what marks the row as the template rather than an instance.
    static const QList<std::pair<QString, QString>> values{
        {OccurrenceField(), QStringLiteral("0")},
        {QStringLiteral("when_date"), QStringLiteral("\"someday\"")},
        {QStringLiteral("repeat_paused"), QStringLiteral("false")},
        {StatusField(), QStringLiteral("\"open\"")},
        {CompletedAtField(), NullJson()},
        {QStringLiteral("trashed"), QStringLiteral("false")},
        {DeletedField(), QStringLiteral("false")},
        {QStringLiteral("deadline"), NullJson()},
        {QStringLiteral("reminder"), NullJson()},
        {QStringLiteral("inbox"), QStringLiteral("false")},
        {QStringLiteral("contact_id"), NullJson()},
        {QStringLiteral("source_link"), NullJson()},
    };
    return values;
}

} // namespace

// The null checks run before the references are bound. Members initialise in declaration order, so
// when both arguments are missing the error names the store.
RepeatTemplates::RepeatTemplates(LocalStore* store, DeviceClock* clock)
    : m_store(store ? *store : throw ArgumentNullException(QStringLiteral("store"))),
      m_clock(clock ? *clock : throw ArgumentNullException(QStringLiteral("clock")))
{
}

QList<std::pair<QString, QList<TodoRow>>> RepeatTemplates::BySeries(const QList<TodoRow>& rows)
{
    QList<std::pair<QString, QList<TodoRow>>> groups;
    // Holds positions rather than pointers, because appending a group may reallocate the list.
    // Rows of series A, B, A give A position 0 and B position 1, and the third row joins group 0.
    QHash<QString, qsizetype> indexOf;
    for (const TodoRow& row : rows) {
        const QString seriesId = row.SeriesId.value_or(QString());
        auto found = indexOf.constFind(seriesId);
        if (found == indexOf.cend()) {
            found = indexOf.insert(seriesId, groups.size());
            groups.append({seriesId, {}});
        }
        groups[*found].second.append(row);
    }
    return groups;
}

int RepeatTemplates::Normalize()
{
    // Only a series with a rule on one of its instances can have anything to write.
    if (m_store.SeriesInstancesWithRules().isEmpty())
        return 0;
    return m_store.CommitLocalAction([this](const LocalStore::LocalAppend& append) { return Normalize(append); }, {},
                                     &m_clock);
}

int RepeatTemplates::Normalize(const LocalStore::LocalAppend& append)
{
    // A series whose instances carry no rule writes nothing, whatever its template holds, so only
    // the series with such a rule are read.
    QList<LocalField> fields;
    for (const auto& [seriesId, instances] : BySeries(m_store.SeriesInstancesWithRules()))
        fields.append(TransferSeries(seriesId, instances));
    // Leaves before the clock is touched or an action is appended, for instance when the only
    // series has no template and its newest instance is trashed.
    if (fields.isEmpty())
        return 0;

    // The stamps written next must be later than every register of the store.
    static const QString maxStamp =
        QStringLiteral("SELECT MAX(hlc) FROM field_versions HAVING MAX(hlc) IS NOT NULL");
    // MAX over an empty table yields one null row, which the HAVING clause drops, so the loop runs
    // once or not at all and never reads a null stamp.
    for (const QString& stamp :
         m_store.Query<QString>(maxStamp, [](const Foundation::SqliteStatement& row) { return row.Text(0); }))
        m_clock.Observe(stamp);

    LocalActions::AppendLocalAction(m_store, append, m_clock, fields,
                                    LocalActionTag{LocalActionKind::Repeat, std::nullopt});
    return static_cast<int>(fields.size());
}

QList<LocalField> RepeatTemplates::TransferSeries(const QString& seriesId, const QList<TodoRow>& instances)
{
    const QString templateId = seriesId + QStringLiteral("#0");
    const std::optional<TodoRow> newest = RepeatInstances::Newest(instances);

    QList<LocalField> fields;
    // Without a template, only the newest instance may supply one. If it has no rule or is
    // trashed, the early return also leaves the rules on older instances in place.
    if (!m_store.HasTodoRegisters(templateId)) {
        if (!newest || !newest->RepeatRule || newest->Trashed)
            return fields;
        // These writes are only collected here, so the store reads below do not see them yet.
        fields = RepeatTemplateFields(*newest, templateId);
    }

    // A rule set on an instance after the template's rule was last written replaces it.
    const std::optional<QString> templateStamp = m_store.RepeatRuleStamp(templateId);
    if (templateStamp) {
        std::optional<QString> latestStamp;
        const TodoRow* latest = nullptr;
        for (const TodoRow& row : instances) {
            if (!row.RepeatRule)
                continue;
            const auto stamp = m_store.RepeatRuleStamp(row.Id);
            // Stamps are ordered as text, and an equal stamp does not count as newer. With the
            // template at "5" and instances at "3", "7" and "9", the first is skipped, "7" is
            // taken, then "9" replaces it.
            if (!stamp || QString::compare(*stamp, *templateStamp, Qt::CaseSensitive) <= 0)
                continue;
            if (!latest || QString::compare(*stamp, *latestStamp, Qt::CaseSensitive) > 0) {
                latest = &row;
                latestStamp = stamp;
            }
        }
        // A winning rule with the same text as the template's is not written again.
        if (latest && *latest->RepeatRule != m_store.FieldValue(TodoType(), templateId, RepeatRuleField()))
            fields.append(LocalField{TodoType(), templateId, RepeatRuleField(), *latest->RepeatRule});
    }

    // Every rule on the given instances is cleared, including those that lost to a newer one.
    for (const TodoRow& row : instances) {
        if (row.RepeatRule)
            fields.append(LocalField{TodoType(), row.Id, RepeatRuleField(), NullJson()});
    }
    return fields;
}

QList<LocalField> RepeatTemplates::RepeatTemplateFields(const TodoRow& source, const QString& templateId)
{
    QList<LocalField> fields;
    // The values come from the store's fields under the source's id; the row itself supplies
    // nothing but that id.
    for (const QString& field : CopiedFields())
        fields.append(LocalField{TodoType(), templateId, field, m_store.FieldValue(TodoType(), source.Id, field)});
    for (const auto& [field, value] : TemplateValues())
        fields.append(LocalField{TodoType(), templateId, field, value});
    fields.append(RepeatChecklistFields(source.Id, templateId, false));
    return fields;
}

QList<LocalField> RepeatTemplates::RepeatChecklistFields(const QString& sourceId, const QString& targetId,
                                                         bool resetChecked)
{
    QList<LocalField> fields;
    for (const ChecklistRow& item : m_store.Checklist(sourceId)) {
        // The id is derived, not random: item i7 copied to s1#0 is always s1#0/i7, so repeating
        // the copy addresses the same item.
        const QString id = targetId + u'/' + item.Id;
        // An item without a rank keeps none (JSON null) rather than an empty order key.
        fields.append(LocalField{ChecklistItemType(), id, QStringLiteral("placement"),
                                 FieldJson::Of(ChecklistPlacement{targetId, item.Rank})});
        fields.append(LocalField{ChecklistItemType(), id, QStringLiteral("title"), FieldJson::Of(item.Title)});
        fields.append(LocalField{ChecklistItemType(), id, QStringLiteral("checked"),
                                 FieldJson::Of(resetChecked ? false : item.Checked)});
        fields.append(LocalField{ChecklistItemType(), id, QStringLiteral("trashed"), FieldJson::Of(false)});
        fields.append(LocalField{ChecklistItemType(), id, DeletedField(), FieldJson::Of(false)});
    }
    return fields;
}

} // namespace Quillmere::Tasks::Sync::Client::Commands
