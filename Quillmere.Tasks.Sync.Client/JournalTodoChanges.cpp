/*
 * Compares two snapshots of a to-do and turns what differs into journal changes, then writes one
 * such change as the JSON of an entry. Compare tests JSON texts for equality, not parsed values,
 * and uses Place and When to reduce several fields to one comparable text each. Those texts become
 * the From and To that Entry embeds as raw JSON.
 */
#include "Quillmere.Tasks.Sync.Client/JournalTodoChanges.h"

#include "Quillmere.Foundation/Json.h"

namespace Quillmere::Tasks::Sync::Client {

using Foundation::JsonReader;
using Foundation::JsonValue;
using Foundation::JsonWriter;

QList<JournalTodoChange> JournalTodoChanges::Compare(const JournalTodoState& before, const JournalTodoState& after)
{
    QList<JournalTodoChange> changes;
    if (!before.Exists) {
        changes.append({QStringLiteral("created"), std::nullopt, std::nullopt});
        return changes;
    }
    // Text equality is tested first, so an unchanged status is never parsed. A null status, or a
    // string other than these three, adds no change.
    if (before.Status != after.Status) {
        const JsonValue status = JsonReader::Parse(after.Status);
        if (!status.IsNull()) {
            const QString& text = status.AsString();
            if (text == u"completed")
                changes.append({QStringLiteral("completed"), std::nullopt, std::nullopt});
            else if (text == u"canceled")
                changes.append({QStringLiteral("canceled"), std::nullopt, std::nullopt});
            else if (text == u"open")
                changes.append({QStringLiteral("reopened"), std::nullopt, std::nullopt});
        }
    }
    // Only the way out of the trash is told; moving a to-do into it adds nothing here.
    if (before.Trashed == u"true" && after.Trashed == u"false")
        changes.append({QStringLiteral("restored"), std::nullopt, std::nullopt});
    const QString placeBefore = Place(before);
    const QString placeAfter = Place(after);
    // A placement that changes outside the chosen id gives equal texts and is no move. Going from
    // {"project_id":"p1"} to {"area_id":"a1"} gives {"project":"p1"} and {"area":"a1"}.
    if (placeBefore != placeAfter)
        changes.append({QStringLiteral("moved"), placeBefore, placeAfter});
    const QString whenBefore = When(before);
    const QString whenAfter = When(after);
    if (whenBefore != whenAfter)
        changes.append({QStringLiteral("when"), whenBefore, whenAfter});
    if (before.Deadline != after.Deadline)
        changes.append({QStringLiteral("deadline"), before.Deadline, after.Deadline});
    if (before.Notes != after.Notes)
        changes.append({QStringLiteral("notes"), std::nullopt, std::nullopt});
    return changes;
}

QString JournalTodoChanges::Place(const JournalTodoState& state)
{
    const JsonValue placement = JsonReader::Parse(state.Placement);
    if (placement.IsObject()) {
        static const std::pair<QString, QString> names[] = {{QStringLiteral("project_id"), QStringLiteral("project")},
                                                            {QStringLiteral("area_id"), QStringLiteral("area")}};
        // The project is tried first and wins when both ids are strings; a null or missing project
        // id falls through to the area, then to the inbox flag. The id is copied as its source
        // text, so its escapes stay as written.
        for (const auto& [member, name] : names) {
            const JsonValue* value = placement.Find(member);
            if (value && value->IsString())
                return QStringLiteral("{\"") + name + QStringLiteral("\":")
                    + state.Placement.mid(value->SpanStart(), value->SpanLength()) + QStringLiteral("}");
        }
    }
    return state.Inbox == u"true" ? QStringLiteral("{\"inbox\":true}") : QStringLiteral("{\"inbox\":false}");
}

QString JournalTodoChanges::When(const JournalTodoState& state)
{
    return QStringLiteral("{\"when_date\":") + state.WhenDate + QStringLiteral(",\"when_evening\":") + state.WhenEvening
        + QStringLiteral("}");
}

QString JournalTodoChanges::Entry(const QString& todoId, const QString& accountId, const QString& createdAt,
                                  const JournalTodoChange& change, const std::optional<QString>& source)
{
    JsonWriter writer;
    writer.StartObject();
    writer.Name(u"todo");
    writer.String(todoId);
    writer.Name(u"account");
    writer.String(accountId);
    writer.Name(u"kind");
    writer.String(u"change");
    writer.Name(u"created_at");
    writer.String(createdAt);
    writer.Name(u"change");
    writer.StartObject();
    writer.Name(u"type");
    writer.String(change.Type);
    if (change.From) {
        // From alone decides whether both are written: a missing To becomes null, and a To without
        // From is dropped.
        const QString to = change.To.value_or(QStringLiteral("null"));
        // Copied as they are, once they are known to be JSON.
        JsonReader::Parse(*change.From);
        JsonReader::Parse(to);
        writer.Name(u"from");
        writer.Raw(*change.From);
        writer.Name(u"to");
        writer.Raw(to);
    }
    writer.EndObject();
    if (source) {
        writer.Name(u"source");
        writer.String(*source);
    }
    writer.EndObject();
    return writer.Take();
}

} // namespace Quillmere::Tasks::Sync::Client
