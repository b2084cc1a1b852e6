/*
 * Reads JSON text into a tree of JsonValue objects and writes JSON text as a stream. Reading runs
 * through one recursive parser that moves a single position over the UTF-16 text, fills values
 * through Builder and throws at the first error. Numbers stay as their literal text until an
 * accessor converts them. The writer keeps a stack of open objects and arrays, from which it
 * decides on commas, indentation and whether a call is allowed; inside an object, Name has to come
 * before each value. Both escapers work on single code units and share the short escapes.
 */
#include "Quillmere.Foundation/Json.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/Utf8.h"

#include <QLocale>

#include <cmath>
#include <limits>

namespace Quillmere::Foundation {

namespace {

// Marked noreturn because callers rely on it: Hex4, for instance, would otherwise go on with an
// unset digit. The position counts UTF-16 code units from the start of the text.
[[noreturn]] void Fail(const QString& what, qsizetype at)
{
    throw FormatException(QStringLiteral("Invalid JSON: %1 at position %2.").arg(what).arg(at));
}

// Holds a view of the text and a reference to the options, so both must outlive it. Every method
// starts at m_pos and leaves it just after what it consumed.
class Parser {
public:
    Parser(QStringView text, const JsonReadOptions& options) : m_text(text), m_options(options) {}

    JsonValue Document()
    {
        SkipBlanks();
        JsonValue value = Value(0);
        SkipBlanks();
        if (m_pos != m_text.size())
            Fail(QStringLiteral("unexpected text after the value"), m_pos);
        return value;
    }

private:
    bool AtEnd() const { return m_pos >= m_text.size(); }
    // At the end this gives a null character, which matches no JSON token, so the callers'
    // comparisons and digit loops stop there without an end test of their own.
    char16_t Peek() const { return AtEnd() ? u'\0' : m_text[m_pos].unicode(); }

    void SkipBlanks()
    {
        while (!AtEnd()) {
            const char16_t c = m_text[m_pos].unicode();
            if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r')
                ++m_pos;
            else
                break;
        }
    }

    // Tests a prefix only. In "truex" the word matches and the 'x' is left for the caller, which
    // rejects it as neither a separator nor the end.
    void Expect(QStringView word)
    {
        if (m_text.mid(m_pos).startsWith(word))
            m_pos += word.size();
        else
            Fail(QStringLiteral("unexpected character"), m_pos);
    }

    // Value and Number use Builder, which is defined further down, so the bodies stand after it.
    JsonValue Value(int depth);
    JsonValue Number();
    QString String();
    unsigned Hex4();

    QStringView m_text;
    const JsonReadOptions& m_options;
    qsizetype m_pos = 0;
};

} // namespace

// JsonValue's fields are private; the parser builds them through this friend.
class JsonReader::Builder {
public:
    static JsonValue Make(JsonKind kind) { JsonValue v; v.m_kind = kind; return v; }
    static void SetBool(JsonValue& v, bool b) { v.m_bool = b; }
    static void SetText(JsonValue& v, QString t) { v.m_text = std::move(t); }
    static void SetInteger(JsonValue& v, bool i) { v.m_integerLiteral = i; }
    static QList<JsonValue>& Elements(JsonValue& v) { return v.m_elements; }
    static QList<JsonMember>& Members(JsonValue& v) { return v.m_members; }
    static void SetSpan(JsonValue& v, qsizetype start, qsizetype length) { v.m_spanStart = start; v.m_spanLength = length; }
};

namespace {

using B = JsonReader::Builder;

// Parses one value at m_pos; the caller has already skipped blanks. Depth counts the containers
// around the value, and only an object or array is tested against MaxDepth. With a limit of 1,
// "[1]" passes, while in "[[1]]" the inner array arrives with depth 1 and fails.
JsonValue Parser::Value(int depth)
{
    const qsizetype start = m_pos;
    if (AtEnd())
        Fail(QStringLiteral("unexpected end of text"), m_pos);
    JsonValue v;
    switch (Peek()) {
    case u'{': {
        if (depth >= m_options.MaxDepth)
            Fail(QStringLiteral("nesting too deep"), m_pos);
        v = B::Make(JsonKind::Object);
        ++m_pos;
        SkipBlanks();
        // The empty object is settled before the loop, because the loop demands a name on every
        // pass. That is also what rejects a trailing comma as in {"a":1,}.
        if (Peek() == u'}') {
            ++m_pos;
            break;
        }
        auto& members = B::Members(v);
        for (;;) {
            SkipBlanks();
            if (Peek() != u'"')
                Fail(QStringLiteral("expected a member name"), m_pos);
            QString name = String();
            if (m_options.Duplicates == JsonDuplicates::Reject) {
                for (const auto& m : members)
                    if (m.first == name)
                        Fail(QStringLiteral("duplicate member name"), m_pos);
            }
            SkipBlanks();
            if (Peek() != u':')
                Fail(QStringLiteral("expected ':'"), m_pos);
            ++m_pos;
            SkipBlanks();
            JsonValue member = Value(depth + 1);
            members.append({std::move(name), std::move(member)});
            SkipBlanks();
            if (Peek() == u',') {
                ++m_pos;
                continue;
            }
            if (Peek() == u'}') {
                ++m_pos;
                break;
            }
            Fail(QStringLiteral("expected ',' or '}'"), m_pos);
        }
        break;
    }
    case u'[': {
        if (depth >= m_options.MaxDepth)
            Fail(QStringLiteral("nesting too deep"), m_pos);
        v = B::Make(JsonKind::Array);
        ++m_pos;
        SkipBlanks();
        if (Peek() == u']') {
            ++m_pos;
            break;
        }
        auto& elements = B::Elements(v);
        for (;;) {
            SkipBlanks();
            // After a trailing comma, Value meets the ']' and falls through to Number, which
            // rejects it.
            elements.append(Value(depth + 1));
            SkipBlanks();
            if (Peek() == u',') {
                ++m_pos;
                continue;
            }
            if (Peek() == u']') {
                ++m_pos;
                break;
            }
            Fail(QStringLiteral("expected ',' or ']'"), m_pos);
        }
        break;
    }
    case u'"':
        v = B::Make(JsonKind::String);
        B::SetText(v, String());
        break;
    case u't':
        Expect(u"true");
        v = B::Make(JsonKind::Bool);
        B::SetBool(v, true);
        break;
    case u'f':
        Expect(u"false");
        v = B::Make(JsonKind::Bool);
        B::SetBool(v, false);
        break;
    case u'n':
        Expect(u"null");
        v = B::Make(JsonKind::Null);
        break;
    default:
        // Number also serves as the error path: any character that cannot start a value fails
        // there.
        v = Number();
        break;
    }
    // Set last, because the cases above replace v as a whole. In {"a": 12} the member value gets
    // start 6 and length 2; a string's span includes its quotes.
    B::SetSpan(v, start, m_pos - start);
    return v;
}

// Checks the number grammar while moving m_pos and converts nothing. The integer flag is cleared
// by a point or an exponent, so 1e2 is not an integer literal although its value is whole.
JsonValue Parser::Number()
{
    const qsizetype start = m_pos;
    bool integer = true;
    if (Peek() == u'-')
        ++m_pos;
    if (Peek() == u'0') {
        // No digits are read after a leading zero. In "01" the value ends at the 0, and the caller
        // then rejects the 1.
        ++m_pos;
    } else if (Peek() >= u'1' && Peek() <= u'9') {
        while (Peek() >= u'0' && Peek() <= u'9')
            ++m_pos;
    } else {
        Fail(QStringLiteral("unexpected character"), m_pos);
    }
    if (Peek() == u'.') {
        integer = false;
        ++m_pos;
        if (!(Peek() >= u'0' && Peek() <= u'9'))
            Fail(QStringLiteral("expected a digit"), m_pos);
        while (Peek() >= u'0' && Peek() <= u'9')
            ++m_pos;
    }
    if (Peek() == u'e' || Peek() == u'E') {
        integer = false;
        ++m_pos;
        if (Peek() == u'+' || Peek() == u'-')
            ++m_pos;
        if (!(Peek() >= u'0' && Peek() <= u'9'))
            Fail(QStringLiteral("expected a digit"), m_pos);
        while (Peek() >= u'0' && Peek() <= u'9')
            ++m_pos;
    }
    JsonValue v = B::Make(JsonKind::Number);
    // Keeping the literal means no digits are lost to a conversion; AsDouble and AsInt64 work from
    // this text on demand.
    B::SetText(v, m_text.mid(start, m_pos - start).toString());
    B::SetInteger(v, integer);
    return v;
}

// Reads exactly four hex digits, each shifting the earlier ones up by 16: "00E9" ends as 14 * 16 +
// 9 = 233.
unsigned Parser::Hex4()
{
    unsigned value = 0;
    for (int i = 0; i < 4; ++i) {
        if (AtEnd())
            Fail(QStringLiteral("unexpected end of text"), m_pos);
        const char16_t c = m_text[m_pos].unicode();
        unsigned d;
        if (c >= u'0' && c <= u'9')
            d = c - u'0';
        else if (c >= u'a' && c <= u'f')
            d = c - u'a' + 10;
        else if (c >= u'A' && c <= u'F')
            d = c - u'A' + 10;
        else
            Fail(QStringLiteral("invalid \\u escape"), m_pos);
        value = value * 16 + d;
        ++m_pos;
    }
    return value;
}

QString Parser::String()
{
    // The caller must already have seen the quote here; it is skipped without a test.
    ++m_pos; // opening quote
    QString out;
    for (;;) {
        if (AtEnd())
            Fail(QStringLiteral("unterminated string"), m_pos);
        const char16_t c = m_text[m_pos].unicode();
        if (c == u'"') {
            ++m_pos;
            return out;
        }
        // JSON allows these characters in a string only as escapes, so a raw line break or tab
        // fails.
        if (c < 0x20)
            Fail(QStringLiteral("control character in string"), m_pos);
        if (c != u'\\') {
            out.append(QChar(c));
            ++m_pos;
            continue;
        }
        ++m_pos;
        if (AtEnd())
            Fail(QStringLiteral("unterminated string"), m_pos);
        const char16_t e = m_text[m_pos].unicode();
        // Moving past the letter first lets Hex4 start at its digits. It is also why the invalid
        // escape below reports m_pos - 1.
        ++m_pos;
        switch (e) {
        case u'"': out.append(u'"'); break;
        case u'\\': out.append(u'\\'); break;
        case u'/': out.append(u'/'); break;
        case u'b': out.append(u'\b'); break;
        case u'f': out.append(u'\f'); break;
        case u'n': out.append(u'\n'); break;
        case u'r': out.append(u'\r'); break;
        case u't': out.append(u'\t'); break;
        // One escape gives one code unit. A character outside the basic plane takes two escapes in
        // a row, and a lone surrogate half is kept unchecked.
        case u'u': out.append(QChar(char16_t(Hex4()))); break;
        default: Fail(QStringLiteral("invalid escape"), m_pos - 1);
        }
    }
}

constexpr char HexDigits[] = "0123456789ABCDEF";

void AppendU(QString& out, char16_t c)
{
    out.append(u"\\u");
    out.append(QChar(HexDigits[(c >> 12) & 0xF]));
    out.append(QChar(HexDigits[(c >> 8) & 0xF]));
    out.append(QChar(HexDigits[(c >> 4) & 0xF]));
    out.append(QChar(HexDigits[c & 0xF]));
}

bool AppendShortEscape(QString& out, char16_t c)
{
    switch (c) {
    case u'\\': out.append(u"\\\\"); return true;
    case u'\n': out.append(u"\\n"); return true;
    case u'\r': out.append(u"\\r"); return true;
    case u'\t': out.append(u"\\t"); return true;
    case u'\b': out.append(u"\\b"); return true;
    case u'\f': out.append(u"\\f"); return true;
    default: return false;
    }
}

} // namespace

bool JsonValue::AsBool() const
{
    if (m_kind != JsonKind::Bool)
        throw FormatException(QStringLiteral("The JSON value is not a boolean."));
    return m_bool;
}

const QString& JsonValue::AsString() const
{
    // The kind has to be checked because m_text also holds number literals.
    if (m_kind != JsonKind::String)
        throw FormatException(QStringLiteral("The JSON value is not a string."));
    return m_text;
}

double JsonValue::AsDouble() const
{
    if (m_kind != JsonKind::Number)
        throw FormatException(QStringLiteral("The JSON value is not a number."));
    bool ok = false;
    const double d = QLocale::c().toDouble(m_text, &ok);
    return ok ? d : (m_text.startsWith(u'-') ? -HUGE_VAL : HUGE_VAL);
}

std::optional<std::int64_t> JsonValue::AsInt64() const
{
    if (!IsIntegerLiteral())
        return std::nullopt;
    bool ok = false;
    // A literal outside 64 bits, such as 9223372036854775808, clears ok and gives none instead of
    // a wrapped value.
    const qlonglong v = m_text.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return std::int64_t{v};
}

std::optional<std::int32_t> JsonValue::AsInt32() const
{
    // Converts through 64 bits so the range can be compared before narrowing: 2147483648 parses
    // and is then refused.
    const auto v = AsInt64();
    if (!v || *v < std::numeric_limits<std::int32_t>::min() || *v > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(*v);
}

// Searches in written order. A value that is not an object has no members and gives null. The
// pointer refers into this value's own list, so it must not be used after the value is changed or
// destroyed.
const JsonValue* JsonValue::Find(QStringView name) const
{
    for (const auto& m : m_members)
        if (m.first == name)
            return &m.second;
    return nullptr;
}

JsonValue JsonReader::Parse(QStringView text, const JsonReadOptions& options)
{
    Parser parser(text, options);
    return parser.Document();
}

JsonValue JsonReader::ParseUtf8(const QByteArray& utf8, const JsonReadOptions& options)
{
    // The spans in the result count UTF-16 units of this decoded text, not bytes of the input: a
    // two-byte "é" counts as one.
    const auto text = FromUtf8Strict(utf8);
    if (!text)
        throw FormatException(QStringLiteral("Invalid JSON: the text is not valid UTF-8."));
    return Parse(*text, options);
}

void JsonEscapeDefault(QString& out, QStringView text)
{
    for (const QChar qc : text) {
        const char16_t c = qc.unicode();
        // Runs before the range test below, which is why the backslash is missing from that test's
        // list of exceptions.
        if (AppendShortEscape(out, c))
            continue;
        if (c >= 0x20 && c <= 0x7E && c != u'"' && c != u'&' && c != u'\'' && c != u'+' && c != u'<'
            && c != u'>' && c != u'`') {
            out.append(qc);
            continue;
        }
        AppendU(out, c);
    }
}

// Non-ASCII characters and 0x7F pass through unchanged. The backslash needs no test of its own
// because AppendShortEscape covers it.
void JsonEscapeMinimal(QString& out, QStringView text)
{
    for (const QChar qc : text) {
        const char16_t c = qc.unicode();
        if (c == u'"') {
            out.append(u"\\\"");
            continue;
        }
        if (AppendShortEscape(out, c))
            continue;
        if (c < 0x20) {
            AppendU(out, c);
            continue;
        }
        out.append(qc);
    }
}

QString JsonQuote(QStringView text, const JsonStringEscaper& escaper)
{
    QString out;
    out.reserve(text.size() + 2);
    out.append(u'"');
    // An empty std::function throws when called, so the default is chosen here.
    if (escaper)
        escaper(out, text);
    else
        JsonEscapeDefault(out, text);
    out.append(u'"');
    return out;
}

JsonWriter::JsonWriter(JsonWriteOptions options) : m_options(std::move(options)) {}

// Indents by the number of open levels, so callers must push or pop a level before calling it.
void JsonWriter::Newline()
{
    m_out.append(u'\n');
    m_out.append(QString(m_levels.size() * 2, u' '));
}

// Each value method calls this first to place the separator. After a name nothing is added, since
// Name has already written the comma and indentation; inside an array the level's count decides.
// For [1,2] the first value sees count 0 and the second sees 1, which adds the comma.
void JsonWriter::BeforeValue()
{
    if (m_afterName) {
        m_afterName = false;
        return;
    }
    if (m_levels.isEmpty())
        return;
    auto& level = m_levels.last();
    if (level.isObject)
        throw InvalidOperationException(QStringLiteral("A JSON object member needs a name before its value."));
    if (level.count++ > 0)
        m_out.append(u',');
    if (m_options.Indented)
        Newline();
}

void JsonWriter::StartObject()
{
    // Must come before the new level is pushed, so that the comma and count belong to the
    // enclosing container.
    BeforeValue();
    m_out.append(u'{');
    m_levels.append({true, 0});
}

void JsonWriter::EndObject()
{
    // A pending name also blocks the end, since it would leave a member without a value.
    if (m_levels.isEmpty() || !m_levels.last().isObject || m_afterName)
        throw InvalidOperationException(QStringLiteral("No JSON object to end."));
    // Read before the level is removed. An empty object then stays on one line as {}, and
    // otherwise the closing brace is indented like the line that opened it.
    const bool any = m_levels.last().count > 0;
    m_levels.removeLast();
    if (m_options.Indented && any)
        Newline();
    m_out.append(u'}');
}

void JsonWriter::StartArray()
{
    BeforeValue();
    m_out.append(u'[');
    m_levels.append({false, 0});
}

void JsonWriter::EndArray()
{
    // No test of m_afterName is needed: Name sets it only inside an object, and the BeforeValue
    // call in StartArray clears it.
    if (m_levels.isEmpty() || m_levels.last().isObject)
        throw InvalidOperationException(QStringLiteral("No JSON array to end."));
    const bool any = m_levels.last().count > 0;
    m_levels.removeLast();
    if (m_options.Indented && any)
        Newline();
    m_out.append(u']');
}

void JsonWriter::Name(QStringView name)
{
    if (m_levels.isEmpty() || !m_levels.last().isObject || m_afterName)
        throw InvalidOperationException(QStringLiteral("A JSON member name is written only inside an object."));
    auto& level = m_levels.last();
    // Members are counted here and not in BeforeValue, which returns early after a name.
    if (level.count++ > 0)
        m_out.append(u',');
    if (m_options.Indented)
        Newline();
    m_out.append(JsonQuote(name, m_options.Escaper));
    m_out.append(m_options.Indented ? QStringView(u": ") : QStringView(u":"));
    m_afterName = true;
}

void JsonWriter::String(QStringView value)
{
    BeforeValue();
    m_out.append(JsonQuote(value, m_options.Escaper));
}

void JsonWriter::OptionalString(const std::optional<QString>& value)
{
    // An empty optional writes null instead of nothing, so a name already written still gets its
    // value.
    if (value)
        String(*value);
    else
        Null();
}

void JsonWriter::Bool(bool value)
{
    BeforeValue();
    m_out.append(value ? QStringView(u"true") : QStringView(u"false"));
}

void JsonWriter::Null()
{
    BeforeValue();
    m_out.append(u"null");
}

void JsonWriter::Int64(std::int64_t value)
{
    BeforeValue();
    m_out.append(QString::number(qlonglong(value)));
}

void JsonWriter::Double(double value)
{
    // Tested before BeforeValue, so a refused number leaves no stray comma and no used-up name
    // behind.
    if (!std::isfinite(value))
        throw ArgumentException(QStringLiteral("JSON numbers are finite."), QStringLiteral("value"));
    BeforeValue();
    // The C locale keeps '.' as the decimal point whatever the user's settings. A whole number
    // such as 5.0 comes out as 5, which the reader takes for an integer literal.
    m_out.append(QLocale::c().toString(value, 'g', QLocale::FloatingPointShortest));
}

void JsonWriter::Raw(QStringView jsonText)
{
    // The separator is handled as for other values, but the text itself is neither checked nor
    // indented again.
    BeforeValue();
    m_out.append(jsonText);
}

} // namespace Quillmere::Foundation
