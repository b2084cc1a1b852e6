/*
 * Converts the JSON text of field values into SqliteValue. Both methods parse and then go through
 * Map, except that ToSql returns a plain string straight from the text.
 */
#include "Quillmere.Tasks.Sync.Client/SqlValues.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/Json.h"

#include <cmath>

namespace Quillmere::Tasks::Sync::Client {

using Foundation::JsonKind;
using Foundation::JsonValue;
using Foundation::SqliteValue;

namespace {

// json must be the very text that value was parsed from: objects and arrays are cut out of it by
// their spans, which keeps their spacing and member order.
SqliteValue Map(const JsonValue& value, QStringView json)
{
    switch (value.Kind()) {
    case JsonKind::Null:
        return SqliteValue();
    case JsonKind::String:
        return SqliteValue(value.AsString());
    case JsonKind::Number: {
        // Tried first so that a large integer is not rounded by going through a double.
        if (const auto integer = value.AsInt64())
            return SqliteValue(*integer);
        const double real = value.AsDouble();
        if (!std::isfinite(real))
            throw Foundation::FormatException(QStringLiteral("One of the identified items was in an invalid format."));
        return SqliteValue(real);
    }
    case JsonKind::Bool:
        return SqliteValue(std::int64_t{value.AsBool() ? 1 : 0});
    case JsonKind::Array:
    case JsonKind::Object:
        return SqliteValue(json.mid(value.SpanStart(), value.SpanLength()).toString());
    }
    return SqliteValue();
}

} // namespace

SqliteValue SqlValues::ToSql(QStringView json)
{
    // Most field values are one string without escapes: its text is what lies between the quotes,
    // as the reader would give it, without building a value tree first (an empty one keeps the
    // reader's form).
    if (const qsizetype n = json.size(); n > 2 && json[0] == u'"' && json[n - 1] == u'"') {
        // A quote, backslash or control character inside sends the text to the reader: "a","b"
        // also starts and ends with a quote but is not one value.
        bool plain = true;
        for (qsizetype i = 1; i < n - 1 && plain; ++i) {
            const char16_t c = json[i].unicode();
            plain = c >= 0x20 && c != u'"' && c != u'\\';
        }
        if (plain)
            return SqliteValue(json.sliced(1, n - 2).toString());
    }
    return Map(Foundation::JsonReader::Parse(json), json);
}

QList<SqliteValue> SqlValues::CompositeToSql(QStringView json, const QStringList& columns)
{
    const JsonValue root = Foundation::JsonReader::Parse(json);
    QList<SqliteValue> values(columns.size());
    if (!root.IsObject())
        return values;
    const auto& members = root.Members();
    for (qsizetype i = 0; i < columns.size(); ++i) {
        // Searched backwards to meet the last of repeated names first: {"a":1,"a":2} gives 2 for
        // column a. A column with no match keeps the NULL it was created with.
        for (auto it = members.crbegin(); it != members.crend(); ++it) {
            if (it->first == columns[i]) {
                values[i] = Map(it->second, json);
                break;
            }
        }
    }
    return values;
}

} // namespace Quillmere::Tasks::Sync::Client
