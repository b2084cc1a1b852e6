/*
 * Plans writes that give a to-do a repeat rule, replace it or take it away. Set works on an
 * in-memory state and returns a change with its inverse. PlanSetRepeat reads the store and returns
 * the field writes without applying them, keeping the rule on the series template, whose id is the
 * series id plus "#0". Both compare rules as RepeatRuleCodec text and hand back nothing to write
 * when the text is unchanged.
 */
#include "Quillmere.Tasks.Sync.Client/Commands/RepeatCommands.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sync.Client/Commands/Arguments.h"
#include "Quillmere.Tasks.Sync.Client/Commands/RepeatRuleCodec.h"
#include "Quillmere.Tasks.Sync.Client/Commands/RepeatTemplates.h"
#include "Quillmere.Tasks.Sync.Client/Commands/SeriesCommands.h"
#include "Quillmere.Tasks.Sync.Client/DeviceClock.h"
#include "Quillmere.Tasks.Sync.Client/FieldJson.h"
#include "Quillmere.Tasks.Sync.Client/FieldNames.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"

namespace Quillmere::Tasks::Sync::Client::Commands {

using Foundation::ArgumentException;
using Foundation::ArgumentNullException;
using Foundation::Date;

std::optional<FieldChange> RepeatCommands::Set(const TodoState* todo, const std::optional<Tasks::Core::RepeatRule>& rule)
{
    if (!todo)
        throw ArgumentNullException(QStringLiteral("todo"));
    const QString json = rule ? RepeatRuleCodec::ToJson(rule) : NullJson();
    const QString current = todo->RepeatRule.value_or(NullJson());
    if (current == json)
        return std::nullopt;

    FieldChange change{todo->Id, {{RepeatRuleField(), json}}, {{RepeatRuleField(), current}}};
    // A to-do that already belongs to a series keeps its series id and occurrence; only the rule
    // changes. The inverse gains a null for each field added here, so it must be extended in step
    // with the change.
    if (rule && !todo->SeriesId) {
        change.Fields.append({SeriesIdField(), FieldJson::Of(todo->Id)});
        change.Fields.append({OccurrenceField(), QStringLiteral("1")});
        change.Inverse.append({SeriesIdField(), NullJson()});
        change.Inverse.append({OccurrenceField(), NullJson()});
    }
    return change;
}

bool RepeatCommands::SeriesIdTaken(LocalStore& store, const QString& seriesId)
{
    // The prefix ends in "#", so series "a" matches "a#0" and "a#2" but neither "a" itself nor
    // "ab#0". Comparing with substr takes the id literally, where LIKE would read "%" and "_" as
    // wildcards.
    static const QString text = QStringLiteral(
        "SELECT 1 FROM todos WHERE substr(id, 1, length($prefix)) = $prefix UNION ALL SELECT 1 FROM "
        "checklist_items WHERE substr(id, 1, length($prefix)) = $prefix LIMIT 1");
    return !store
                .Query<int>(text, [](const Foundation::SqliteStatement&) { return 1; },
                            {{QStringLiteral("$prefix"), seriesId + u'#'}})
                .isEmpty();
}

SeriesChange RepeatCommands::PlanSetRepeat(LocalStore* store, DeviceClock* clock, const QString& todoId,
                                           const std::optional<Tasks::Core::RepeatRule>& rule, Date today)
{
    Arguments::RequireStoreAndClock(store, clock);
    const auto todo = store->TodoById(todoId);
    if (!todo)
        throw ArgumentException(SeriesCommands::UnknownTodoMessage(), QStringLiteral("id"));

    QString templateId = todo->SeriesId.value_or(todoId) + QStringLiteral("#0");
    const auto templ = store->TodoById(templateId);

    if (!rule) {
        // With no template, or with a template that has no rule, there is nothing to stop and
        // clearing writes nothing.
        if (todo->SeriesId && templ && templ->RepeatRule)
            return SeriesCommands::Plan(store, clock, todoId, QStringLiteral("stop"), today);
        return SeriesChange{todoId, {}};
    }
    const QString json = RepeatRuleCodec::ToJson(rule);

    if (!todo->SeriesId) {
        // A stopped series leaves its template and copies behind as ordinary to-dos under the ids a
        // series of this name would use again; a new series then gets a name of its own.
        QString seriesId = todoId;
        if (SeriesIdTaken(*store, seriesId)) {
            // The template id must follow the new series id, or the rule would land on the
            // leftover template of the former series.
            seriesId = DeviceClock::NewEntityId();
            templateId = seriesId + QStringLiteral("#0");
        }
        QList<LocalField> fields = RepeatTemplates(store, clock).RepeatTemplateFields(*todo, templateId);
        // Drops any rule or series id among the copied template fields, so that the values
        // appended below are the only writes to those two.
        fields.removeIf([&](const LocalField& field) {
            return field.EntityType == TodoType() && field.EntityId == templateId
                && (field.Field == RepeatRuleField() || field.Field == SeriesIdField());
        });
        fields.append(LocalField{TodoType(), templateId, RepeatRuleField(), json});
        fields.append(LocalField{TodoType(), templateId, SeriesIdField(), FieldJson::Of(seriesId)});
        // The rule lives on the template, so the to-do's own rule is cleared while it joins the
        // series as instance 1.
        fields.append(LocalField{TodoType(), todoId, RepeatRuleField(), NullJson()});
        fields.append(LocalField{TodoType(), todoId, SeriesIdField(), FieldJson::Of(seriesId)});
        fields.append(LocalField{TodoType(), todoId, OccurrenceField(), QStringLiteral("1")});
        return SeriesChange{todoId, fields};
    }

    // An absent occurrence also compares unequal to 0, so a row without one is not accepted as a
    // template.
    if (!templ || templ->Trashed || templ->Occurrence != 0)
        throw ArgumentException(SeriesCommands::LiveTemplateMessage(), QStringLiteral("id"));
    if (templ->RepeatRule == json)
        return SeriesChange{todoId, {}};
    return SeriesChange{todoId, {LocalField{TodoType(), templateId, RepeatRuleField(), json}}};
}

} // namespace Quillmere::Tasks::Sync::Client::Commands
