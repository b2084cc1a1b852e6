#pragma once

#include "Quillmere.Foundation/Date.h"
#include "Quillmere.Foundation/TimeProvider.h"
#include "Quillmere.Tasks.Sync.Client/DeviceClock.h"
#include "Quillmere.Tasks.Sync.Client/FieldJson.h"
#include "Quillmere.Tasks.Sync.Client/LocalActions.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Client/TodoRow.h"

#include "tests/Quillmere.Tasks.Sync.Client/StoreTestSupport.h"
#include "tests/common/TestSupport.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <ostream>
#include <utility>

namespace Quillmere::Tasks::Sync::Client {
inline void PrintTo(const LocalField& field, std::ostream* out)
{
    *out << (field.EntityType + u' ' + field.EntityId + u' ' + field.Field + u'=' + field.Value).toStdString();
}
inline void PrintTo(const TodoRow& row, std::ostream* out) { *out << row.ToString().toStdString(); }
} // namespace Quillmere::Tasks::Sync::Client

namespace Quillmere::Testing {

// The rule JSON of a series due every Monday, counted from Monday 2024-04-01.
inline const QString WeeklyMonday =
    QStringLiteral("{\"mode\":\"schedule\",\"unit\":\"week\",\"every\":1,\"start\":\"2024-04-01\",\"days\":[\"mon\"]}");

// A store on a fake clock (2024-05-01T12:00Z, UTC) with helpers that write repeat series the way
// the store holds them: the template series + "#0" (occurrence 0, the rule) and its instances.
class RepeatStoreTest : public ::testing::Test {
protected:
    using LocalField = Tasks::Sync::Client::LocalField;
    using FieldJson = Tasks::Sync::Client::FieldJson;
    using Fields = QList<std::pair<QString, QString>>;

    static Foundation::Date D(int y, int m, int d) { return Foundation::Date::FromYmd(y, m, d); }
    // For plain text only. A value that is already JSON, such as a rule, true or a number, is
    // passed as it is, since encoding it here would turn it into a JSON string.
    static QString S(const QString& text) { return FieldJson::Of(text); }

    // One user action writing the to-do's fields.
    void Todo(const QString& id, const Fields& fields)
    {
        QList<LocalField> writes;
        for (const auto& [field, value] : fields)
            writes.append(LocalField{u"todo"_qs, id, field, value});
        Write(writes);
    }

    void Write(const QList<LocalField>& fields)
    {
        // The whole list goes into one call, so its fields belong to one action; separate calls to
        // Write make separate actions.
        Tasks::Sync::Client::LocalActions::WriteLocalAction(
            store.get(), &clock, fields,
            Tasks::Sync::Client::LocalActionTag{Tasks::Sync::Client::LocalActionKind::User, std::nullopt});
    }

    // The series' template with the given rule JSON (and content), as the engine leaves it.
    void Template(const QString& series, const QString& rule, const Fields& extra = {})
    {
        Fields fields{{u"title"_qs, S(u"Water plants"_qs)},
                      {u"notes"_qs, S(u"Use the blue can"_qs)},
                      {u"tags"_qs, u"[\"t1\"]"_qs},
                      {u"placement"_qs, u"{\"project_id\":null,\"heading_id\":null,\"area_id\":\"a1\",\"rank\":\"M\"}"_qs},
                      {u"when_evening"_qs, u"true"_qs},
                      {u"repeat_rule"_qs, rule},
                      {u"series_id"_qs, S(series)},
                      {u"occurrence"_qs, u"0"_qs},
                      {u"when_date"_qs, S(u"someday"_qs)}};
        // Appended after the defaults: a field repeated in extra is written twice, with the extra
        // value later in the list.
        fields.append(extra);
        Todo(series + u"#0"_qs, fields);
    }

    // Instance n of the series, dated when (none for no date), with a status and completion text.
    void Instance(const QString& series, int occurrence, const std::optional<QString>& when,
                  const QString& status = u"open"_qs, const std::optional<QString>& completedAt = std::nullopt,
                  const Fields& extra = {})
    {
        // Occurrence 1 has the bare series id and later ones a suffix: for series s1, 1 gives s1
        // and 3 gives s1#3. Passing 0 would give s1#0, the template's own id.
        const QString id = occurrence == 1 ? series : series + u'#' + QString::number(occurrence);
        // A missing date or completion text still writes its field, rather than leaving it out.
        Fields fields{{u"title"_qs, S(u"Water plants"_qs)},
                      {u"series_id"_qs, S(series)},
                      {u"occurrence"_qs, QString::number(occurrence)},
                      {u"when_date"_qs, FieldJson::Of(when)},
                      {u"status"_qs, S(status)},
                      {u"completed_at"_qs, FieldJson::Of(completedAt)}};
        fields.append(extra);
        Todo(id, fields);
    }

    void ChecklistItem(const QString& id, const QString& todoId, const std::optional<QString>& rank,
                       const QString& title, bool checked)
    {
        Write({LocalField{u"checklist_item"_qs, id, u"placement"_qs,
                          FieldJson::Of(Tasks::Sync::Client::ChecklistPlacement{todoId, rank})},
               LocalField{u"checklist_item"_qs, id, u"title"_qs, S(title)},
               LocalField{u"checklist_item"_qs, id, u"checked"_qs, FieldJson::Of(checked)}});
    }

    std::optional<Tasks::Sync::Client::TodoRow> Row(const QString& id) { return store->TodoById(id); }
    // Returns the stored JSON text, so a title is compared with S(...) and not with the plain
    // string.
    QString Value(const QString& id, const QString& field, const QString& type = u"todo"_qs)
    {
        return store->FieldValue(type, id, field);
    }

    // Members initialize in declaration order: the store needs folder and time, and the clock
    // needs the store's device id.
    TempFolder folder;
    std::shared_ptr<Foundation::FakeTimeProvider> time = MakeFakeTime();
    std::shared_ptr<Tasks::Sync::Client::LocalStore> store = OpenStore(folder.File(u"tasks.db"_qs), time);
    Tasks::Sync::Client::DeviceClock clock{store->DeviceId(), time};
    // Fixed at the fake clock's starting day; it does not follow when a test advances time.
    const Foundation::Date today = Foundation::Date::FromYmd(2024, 5, 1);
};

} // namespace Quillmere::Testing
