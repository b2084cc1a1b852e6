/*
 * Turns source items and connections into JSON text and back, member by member. The writers put
 * out every member, with null for an absent value, and the readers treat a null member like a
 * missing one. A member of the wrong type or with unreadable content ends in a FormatException
 * that names it. The names are spelled out on both sides, so adding or renaming a member means
 * changing its writer and its reader together.
 */
#include "Quillmere.Tasks.Sync.Client/SourcePayloads.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/Json.h"

#include <QUrl>

namespace Quillmere::Tasks::Sync::Client {

using Foundation::JsonValue;
using Foundation::JsonWriter;
using Sources::Abstractions::SourceArea;
using Sources::Abstractions::SourceConnection;
using Sources::Abstractions::SourceItem;

namespace {

// As [[noreturn]], it lets callers use the tested value on the next line without a return of their
// own.
[[noreturn]] void Wrong(QStringView member)
{
    throw Foundation::FormatException(QStringLiteral("The source payload member %1 has the wrong form.").arg(member));
}

std::optional<QString> OptionalText(const JsonValue& object, QStringView name)
{
    const JsonValue* value = object.Find(name);
    if (!value || value->IsNull())
        return std::nullopt;
    if (!value->IsString())
        Wrong(name);
    return value->AsString();
}

// An absent member gives a null QString, not merely an empty one. The QString overload of Member
// writes that back as JSON null, so the difference survives a round trip.
QString Text(const JsonValue& object, QStringView name)
{
    return OptionalText(object, name).value_or(QString());
}

void Member(JsonWriter& writer, QStringView name, const std::optional<QString>& value)
{
    writer.Name(name);
    writer.OptionalString(value);
}

void Member(JsonWriter& writer, QStringView name, const QString& value)
{
    writer.Name(name);
    if (value.isNull())
        writer.Null();
    else
        writer.String(value);
}

} // namespace

QString SourcePayloads::ItemPayload(const SourceItem& item)
{
    JsonWriter writer;
    writer.StartObject();
    Member(writer, u"AreaId", item.AreaId);
    Member(writer, u"Id", item.Id);
    Member(writer, u"Title", item.Title);
    // An empty URL is written as null because ReadItem rejects an empty text as an invalid URL.
    // Full encoding gives text that the strict parse there accepts.
    Member(writer, u"Url", item.Url.isEmpty() ? QString() : item.Url.toString(QUrl::FullyEncoded));
    Member(writer, u"Key", item.Key);
    Member(writer, u"Status", item.Status);
    Member(writer, u"Due", item.Due ? std::optional<QString>(item.Due->ToIso()) : std::nullopt);
    Member(writer, u"Group", item.Group);
    Member(writer, u"ChangedAt", item.ChangedAt.ToRoundTripText());
    Member(writer, u"Description", item.Description);
    Member(writer, u"StatusName", item.StatusName);
    Member(writer, u"Category", item.Category);
    writer.EndObject();
    return writer.Take();
}

std::optional<SourceItem> SourcePayloads::ReadItem(QStringView json)
{
    const JsonValue root = Foundation::JsonReader::Parse(json);
    // A payload of JSON null means no item and gives nullopt, whereas any other root that is not
    // an object throws.
    if (root.IsNull())
        return std::nullopt;
    if (!root.IsObject())
        Wrong(u"(root)");
    SourceItem item;
    item.AreaId = Text(root, u"AreaId");
    item.Id = Text(root, u"Id");
    item.Title = Text(root, u"Title");
    // Without this member the item keeps its default empty URL, which ItemPayload turns into null
    // again.
    if (const auto url = OptionalText(root, u"Url")) {
        item.Url = QUrl(*url, QUrl::StrictMode);
        if (!item.Url.isValid())
            Wrong(u"Url");
    }
    item.Key = OptionalText(root, u"Key");
    item.Status = OptionalText(root, u"Status");
    if (const auto due = OptionalText(root, u"Due")) {
        item.Due = Foundation::Date::ParseIso(*due);
        // Text that is present but not a date is an error; only a missing or null member means
        // there is no due date.
        if (!item.Due)
            Wrong(u"Due");
    }
    item.Group = OptionalText(root, u"Group");
    // When the member is missing, ChangedAt keeps its default value and nothing is thrown.
    if (const auto changed = OptionalText(root, u"ChangedAt")) {
        const auto at = Foundation::OffsetInstant::Parse(*changed);
        if (!at)
            Wrong(u"ChangedAt");
        item.ChangedAt = *at;
    }
    item.Description = OptionalText(root, u"Description");
    item.StatusName = OptionalText(root, u"StatusName");
    item.Category = OptionalText(root, u"Category");
    return item;
}

QString SourcePayloads::ConnectionPayload(const SourceConnection& connection)
{
    JsonWriter writer;
    writer.StartObject();
    Member(writer, u"AccountId", connection.AccountId);
    Member(writer, u"AccountName", connection.AccountName);
    writer.Name(u"Areas");
    // A null list and an empty one are kept apart: the first becomes null, the second [].
    if (!connection.Areas) {
        writer.Null();
    } else {
        writer.StartArray();
        for (const SourceArea& area : *connection.Areas) {
            writer.StartObject();
            Member(writer, u"Id", area.Id);
            Member(writer, u"Name", area.Name);
            writer.EndObject();
        }
        writer.EndArray();
    }
    writer.EndObject();
    return writer.Take();
}

std::optional<SourceConnection> SourcePayloads::ReadConnection(QStringView json)
{
    const JsonValue root = Foundation::JsonReader::Parse(json);
    if (root.IsNull())
        return std::nullopt;
    if (!root.IsObject())
        Wrong(u"(root)");
    SourceConnection connection{Text(root, u"AccountId"), Text(root, u"AccountName"), nullptr};
    const JsonValue* areas = root.Find(u"Areas");
    // Areas starts as nullptr and stays so for a missing or null member, while [] still goes
    // through MakeAreas with an empty list.
    if (areas && !areas->IsNull()) {
        if (!areas->IsArray())
            Wrong(u"Areas");
        QList<SourceArea> list;
        for (const JsonValue& area : areas->Elements()) {
            // One element that is not an object fails the whole connection, and the error names
            // Areas rather than the element. Missing texts inside an area are accepted as null
            // strings.
            if (!area.IsObject())
                Wrong(u"Areas");
            list.append(SourceArea{Text(area, u"Id"), Text(area, u"Name")});
        }
        connection.Areas = SourceConnection::MakeAreas(std::move(list));
    }
    return connection;
}

} // namespace Quillmere::Tasks::Sync::Client
