/*
 * Converts field values to JSON text and back, with one template specialisation per type and
 * direction. Records are written through WriteObject, whose callback emits the members in a set
 * order; they are read through ReadObject, which separates null from an object, and ReadText,
 * which looks members up by name. The names in a type's Serialize and Deserialize must stay the
 * same, because a name that isn't found is read as none without an error. Values of the wrong type
 * end in WrongType, which names the expected type and the place in the JSON.
 */
#include "Quillmere.Tasks.Sync.Client/FieldJsonContext.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/Json.h"

namespace Quillmere::Tasks::Sync::Client {

using Foundation::FormatException;
using Foundation::JsonReader;
using Foundation::JsonValue;
using Foundation::JsonWriter;
using Foundation::OffsetInstant;

namespace {

// Path starts at "$" for the root: "$.rank" is a member and "$[2]" the third array element. Being
// noreturn, it lets callers use the value straight after their check.
[[noreturn]] void WrongType(QStringView typeName, QStringView path)
{
    // Both arguments go into one arg call, so a percent sign in the first can't be taken for the
    // second's place marker.
    throw FormatException(QStringLiteral("The JSON value could not be converted to %1. Path: %2.").arg(typeName, path));
}

void WriteText(JsonWriter& writer, const std::optional<QString>& value)
{
    // None is still written as a null value, so the member stays in the object and the name before
    // it gets its value.
    if (value)
        writer.String(*value);
    else
        writer.Null();
}

// The last member of that name: a repeated name is read as the later value.
const JsonValue* Member(const JsonValue& object, QStringView name)
{
    const auto& members = object.Members();
    // Searching from the back finds the later value first: {"rank":"a","rank":"b"} gives "b". The
    // returned pointer refers into the object and is valid only while that object lives.
    for (auto it = members.crbegin(); it != members.crend(); ++it)
        if (it->first == name)
            return &it->second;
    return nullptr;
}

std::optional<QString> ReadText(const JsonValue& object, QStringView name)
{
    const JsonValue* value = Member(object, name);
    // A missing member and an explicit null give the same result, so callers can't tell them
    // apart.
    if (!value || value->IsNull())
        return std::nullopt;
    if (!value->IsString())
        WrongType(u"String", QStringLiteral("$.") + name.toString());
    return value->AsString();
}

OffsetInstant ReadInstant(const JsonValue& value, QStringView path)
{
    // Unlike ReadText, this has no result for none, so a JSON null fails here like any other value
    // that isn't a string.
    if (!value.IsString())
        WrongType(u"DateTimeOffset", path);
    const auto instant = OffsetInstant::Parse(value.AsString());
    // A string that doesn't parse as an instant is reported in the same way as a value of the
    // wrong JSON type.
    if (!instant)
        WrongType(u"DateTimeOffset", path);
    return *instant;
}

// Parses a record's text: none for JSON null, the object otherwise.
std::optional<JsonValue> ReadObject(QStringView json, QStringView typeName)
{
    JsonValue root = JsonReader::Parse(json);
    // Null has to be tested before the object check, which would otherwise reject it as the wrong
    // type.
    if (root.IsNull())
        return std::nullopt;
    if (!root.IsObject())
        WrongType(typeName, u"$");
    return root;
}

template <typename Fill>
QString WriteObject(Fill fill)
{
    // The braces are written here, so fill should write only name and value pairs.
    JsonWriter writer;
    writer.StartObject();
    fill(writer);
    writer.EndObject();
    return writer.Take();
}

} // namespace

// ---- writing ----

template <> QString FieldJsonContext::Serialize(const bool& value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

template <> QString FieldJsonContext::Serialize(const std::int32_t& value)
{
    // QString::number ignores the locale and adds no group separators, so -1200 is always "-1200".
    return QString::number(value);
}

template <> QString FieldJsonContext::Serialize(const std::optional<std::int32_t>& value)
{
    return value ? QString::number(*value) : QStringLiteral("null");
}

template <> QString FieldJsonContext::Serialize(const QString& value)
{
    // The test is isNull and not isEmpty: an empty text must be written as a quoted empty string,
    // or it would come back as none.
    return value.isNull() ? QStringLiteral("null") : Foundation::JsonQuote(value);
}

template <> QString FieldJsonContext::Serialize(const std::optional<QStringList>& value)
{
    // No list and an empty list stay distinct: the first is "null", the second "[]".
    if (!value)
        return QStringLiteral("null");
    JsonWriter writer;
    writer.StartArray();
    for (const QString& text : *value) {
        if (text.isNull())
            writer.Null();
        else
            writer.String(text);
    }
    writer.EndArray();
    return writer.Take();
}

template <> QString FieldJsonContext::Serialize(const OffsetInstant& value)
{
    return Foundation::JsonQuote(value.ToTrimmedText());
}

template <> QString FieldJsonContext::Serialize(const std::optional<TodoPlacement>& value)
{
    if (!value)
        return QStringLiteral("null");
    // The member order is part of the result. Since field values are compared as text, reordering
    // these calls would make a placement differ from the same one stored earlier. A placement with
    // only a project and a rank is written as
    // {"project_id":"p1","heading_id":null,"area_id":null,"rank":"a"}.
    return WriteObject([&](JsonWriter& w) {
        w.Name(u"project_id");
        WriteText(w, value->ProjectId);
        w.Name(u"heading_id");
        WriteText(w, value->HeadingId);
        w.Name(u"area_id");
        WriteText(w, value->AreaId);
        w.Name(u"rank");
        WriteText(w, value->Rank);
    });
}

template <> QString FieldJsonContext::Serialize(const std::optional<ChecklistPlacement>& value)
{
    if (!value)
        return QStringLiteral("null");
    return WriteObject([&](JsonWriter& w) {
        w.Name(u"todo_id");
        WriteText(w, value->TodoId);
        w.Name(u"rank");
        WriteText(w, value->Rank);
    });
}

template <> QString FieldJsonContext::Serialize(const std::optional<HeadingPlacement>& value)
{
    if (!value)
        return QStringLiteral("null");
    return WriteObject([&](JsonWriter& w) {
        w.Name(u"project_id");
        WriteText(w, value->ProjectId);
        w.Name(u"rank");
        WriteText(w, value->Rank);
    });
}

template <> QString FieldJsonContext::Serialize(const std::optional<ProjectPlacement>& value)
{
    if (!value)
        return QStringLiteral("null");
    // Both members are written even when none, so a project outside any area gives
    // {"area_id":null,"rank":"b"}.
    return WriteObject([&](JsonWriter& w) {
        w.Name(u"area_id");
        WriteText(w, value->AreaId);
        w.Name(u"rank");
        WriteText(w, value->Rank);
    });
}

template <> QString FieldJsonContext::Serialize(const std::optional<JournalCreation>& value)
{
    if (!value)
        return QStringLiteral("null");
    // The creation time is passed through as text; its format isn't checked here or when it is
    // read back.
    return WriteObject([&](JsonWriter& w) {
        w.Name(u"todo");
        WriteText(w, value->Todo);
        w.Name(u"account");
        WriteText(w, value->Account);
        w.Name(u"kind");
        WriteText(w, value->Kind);
        w.Name(u"created_at");
        WriteText(w, value->CreatedAt);
    });
}

template <> QString FieldJsonContext::Serialize(const std::optional<JournalBody>& value)
{
    if (!value)
        return QStringLiteral("null");
    return WriteObject([&](JsonWriter& w) {
        w.Name(u"text");
        WriteText(w, value->Text);
        w.Name(u"edited_at");
        WriteText(w, value->EditedAt);
    });
}

template <> QString FieldJsonContext::Serialize(const std::optional<SourceLink>& value)
{
    if (!value)
        return QStringLiteral("null");
    return WriteObject([&](JsonWriter& w) {
        w.Name(u"source");
        WriteText(w, value->Source);
        w.Name(u"account");
        WriteText(w, value->Account);
        w.Name(u"area_id");
        WriteText(w, value->AreaId);
        w.Name(u"id");
        WriteText(w, value->Id);
        w.Name(u"url");
        WriteText(w, value->Url);
        w.Name(u"key");
        WriteText(w, value->Key);
        w.Name(u"title");
        WriteText(w, value->Title);
        w.Name(u"status_name");
        WriteText(w, value->StatusName);
        w.Name(u"category");
        WriteText(w, value->Category);
        w.Name(u"changed_at");
        // ChangedAt is a plain instant and not an optional, so this member is always a string, in
        // the same form as an instant serialized by itself.
        w.String(value->ChangedAt.ToTrimmedText());
    });
}

// ---- reading ----

template <> bool FieldJsonContext::Deserialize(QStringView json)
{
    const JsonValue root = JsonReader::Parse(json);
    // The result type has no room for none, so the text "null" fails here as well.
    if (!root.IsBool())
        WrongType(u"Boolean", u"$");
    return root.AsBool();
}

template <> std::int32_t FieldJsonContext::Deserialize(QStringView json)
{
    const JsonValue root = JsonReader::Parse(json);
    const auto value = root.AsInt32();
    // No separate type check is needed: whatever AsInt32 can't return as a 32-bit integer arrives
    // here as an empty result.
    if (!value)
        WrongType(u"Int32", u"$");
    return *value;
}

template <> std::optional<std::int32_t> FieldJsonContext::Deserialize(QStringView json)
{
    const JsonValue root = JsonReader::Parse(json);
    // Null is a valid value for this type and is taken out first, since an empty result from
    // AsInt32 below means an error.
    if (root.IsNull())
        return std::nullopt;
    const auto value = root.AsInt32();
    if (!value)
        WrongType(u"Int32", u"$");
    return value;
}

template <> QString FieldJsonContext::Deserialize(QStringView json)
{
    const JsonValue root = JsonReader::Parse(json);
    // JSON null becomes a null QString, the counterpart of Serialize, so null and empty texts both
    // survive a round trip.
    if (root.IsNull())
        return QString();
    if (!root.IsString())
        WrongType(u"String", u"$");
    return root.AsString();
}

template <> std::optional<QStringList> FieldJsonContext::Deserialize(QStringView json)
{
    const JsonValue root = JsonReader::Parse(json);
    if (root.IsNull())
        return std::nullopt;
    if (!root.IsArray())
        WrongType(u"String[]", u"$");
    QStringList texts;
    texts.reserve(root.Elements().size());
    // The index is kept for the error path: ["a", 5] fails with "$[1]". Null elements become null
    // strings, so the list keeps its length and positions.
    for (qsizetype i = 0; i < root.Elements().size(); ++i) {
        const JsonValue& element = root.Elements()[i];
        if (element.IsNull())
            texts.append(QString());
        else if (element.IsString())
            texts.append(element.AsString());
        else
            WrongType(u"String", QStringLiteral("$[%1]").arg(i));
    }
    return texts;
}

template <> OffsetInstant FieldJsonContext::Deserialize(QStringView json)
{
    return ReadInstant(JsonReader::Parse(json), u"$");
}

template <> std::optional<TodoPlacement> FieldJsonContext::Deserialize(QStringView json)
{
    const auto object = ReadObject(json, u"TodoPlacement");
    if (!object)
        return std::nullopt;
    // The values are matched to the struct's fields by position. The members are read alike as
    // optional texts, so a swapped pair would compile and silently mix up the fields. Braces also
    // fix the order of evaluation: if several members have the wrong type, the first one listed
    // here is reported.
    return TodoPlacement{ReadText(*object, u"project_id"), ReadText(*object, u"heading_id"),
                         ReadText(*object, u"area_id"), ReadText(*object, u"rank")};
}

template <> std::optional<ChecklistPlacement> FieldJsonContext::Deserialize(QStringView json)
{
    const auto object = ReadObject(json, u"ChecklistPlacement");
    if (!object)
        return std::nullopt;
    return ChecklistPlacement{ReadText(*object, u"todo_id"), ReadText(*object, u"rank")};
}

template <> std::optional<HeadingPlacement> FieldJsonContext::Deserialize(QStringView json)
{
    const auto object = ReadObject(json, u"HeadingPlacement");
    if (!object)
        return std::nullopt;
    return HeadingPlacement{ReadText(*object, u"project_id"), ReadText(*object, u"rank")};
}

template <> std::optional<ProjectPlacement> FieldJsonContext::Deserialize(QStringView json)
{
    const auto object = ReadObject(json, u"ProjectPlacement");
    if (!object)
        return std::nullopt;
    // An empty object gives a placement whose members are both none, which is not the same as the
    // missing placement that null gives.
    return ProjectPlacement{ReadText(*object, u"area_id"), ReadText(*object, u"rank")};
}

template <> std::optional<JournalCreation> FieldJsonContext::Deserialize(QStringView json)
{
    const auto object = ReadObject(json, u"JournalCreation");
    if (!object)
        return std::nullopt;
    // These reads follow the field order of JournalCreation, and each wrong type is reported with
    // its own member path.
    return JournalCreation{ReadText(*object, u"todo"), ReadText(*object, u"account"), ReadText(*object, u"kind"),
                           ReadText(*object, u"created_at")};
}

template <> std::optional<JournalBody> FieldJsonContext::Deserialize(QStringView json)
{
    const auto object = ReadObject(json, u"JournalBody");
    if (!object)
        return std::nullopt;
    return JournalBody{ReadText(*object, u"text"), ReadText(*object, u"edited_at")};
}

template <> std::optional<SourceLink> FieldJsonContext::Deserialize(QStringView json)
{
    const auto object = ReadObject(json, u"SourceLink");
    if (!object)
        return std::nullopt;
    SourceLink link;
    link.Source = ReadText(*object, u"source");
    link.Account = ReadText(*object, u"account");
    link.AreaId = ReadText(*object, u"area_id");
    link.Id = ReadText(*object, u"id");
    link.Url = ReadText(*object, u"url");
    link.Key = ReadText(*object, u"key");
    link.Title = ReadText(*object, u"title");
    link.StatusName = ReadText(*object, u"status_name");
    link.Category = ReadText(*object, u"category");
    // A missing changed_at leaves the default instant in place, but one that is present must be a
    // valid instant: an explicit null throws, unlike for the text members above.
    if (const JsonValue* changed = Member(*object, u"changed_at"))
        link.ChangedAt = ReadInstant(*changed, u"$.changed_at");
    return link;
}

} // namespace Quillmere::Tasks::Sync::Client
