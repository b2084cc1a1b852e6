/*
 * Turns the sync records into JSON and back. Each record has one Members list, which reading and
 * writing both walk, so the two directions cannot drift apart. Reading looks up each listed name
 * through ObjectReader and picks a ReadValue overload by the member's C++ type; writing does the
 * same with WriteValue. Both recurse through optionals, lists and nested records, and reading
 * carries a path along for its error messages. The macros at both ends tie this to the types in
 * QUILLMERE_SYNC_JSON_TYPES, and the name table behind N() is built once and then only read.
 */
#include "Quillmere.Tasks.Sync.Core/SyncJsonContext.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/Json.h"

#include <limits>
#include <optional>
#include <type_traits>

using namespace Quillmere::Foundation;

namespace Quillmere::Tasks::Sync::Core {

namespace {

// ---- member names ---------------------------------------------------------------------------------

// The JSON name of a member, converted once.
struct Name {
    // Member names are given in their C++ spelling and converted here, so "ServerTimeMs" is read
    // and written as "server_time_ms".
    explicit Name(const char* member) : Json(SyncJsonContext::SnakeCase(QString::fromLatin1(member))) {}
    QString Json;
};

// ---- reading --------------------------------------------------------------------------------------

[[noreturn]] void Fail(const QString& path, const char* type)
{
    // Both arguments go into one arg call, which fills the places in a single pass: a "%1" inside
    // the path would stay as it is. A path looks like "$.operations[3].seq".
    throw FormatException(QStringLiteral("The JSON value could not be converted to %1. Path: %2.")
                              .arg(QLatin1StringView(type), path));
}

QString Child(const QString& path, const QString& name)
{
    return path + u'.' + name;
}

QString Index(const QString& path, qsizetype i)
{
    return path + u'[' + QString::number(i) + u']';
}

// One object being read: members found by name without regard to case; the last of repeated names wins.
class ObjectReader {
public:
    // Keeps a reference to the value, not a copy, so the parsed tree must outlive the reader and
    // the pointers that Find returns.
    ObjectReader(const JsonValue& value, QString path, const char* type) : m_value(value), m_path(std::move(path))
    {
        if (!value.IsObject())
            Fail(m_path, type);
    }

    // The member's value, or null when the object has no such member.
    const JsonValue* Find(const Name& name) const
    {
        // The loop has no early exit, which is what lets the last of repeated names win:
        // {"seq":1,"SEQ":2} gives 2.
        const JsonValue* found = nullptr;
        for (const auto& member : m_value.Members())
            if (member.first.compare(name.Json, Qt::CaseInsensitive) == 0)
                found = &member.second;
        return found;
    }

    QString PathOf(const Name& name) const { return Child(m_path, name.Json); }

private:
    const JsonValue& m_value;
    QString m_path;
};

// JSON null becomes a null QString, the mark of an absent text throughout these records;
// WriteValue turns it back into null.
QString ReadText(const JsonValue& v, const QString& path)
{
    if (v.IsNull())
        return QString();
    if (!v.IsString())
        Fail(path, "String");
    const QString& text = v.AsString();
    return text.isNull() ? QStringLiteral("") : text; // an empty string is present, not absent
}

// An integer literal, or a string holding one (optional sign, digits), within [min, max].
std::int64_t ReadInteger(const JsonValue& v, const QString& path, const char* type, std::int64_t min, std::int64_t max)
{
    // Stays empty until a whole number has been read, so that a wrong kind of value, a malformed
    // text and an overflow all end in the one failure below.
    std::optional<std::int64_t> value;
    if (v.IsNumber()) {
        value = v.AsInt64();
    } else if (v.IsString()) {
        const QString& text = v.AsString();
        qsizetype i = 0;
        if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
            ++i;
        // False from the start when nothing follows the sign, so "" and "-" are refused. The
        // characters are checked before the conversion, so " 7" is refused too, while "+7" reads
        // as 7.
        bool digits = i < text.size();
        for (qsizetype k = i; k < text.size(); ++k)
            if (text[k] < u'0' || text[k] > u'9')
                digits = false;
        if (digits) {
            // Digits alone do not make the number fit: a text beyond 64 bits leaves ok false, and
            // value stays empty.
            bool ok = false;
            const qlonglong parsed = text.toLongLong(&ok, 10);
            if (ok)
                value = parsed;
        }
    }
    if (!value || *value < min || *value > max)
        Fail(path, type);
    return *value;
}

std::int64_t ReadInt64(const JsonValue& v, const QString& path)
{
    return ReadInteger(v, path, "Int64", std::numeric_limits<std::int64_t>::min(),
                       std::numeric_limits<std::int64_t>::max());
}

std::int32_t ReadInt32(const JsonValue& v, const QString& path)
{
    // The bounds are checked on the 64-bit value before the cast, so the cast loses nothing:
    // 2147483648 fails instead of wrapping to a negative number.
    return std::int32_t(ReadInteger(v, path, "Int32", std::numeric_limits<std::int32_t>::min(),
                                    std::numeric_limits<std::int32_t>::max()));
}

// Takes JSON true and false and nothing else, unlike the integers, which may also come as strings.
bool ReadBool(const JsonValue& v, const QString& path)
{
    if (!v.IsBool())
        Fail(path, "Boolean");
    return v.AsBool();
}

OffsetInstant ReadInstant(const JsonValue& v, const QString& path)
{
    // Null is refused here. A member that may lack an instant has to be a std::optional, whose
    // overload handles null before it gets this far.
    if (!v.IsString())
        Fail(path, "DateTimeOffset");
    const auto instant = OffsetInstant::Parse(v.AsString());
    if (!instant)
        Fail(path, "DateTimeOffset");
    return *instant;
}

// ---- the records ----------------------------------------------------------------------------------

// The JSON names of every member, converted on first use (safe from other static initialisers).
struct Names {
    Name OpId{"OpId"};
    Name Device{"Device"};
    Name Hlc{"Hlc"};
    Name EntityType{"EntityType"};
    Name EntityId{"EntityId"};
    Name Field{"Field"};
    Name Value{"Value"};
    Name Seq{"Seq"};
    Name Operation{"Operation"};
    Name SchemaVersion{"SchemaVersion"};
    Name Operations{"Operations"};
    Name MaxSeq{"MaxSeq"};
    Name Accepted{"Accepted"};
    Name Duplicates{"Duplicates"};
    Name NextAfter{"NextAfter"};
    Name HasMore{"HasMore"};
    Name CompactedThrough{"CompactedThrough"};
    Name Error{"Error"};
    Name Message{"Message"};
    Name SupportedSchemaVersion{"SupportedSchemaVersion"};
    Name ServerTimeMs{"ServerTimeMs"};
    Name MaxSkewMs{"MaxSkewMs"};
    Name RejectedOpIds{"RejectedOpIds"};
    Name GreatestStamp{"GreatestStamp"};
    Name Email{"Email"};
    Name Password{"Password"};
    Name AccountId{"AccountId"};
    Name DeviceId{"DeviceId"};
    Name DeviceName{"DeviceName"};
    Name Token{"Token"};
    // The underscore keeps the member apart from the type Name. The JSON name comes from the
    // string and is "name".
    Name Name_{"Name"};
    Name RegisteredAt{"RegisteredAt"};
    Name LastSeenAt{"LastSeenAt"};
    Name RevokedAt{"RevokedAt"};
    Name Current{"Current"};
    Name Devices{"Devices"};
};

const Names& N()
{
    // Built on the first call, and by one thread even when several call at once; later calls
    // return the same table.
    static const Names names;
    return names;
}

// The type name a record's read errors give; every type the context knows is a record.
template <class T>
constexpr const char* RecordName = nullptr;
// Gives each listed type its own name as text for error messages. Other types keep the null
// default, and that is how the concept Record tells records from plain values. A new record needs
// an entry in the type list and a Members overload.
#define QUILLMERE_SYNC_JSON_RECORD_NAME(T) template <> constexpr const char* RecordName<T> = #T;
QUILLMERE_SYNC_JSON_TYPES(QUILLMERE_SYNC_JSON_RECORD_NAME)
#undef QUILLMERE_SYNC_JSON_RECORD_NAME

template <class T>
concept Record = RecordName<T> != nullptr;

// Ignores const, so that one Members list serves the reader, which passes a record to fill, and
// the writer, which passes a const one.
template <class R, class T>
concept RecordOf = std::is_same_v<std::remove_const_t<R>, T>;

// How an absent optional member is written: as null, or left out of the object.
enum class Absent { Null, LeftOut };

// Each record's members, in the order they are written: visit(name, member) for every member, with
// Absent::LeftOut added for one the object leaves out when it is absent. Reading and writing both
// walk these lists, so a member is named in one place.
template <RecordOf<OperationDto> R, class V>
void Members(R& r, V&& visit)
{
    // The order of these calls is the order of the members in the JSON text. Reading goes by name
    // and does not depend on it.
    visit(N().OpId, r.OpId);
    visit(N().Device, r.Device);
    visit(N().Hlc, r.Hlc);
    visit(N().EntityType, r.EntityType);
    visit(N().EntityId, r.EntityId);
    visit(N().Field, r.Field);
    visit(N().Value, r.Value);
}

template <RecordOf<StoredOperationDto> R, class V>
void Members(R& r, V&& visit)
{
    visit(N().Seq, r.Seq);
    // The operation is a record of its own, so it is written as a nested object and its read
    // errors carry a path such as "$.operations[0].operation.hlc".
    visit(N().Operation, r.Operation);
}

template <RecordOf<PushRequest> R, class V>
void Members(R& r, V&& visit)
{
    visit(N().SchemaVersion, r.SchemaVersion);
    visit(N().Operations, r.Operations);
}

template <RecordOf<PushResponse> R, class V>
void Members(R& r, V&& visit)
{
    visit(N().MaxSeq, r.MaxSeq);
    visit(N().Accepted, r.Accepted);
    visit(N().Duplicates, r.Duplicates);
}

template <RecordOf<PullResponse> R, class V>
void Members(R& r, V&& visit)
{
    visit(N().Operations, r.Operations);
    visit(N().NextAfter, r.NextAfter);
    visit(N().HasMore, r.HasMore);
    // Not marked LeftOut, so this name appears in each pull response, whereas SyncError drops it
    // when there is no value.
    visit(N().CompactedThrough, r.CompactedThrough);
}

template <RecordOf<SnapshotResponse> R, class V>
void Members(R& r, V&& visit)
{
    visit(N().SchemaVersion, r.SchemaVersion);
    visit(N().Operations, r.Operations);
    visit(N().Seq, r.Seq);
    visit(N().CompactedThrough, r.CompactedThrough);
}

template <RecordOf<SyncError> R, class V>
void Members(R& r, V&& visit)
{
    visit(N().Error, r.Error);
    visit(N().Message, r.Message);
    // From here on the members are details that an error may lack. Without them the object holds
    // just "error" and "message". The mark works on std::optional members, as IsAbsent answers
    // false for other types.
    visit(N().SupportedSchemaVersion, r.SupportedSchemaVersion, Absent::LeftOut);
    visit(N().ServerTimeMs, r.ServerTimeMs, Absent::LeftOut);
    visit(N().MaxSkewMs, r.MaxSkewMs, Absent::LeftOut);
    visit(N().RejectedOpIds, r.RejectedOpIds, Absent::LeftOut);
    visit(N().CompactedThrough, r.CompactedThrough, Absent::LeftOut);
    visit(N().GreatestStamp, r.GreatestStamp, Absent::LeftOut);
}

template <RecordOf<RegisterRequest> R, class V>
void Members(R& r, V&& visit)
{
    visit(N().Email, r.Email);
    visit(N().Password, r.Password);
}

template <RecordOf<RegisterResponse> R, class V>
void Members(R& r, V&& visit)
{
    visit(N().AccountId, r.AccountId);
}

template <RecordOf<LoginRequest> R, class V>
void Members(R& r, V&& visit)
{
    visit(N().Email, r.Email);
    visit(N().Password, r.Password);
    visit(N().DeviceId, r.DeviceId);
    visit(N().DeviceName, r.DeviceName);
}

template <RecordOf<LoginResponse> R, class V>
void Members(R& r, V&& visit)
{
    visit(N().AccountId, r.AccountId);
    visit(N().DeviceId, r.DeviceId);
    visit(N().Token, r.Token);
}

template <RecordOf<DeviceDto> R, class V>
void Members(R& r, V&& visit)
{
    visit(N().DeviceId, r.DeviceId);
    visit(N().Name_, r.Name);
    visit(N().RegisteredAt, r.RegisteredAt);
    visit(N().LastSeenAt, r.LastSeenAt);
    visit(N().RevokedAt, r.RevokedAt);
    visit(N().Current, r.Current);
}

template <RecordOf<DevicesResponse> R, class V>
void Members(R& r, V&& visit)
{
    visit(N().Devices, r.Devices);
}

// ---- reading a value by its member type -----------------------------------------------------------

void ReadValue(const JsonValue& v, const QString& path, QString& out)
{
    out = ReadText(v, path);
}

void ReadValue(const JsonValue& v, const QString& path, std::int64_t& out)
{
    out = ReadInt64(v, path);
}

void ReadValue(const JsonValue& v, const QString& path, std::int32_t& out)
{
    out = ReadInt32(v, path);
}

void ReadValue(const JsonValue& v, const QString& path, bool& out)
{
    out = ReadBool(v, path);
}

void ReadValue(const JsonValue& v, const QString& path, OffsetInstant& out)
{
    out = ReadInstant(v, path);
}

// Declared ahead because the optional and list overloads below call it for records, while its own
// body calls them. Templates look up such names where they are defined, so without this line the
// record overload would not be found.
template <Record T>
void ReadValue(const JsonValue& v, const QString& path, T& out);

// JSON null is absent.
template <class T>
void ReadValue(const JsonValue& v, const QString& path, std::optional<T>& out)
{
    if (v.IsNull()) {
        out = std::nullopt;
        return;
    }
    // Read into a fresh value first, so that a failure leaves out as it was.
    T value{};
    ReadValue(v, path, value);
    out = std::move(value);
}

// A null list is absent; a null element of a list of records is refused like any other non-object.
template <class T>
void ReadValue(const JsonValue& v, const QString& path, std::optional<QList<T>>& out)
{
    // For an optional list the compiler prefers this overload to the plain optional one, because
    // it is the more specialised of the two.
    if (v.IsNull()) {
        out = std::nullopt;
        return;
    }
    if (!v.IsArray())
        Fail(path, "List");
    QList<T> list;
    list.reserve(v.Elements().size());
    for (qsizetype i = 0; i < v.Elements().size(); ++i) {
        T element{};
        // The index goes into the path, so a bad fourth element is reported under "[3]".
        ReadValue(v.Elements()[i], Index(path, i), element);
        list.append(std::move(element));
    }
    out = std::move(list);
}

// Each member found by name is read into it; a missing member keeps its empty value.
template <Record T>
void ReadValue(const JsonValue& v, const QString& path, T& out)
{
    const ObjectReader object(v, path, RecordName<T>);
    // The Absent mark is ignored when reading: a member left out and one written as null both read
    // as an empty optional. For a plain number or flag the two differ: a missing one keeps its
    // initial value, but null is passed on to ReadValue and refused.
    Members(out, [&object](const Name& name, auto& member, Absent = Absent::Null) {
        if (const JsonValue* found = object.Find(name)) {
            std::remove_reference_t<decltype(member)> value{};
            ReadValue(*found, object.PathOf(name), value);
            member = std::move(value);
        }
    });
}

// ---- writing a value by its member type -----------------------------------------------------------

void WriteValue(JsonWriter& w, const QString& text)
{
    // A null text and an empty one stay apart in the JSON, as null and "", and ReadText restores
    // the same difference.
    if (text.isNull())
        w.Null();
    else
        w.String(text);
}

void WriteValue(JsonWriter& w, std::int64_t number)
{
    w.Int64(number);
}

void WriteValue(JsonWriter& w, std::int32_t number)
{
    w.Int64(number);
}

void WriteValue(JsonWriter& w, bool flag)
{
    w.Bool(flag);
}

void WriteValue(JsonWriter& w, const OffsetInstant& instant)
{
    w.String(instant.ToTrimmedText());
}

// Declared ahead for the same reason as the record form of ReadValue: optionals and lists contain
// records, and records contain them.
template <Record T>
void WriteValue(JsonWriter& w, const T& record);

template <class T>
void WriteValue(JsonWriter& w, const std::optional<T>& value)
{
    if (value)
        WriteValue(w, *value);
    else
        w.Null();
}

template <class T>
void WriteValue(JsonWriter& w, const std::optional<QList<T>>& list)
{
    // An absent list becomes null and an empty one [], so a reader can tell them apart.
    if (!list) {
        w.Null();
        return;
    }
    w.StartArray();
    for (const T& item : *list)
        WriteValue(w, item);
    w.EndArray();
}

// The answer for types that cannot be absent. A null QString counts as present here and would be
// written as null even if marked LeftOut.
template <class T>
bool IsAbsent(const T&)
{
    return false;
}

template <class T>
bool IsAbsent(const std::optional<T>& value)
{
    return !value;
}

template <Record T>
void WriteValue(JsonWriter& w, const T& record)
{
    w.StartObject();
    Members(record, [&w](const Name& name, const auto& member, Absent absent = Absent::Null) {
        // Returns before the name is written, since a name without a value would break the object.
        if (absent == Absent::LeftOut && IsAbsent(member))
            return;
        w.Name(name.Json);
        WriteValue(w, member);
    });
    w.EndObject();
}

template <class T>
QString ToJson(const T& value)
{
    JsonWriter writer; // compact, the system's default escaping
    WriteValue(writer, value);
    return writer.Take();
}

template <class T>
void FromJson(const JsonValue& root, T& value)
{
    // Members missing from the JSON are not touched by the read, so the reset keeps a reused
    // record from showing its earlier content. If the read throws midway, value holds the members
    // read up to then.
    value = T{};
    ReadValue(root, QStringLiteral("$"), value);
}

} // namespace

QString SyncJsonContext::SnakeCase(QStringView name)
{
    // Words split where a capital letter follows a lower-case letter or digit, and before the last
    // capital of a run of capitals that a lower-case letter follows ("HTTPServer" -> "http_server").
    enum class State { Start, Upper, LowerOrDigit, Space };
    QString out;
    // Room for four underscores; a name with more words just makes the text grow.
    out.reserve(name.size() + 4);
    State state = State::Start;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        if (c.isUpper()) {
            // "MaxSeq" gets its underscore here: "x" left the state at LowerOrDigit when "S"
            // arrives, giving "max_seq". Digits count like lower-case letters, so "Int64Value"
            // gives "int64_value".
            if (state == State::LowerOrDigit || state == State::Space)
                out.append(u'_');
            else if (state == State::Upper && i + 1 < name.size() && name[i + 1].isLower())
                out.append(u'_');
            out.append(c.toLower());
            state = State::Upper;
        } else if (c.isLower() || c.isDigit()) {
            if (state == State::Space)
                out.append(u'_');
            out.append(c);
            state = State::LowerOrDigit;
        } else if (c.isSpace()) {
            // Blanks are not copied. They are remembered, and the next letter or digit writes one
            // underscore for the whole run, so blanks at either end leave nothing behind.
            if (state != State::Start)
                state = State::Space;
        } else {
            // Other characters, "_" among them, are copied and start a new word, so "A_B" gives
            // "a_b" without a doubled underscore.
            out.append(c);
            state = State::Start;
        }
    }
    return out;
}

// Defines the four conversions of one type. Text, UTF-8 bytes and an already parsed tree all end
// in FromJson, so they follow the same rules. The parsed temporary lives until the whole call has
// finished, which the references held by ObjectReader depend on.
#define QUILLMERE_SYNC_JSON_TYPE(T)                                                                         \
    QString SyncJsonContext::SerializeImpl(const T& value) { return ToJson(value); }                     \
    void SyncJsonContext::DeserializeImpl(QStringView json, T& value)                                       \
    {                                                                                                       \
        FromJson(JsonReader::Parse(json), value);                                                            \
    }                                                                                                       \
    void SyncJsonContext::DeserializeUtf8Impl(const QByteArray& utf8, T& value)                             \
    {                                                                                                       \
        FromJson(JsonReader::ParseUtf8(utf8), value);                                                        \
    }                                                                                                       \
    void SyncJsonContext::FromValueImpl(const JsonValue& root, T& value) { FromJson(root, value); }
// Expands over the same list that fills RecordName, so each type with these conversions also
// counts as a Record.
QUILLMERE_SYNC_JSON_TYPES(QUILLMERE_SYNC_JSON_TYPE)
#undef QUILLMERE_SYNC_JSON_TYPE

} // namespace Quillmere::Tasks::Sync::Core
