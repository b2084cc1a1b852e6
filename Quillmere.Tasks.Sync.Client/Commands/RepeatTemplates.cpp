#include "Quillmere.Tasks.Sync.Client/Commands/RepeatTemplates.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sync.Client/Commands/RepeatInstances.h"
#include "Quillmere.Tasks.Sync.Client/DeviceClock.h"
#include "Quillmere.Tasks.Sync.Client/FieldJson.h"
#include "Quillmere.Tasks.Sync.Client/LocalActionTag.h"
#include "Quillmere.Tasks.Sync.Client/LocalActions.h"
#include "Quillmere.Tasks.Sync.Client/Placements.h"

#include <QHash>

#include <algorithm>

namespace Quillmere::Tasks::Sync::Client::Commands {

using Foundation::ArgumentNullException;

namespace {

const QString TodoType = QStringLiteral("todo");
const QString ChecklistType = QStringLiteral("checklist_item");
const QString RuleField = QStringLiteral("repeat_rule");

// The fields a template takes over from its to-do, in write order.
const QStringList& CopiedFields()
{
    static const QStringList fields{QStringLiteral("title"),        QStringLiteral("notes"),
                                    QStringLiteral("tags"),         QStringLiteral("placement"),
                                    QStringLiteral("when_evening"), QStringLiteral("repeat_rule"),
                                    QStringLiteral("series_id")};
    return fields;
}

// The fixed values of every template, in write order.
const QList<std::pair<QString, QString>>& TemplateValues()
{
    static const QList<std::pair<QString, QString>> values{
        {QStringLiteral("occurrence"), QStringLiteral("0")},
        {QStringLiteral("when_date"), QStringLiteral("\"someday\"")},
        {QStringLiteral("repeat_paused"), QStringLiteral("false")},
        {QStringLiteral("status"), QStringLiteral("\"open\"")},
        {QStringLiteral("completed_at"), QStringLiteral("null")},
        {QStringLiteral("trashed"), QStringLiteral("false")},
        {QStringLiteral("deleted"), QStringLiteral("false")},
        {QStringLiteral("deadline"), QStringLiteral("null")},
        {QStringLiteral("reminder"), QStringLiteral("null")},
        {QStringLiteral("inbox"), QStringLiteral("false")},
        {QStringLiteral("contact_id"), QStringLiteral("null")},
        {QStringLiteral("source_link"), QStringLiteral("null")},
    };
    return values;
}

} // namespace

RepeatTemplates::RepeatTemplates(LocalStore* store, DeviceClock* clock)
    : m_store(store ? *store : throw ArgumentNullException(QStringLiteral("store"))),
      m_clock(clock ? *clock : throw ArgumentNullException(QStringLiteral("clock")))
{
}

int RepeatTemplates::Normalize()
{
    const QList<TodoRow> instances = m_store.SeriesInstances();
    if (std::none_of(instances.begin(), instances.end(), [](const TodoRow& row) { return row.RepeatRule.has_value(); }))
        return 0;
    return m_store.CommitLocalAction([this](const LocalStore::LocalAppend& append) { return Normalize(append); });
}

int RepeatTemplates::Normalize(const LocalStore::LocalAppend& append)
{
    QStringList order;
    QHash<QString, QList<TodoRow>> groups;
    for (const TodoRow& row : m_store.SeriesInstances()) {
        const QString seriesId = row.SeriesId.value_or(QString());
        if (!groups.contains(seriesId))
            order.append(seriesId);
        groups[seriesId].append(row);
    }
    QList<LocalField> fields;
    for (const QString& seriesId : order)
        fields.append(TransferSeries(seriesId, groups.value(seriesId)));
    if (fields.isEmpty())
        return 0;

    // The stamps written next must be later than every register of the store.
    static const QString maxStamp =
        QStringLiteral("SELECT MAX(hlc) FROM field_versions HAVING MAX(hlc) IS NOT NULL");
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
    if (!m_store.HasTodoRegisters(templateId)) {
        if (!newest || !newest->RepeatRule || newest->Trashed)
            return fields;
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
            if (!stamp || QString::compare(*stamp, *templateStamp, Qt::CaseSensitive) <= 0)
                continue;
            if (!latest || QString::compare(*stamp, *latestStamp, Qt::CaseSensitive) > 0) {
                latest = &row;
                latestStamp = stamp;
            }
        }
        if (latest && *latest->RepeatRule != m_store.FieldValue(TodoType, templateId, RuleField))
            fields.append(LocalField{TodoType, templateId, RuleField, *latest->RepeatRule});
    }

    for (const TodoRow& row : instances) {
        if (row.RepeatRule)
            fields.append(LocalField{TodoType, row.Id, RuleField, QStringLiteral("null")});
    }
    return fields;
}

QList<LocalField> RepeatTemplates::RepeatTemplateFields(const TodoRow& source, const QString& templateId)
{
    QList<LocalField> fields;
    for (const QString& field : CopiedFields())
        fields.append(LocalField{TodoType, templateId, field, m_store.FieldValue(TodoType, source.Id, field)});
    for (const auto& [field, value] : TemplateValues())
        fields.append(LocalField{TodoType, templateId, field, value});
    fields.append(RepeatChecklistFields(source.Id, templateId, false));
    return fields;
}

QList<LocalField> RepeatTemplates::RepeatChecklistFields(const QString& sourceId, const QString& targetId,
                                                         bool resetChecked)
{
    QList<LocalField> fields;
    for (const ChecklistRow& item : m_store.Checklist(sourceId)) {
        const QString id = targetId + u'/' + item.Id;
        // An item without a rank keeps none (JSON null) rather than an empty order key.
        fields.append(LocalField{ChecklistType, id, QStringLiteral("placement"),
                                 FieldJson::Of(ChecklistPlacement{targetId, item.Rank})});
        fields.append(LocalField{ChecklistType, id, QStringLiteral("title"), FieldJson::Of(item.Title)});
        fields.append(LocalField{ChecklistType, id, QStringLiteral("checked"),
                                 FieldJson::Of(resetChecked ? false : item.Checked)});
        fields.append(LocalField{ChecklistType, id, QStringLiteral("trashed"), FieldJson::Of(false)});
        fields.append(LocalField{ChecklistType, id, QStringLiteral("deleted"), FieldJson::Of(false)});
    }
    return fields;
}

} // namespace Quillmere::Tasks::Sync::Client::Commands
