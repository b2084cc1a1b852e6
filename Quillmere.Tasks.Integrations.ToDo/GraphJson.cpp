/*
 * Parses a UTF-8 JSON page into typed records. Both public readers go through ReadPage, which
 * checks the root, converts each array element with the entry reader it is given and keeps the
 * link to the next page. Optional members go through Member, so an absent member and a JSON null
 * look the same to callers. One value of the wrong kind throws and no part of the page is
 * returned.
 */
#include "Quillmere.Tasks.Integrations.ToDo/GraphJson.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/Json.h"

namespace Quillmere::Tasks::Integrations::ToDo {

using Foundation::FormatException;
using Foundation::JsonReader;
using Foundation::JsonValue;

namespace {

// Folds a null member into a missing one, which lets callers test a single pointer.
const JsonValue* Member(const JsonValue& object, QStringView name)
{
    const JsonValue* value = object.Find(name);
    return value == nullptr || value->IsNull() ? nullptr : value;
}

std::optional<QString> Text(const JsonValue& object, QStringView name)
{
    const JsonValue* value = Member(object, name);
    if (value == nullptr)
        return std::nullopt;
    return value->AsString(); // FormatException for any other kind
}

void RequireObject(const JsonValue& value)
{
    if (!value.IsObject())
        throw FormatException(QStringLiteral("A JSON object was expected."));
}

GraphDateTime ReadDateTime(const JsonValue& value)
{
    RequireObject(value);
    return GraphDateTime{Text(value, u"dateTime"), Text(value, u"timeZone")};
}

GraphBody ReadBody(const JsonValue& value)
{
    RequireObject(value);
    return GraphBody{Text(value, u"contentType"), Text(value, u"content")};
}

GraphList ReadList(const JsonValue& value)
{
    RequireObject(value);
    return GraphList{Text(value, u"id"), Text(value, u"displayName")};
}

GraphTask ReadTask(const JsonValue& value)
{
    RequireObject(value);
    GraphTask task;
    task.Id = Text(value, u"id");
    task.Title = Text(value, u"title");
    task.Status = Text(value, u"status");
    task.LastModifiedDateTime = Text(value, u"lastModifiedDateTime");
    if (const JsonValue* due = Member(value, u"dueDateTime"))
        task.DueDateTime = ReadDateTime(*due);
    if (const JsonValue* body = Member(value, u"body"))
        task.Body = ReadBody(*body);
    return task;
}

// T cannot be deduced from the arguments, so callers name it, and readEntry must return something
// convertible to it.
template <typename T, typename ReadEntry>
std::optional<GraphPage<T>> ReadPage(const QByteArray& utf8, ReadEntry readEntry)
{
    const JsonValue root = JsonReader::ParseUtf8(utf8);
    if (root.IsNull())
        return std::nullopt;
    RequireObject(root);
    GraphPage<T> page;
    // A missing or null array leaves Value unset, while an empty array gives a list with no
    // entries; callers can tell the two apart.
    if (const JsonValue* value = Member(root, u"value")) {
        if (!value->IsArray())
            throw FormatException(QStringLiteral("A JSON array was expected."));
        QList<std::optional<T>> entries;
        entries.reserve(value->Elements().size());
        // A null element keeps its place as an empty entry, so the list is as long as the array:
        // [null, {}] gives two entries.
        for (const JsonValue& element : value->Elements())
            entries.append(element.IsNull() ? std::nullopt : std::optional<T>(readEntry(element)));
        page.Value = std::move(entries);
    }
    page.NextLink = Text(root, u"@odata.nextLink");
    return page;
}

} // namespace

namespace GraphJson {

std::optional<GraphPage<GraphList>> ReadListPage(const QByteArray& utf8)
{
    return ReadPage<GraphList>(utf8, ReadList);
}

std::optional<GraphPage<GraphTask>> ReadTaskPage(const QByteArray& utf8)
{
    return ReadPage<GraphTask>(utf8, ReadTask);
}

} // namespace GraphJson

} // namespace Quillmere::Tasks::Integrations::ToDo
