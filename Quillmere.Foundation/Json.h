#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace Quillmere::Foundation {

enum class JsonKind { Null, Bool, Number, String, Array, Object };

class JsonValue;
using JsonMember = std::pair<QString, JsonValue>;

// One parsed JSON value. Keeps the span of its original text (UTF-16 offset and length in the
// parsed text), tells integer literals (no fraction, no exponent) from other numbers, and keeps
// object members in written order.
class JsonValue {
public:
    JsonValue() = default;

    JsonKind Kind() const { return m_kind; }
    bool IsNull() const { return m_kind == JsonKind::Null; }
    bool IsBool() const { return m_kind == JsonKind::Bool; }
    bool IsNumber() const { return m_kind == JsonKind::Number; }
    bool IsString() const { return m_kind == JsonKind::String; }
    bool IsArray() const { return m_kind == JsonKind::Array; }
    bool IsObject() const { return m_kind == JsonKind::Object; }

    // True for a number written as an integer literal: optional minus and digits only.
    bool IsIntegerLiteral() const { return m_kind == JsonKind::Number && m_integerLiteral; }

    bool AsBool() const;            // FormatException unless a boolean
    const QString& AsString() const; // FormatException unless a string
    double AsDouble() const;        // FormatException unless a number
    // The value of an integer literal that fits in 64 bits; none for any other value.
    std::optional<std::int64_t> AsInt64() const;
    // The value of an integer literal that fits in 32 bits; none for any other value.
    std::optional<std::int32_t> AsInt32() const;

    const QList<JsonValue>& Elements() const { return m_elements; }
    const QList<JsonMember>& Members() const { return m_members; }
    // The first member of that name (ordinal), or null when there is none.
    const JsonValue* Find(QStringView name) const;

    // The original text of the value as it stood in the parsed document.
    qsizetype SpanStart() const { return m_spanStart; }
    qsizetype SpanLength() const { return m_spanLength; }
    // The number's literal text (numbers only; empty otherwise).
    const QString& NumberText() const { return m_text; }

private:
    friend class JsonReader;
    JsonKind m_kind = JsonKind::Null;
    bool m_bool = false;
    bool m_integerLiteral = false;
    QString m_text; // string value or number literal
    QList<JsonValue> m_elements;
    QList<JsonMember> m_members;
    qsizetype m_spanStart = 0;
    qsizetype m_spanLength = 0;
};

enum class JsonDuplicates {
    Keep,   // keep every member in written order (Find answers the first)
    Reject, // a repeated member name fails with a format error
};

struct JsonReadOptions {
    int MaxDepth = 64;
    JsonDuplicates Duplicates = JsonDuplicates::Keep;
};

// A strict RFC 8259 reader. Accepts any value at the top level, white space around it, and nothing
// else. Fails with FormatException on any malformed input; nesting beyond MaxDepth fails cleanly.
class JsonReader {
public:
    class Builder; // builds values while parsing
    static JsonValue Parse(QStringView text, const JsonReadOptions& options = {});
    // Strict UTF-8 (invalid sequences fail with a format error), then Parse.
    static JsonValue ParseUtf8(const QByteArray& utf8, const JsonReadOptions& options = {});
};

// Writes one JSON string's contents (without the quotes) into out.
using JsonStringEscaper = std::function<void(QString& out, QStringView text)>;

// The system's default escaping, UTF-16 code unit by code unit: printable ASCII as it is except
// " & ' + < > ` and backslash; backslash, \n, \r, \t, \b, \f as short escapes; every other code unit
// (each surrogate half separately) as \uXXXX with upper-case hex digits.
void JsonEscapeDefault(QString& out, QStringView text);
// Only what RFC 8259 requires: quote, backslash and control characters escaped.
void JsonEscapeMinimal(QString& out, QStringView text);

struct JsonWriteOptions {
    bool Indented = false;       // two blanks per level, "name": value, LF line ends
    JsonStringEscaper Escaper;   // empty: JsonEscapeDefault
};

// A streaming writer: members in the order written, no reordering.
class JsonWriter {
public:
    explicit JsonWriter(JsonWriteOptions options = {});

    void StartObject();
    void EndObject();
    void StartArray();
    void EndArray();
    void Name(QStringView name);
    void String(QStringView value);
    void OptionalString(const std::optional<QString>& value);
    void Bool(bool value);
    void Null();
    void Int64(std::int64_t value);
    void Double(double value); // shortest round-trip form, invariant
    void Raw(QStringView jsonText); // an already formed value, written as it is

    const QString& Text() const { return m_out; }
    QString Take() { return std::move(m_out); }

private:
    void BeforeValue();
    void Newline();
    struct Level { bool isObject; int count; };
    JsonWriteOptions m_options;
    QString m_out;
    QList<Level> m_levels;
    bool m_afterName = false;
};

// Quotes and escapes one string with the given escaper (default escaping when empty).
QString JsonQuote(QStringView text, const JsonStringEscaper& escaper = {});

} // namespace Quillmere::Foundation
