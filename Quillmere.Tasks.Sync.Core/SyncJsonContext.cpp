#include "Quillmere.Tasks.Sync.Core/SyncJsonContext.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/Json.h"

#include <limits>

using namespace Quillmere::Foundation;

namespace Quillmere::Tasks::Sync::Core {

namespace {

// ---- member names ---------------------------------------------------------------------------------

// The JSON name of a member, converted once.
struct Name {
    explicit Name(const char* member) : Json(SyncJsonContext::SnakeCase(QString::fromLatin1(member))) {}
    QString Json;
};

// ---- reading --------------------------------------------------------------------------------------

[[noreturn]] void Fail(const QString& path, const char* type)
{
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
    ObjectReader(const JsonValue& value, QString path, const char* type) : m_value(value), m_path(std::move(path))
    {
        if (!value.IsObject())
            Fail(m_path, type);
    }

    // The member's value, or null when the object has no such member.
    const JsonValue* Find(const Name& name) const
    {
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
    std::optional<std::int64_t> value;
    if (v.IsNumber()) {
        value = v.AsInt64();
    } else if (v.IsString()) {
        const QString& text = v.AsString();
        qsizetype i = 0;
        if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
            ++i;
        bool digits = i < text.size();
        for (qsizetype k = i; k < text.size(); ++k)
            if (text[k] < u'0' || text[k] > u'9')
                digits = false;
        if (digits) {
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
    return std::int32_t(ReadInteger(v, path, "Int32", std::numeric_limits<std::int32_t>::min(),
                                    std::numeric_limits<std::int32_t>::max()));
}

bool ReadBool(const JsonValue& v, const QString& path)
{
    if (!v.IsBool())
        Fail(path, "Boolean");
    return v.AsBool();
}

OffsetInstant ReadInstant(const JsonValue& v, const QString& path)
{
    if (!v.IsString())
        Fail(path, "DateTimeOffset");
    const auto instant = OffsetInstant::Parse(v.AsString());
    if (!instant)
        Fail(path, "DateTimeOffset");
    return *instant;
}

template <class T, class F>
std::optional<T> ReadOptional(const JsonValue& v, const QString& path, F read)
{
    if (v.IsNull())
        return std::nullopt;
    return read(v, path);
}

template <class T, class F>
std::optional<QList<T>> ReadList(const JsonValue& v, const QString& path, F readElement)
{
    if (v.IsNull())
        return std::nullopt;
    if (!v.IsArray())
        Fail(path, "List");
    QList<T> list;
    list.reserve(v.Elements().size());
    for (qsizetype i = 0; i < v.Elements().size(); ++i)
        list.append(readElement(v.Elements()[i], Index(path, i)));
    return list;
}

// Reads member name into target with read; a missing member leaves the target's empty value.
template <class T, class F>
void Member(const ObjectReader& object, const Name& name, T& target, F read)
{
    if (const JsonValue* v = object.Find(name))
        target = read(*v, object.PathOf(name));
}

void Read(const JsonValue& v, const QString& path, OperationDto& out);
void Read(const JsonValue& v, const QString& path, StoredOperationDto& out);
void Read(const JsonValue& v, const QString& path, DeviceDto& out);

// An element of a list of objects: a null element has no record to stand for and is refused.
template <class T>
T ReadElement(const JsonValue& v, const QString& path)
{
    T out;
    Read(v, path, out);
    return out;
}

// ---- writing --------------------------------------------------------------------------------------

void WriteText(JsonWriter& w, const QString& text)
{
    if (text.isNull())
        w.Null();
    else
        w.String(text);
}

void WriteInstant(JsonWriter& w, const OffsetInstant& instant)
{
    w.String(instant.ToTrimmedText());
}

template <class T, class F>
void WriteList(JsonWriter& w, const std::optional<QList<T>>& list, F writeElement)
{
    if (!list) {
        w.Null();
        return;
    }
    w.StartArray();
    for (const T& item : *list)
        writeElement(w, item);
    w.EndArray();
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
    Name Email{"Email"};
    Name Password{"Password"};
    Name AccountId{"AccountId"};
    Name DeviceId{"DeviceId"};
    Name DeviceName{"DeviceName"};
    Name Token{"Token"};
    Name Name_{"Name"};
    Name RegisteredAt{"RegisteredAt"};
    Name LastSeenAt{"LastSeenAt"};
    Name RevokedAt{"RevokedAt"};
    Name Current{"Current"};
    Name Devices{"Devices"};
};

const Names& N()
{
    static const Names names;
    return names;
}

void Write(JsonWriter& w, const OperationDto& v)
{
    w.StartObject();
    w.Name(N().OpId.Json), WriteText(w, v.OpId);
    w.Name(N().Device.Json), WriteText(w, v.Device);
    w.Name(N().Hlc.Json), WriteText(w, v.Hlc);
    w.Name(N().EntityType.Json), WriteText(w, v.EntityType);
    w.Name(N().EntityId.Json), WriteText(w, v.EntityId);
    w.Name(N().Field.Json), WriteText(w, v.Field);
    w.Name(N().Value.Json), WriteText(w, v.Value);
    w.EndObject();
}

void Read(const JsonValue& value, const QString& path, OperationDto& out)
{
    const ObjectReader o(value, path, "OperationDto");
    Member(o, N().OpId, out.OpId, ReadText);
    Member(o, N().Device, out.Device, ReadText);
    Member(o, N().Hlc, out.Hlc, ReadText);
    Member(o, N().EntityType, out.EntityType, ReadText);
    Member(o, N().EntityId, out.EntityId, ReadText);
    Member(o, N().Field, out.Field, ReadText);
    Member(o, N().Value, out.Value, ReadText);
}

void Write(JsonWriter& w, const StoredOperationDto& v)
{
    w.StartObject();
    w.Name(N().Seq.Json), w.Int64(v.Seq);
    w.Name(N().Operation.Json);
    if (v.Operation)
        Write(w, *v.Operation);
    else
        w.Null();
    w.EndObject();
}

void Read(const JsonValue& value, const QString& path, StoredOperationDto& out)
{
    const ObjectReader o(value, path, "StoredOperationDto");
    Member(o, N().Seq, out.Seq, ReadInt64);
    Member(o, N().Operation, out.Operation, [](const JsonValue& v, const QString& p) -> std::optional<OperationDto> {
        if (v.IsNull())
            return std::nullopt;
        return ReadElement<OperationDto>(v, p);
    });
}

void Write(JsonWriter& w, const PushRequest& v)
{
    w.StartObject();
    w.Name(N().SchemaVersion.Json), w.Int64(v.SchemaVersion);
    w.Name(N().Operations.Json), WriteList(w, v.Operations, [](JsonWriter& w, const OperationDto& op) { Write(w, op); });
    w.EndObject();
}

void Read(const JsonValue& value, const QString& path, PushRequest& out)
{
    const ObjectReader o(value, path, "PushRequest");
    Member(o, N().SchemaVersion, out.SchemaVersion, ReadInt32);
    Member(o, N().Operations, out.Operations,
           [](const JsonValue& v, const QString& p) { return ReadList<OperationDto>(v, p, ReadElement<OperationDto>); });
}

void Write(JsonWriter& w, const PushResponse& v)
{
    w.StartObject();
    w.Name(N().MaxSeq.Json), w.Int64(v.MaxSeq);
    w.Name(N().Accepted.Json), w.Int64(v.Accepted);
    w.Name(N().Duplicates.Json), w.Int64(v.Duplicates);
    w.EndObject();
}

void Read(const JsonValue& value, const QString& path, PushResponse& out)
{
    const ObjectReader o(value, path, "PushResponse");
    Member(o, N().MaxSeq, out.MaxSeq, ReadInt64);
    Member(o, N().Accepted, out.Accepted, ReadInt32);
    Member(o, N().Duplicates, out.Duplicates, ReadInt32);
}

auto ReadStoredList = [](const JsonValue& v, const QString& p) {
    return ReadList<StoredOperationDto>(v, p, ReadElement<StoredOperationDto>);
};
auto WriteStored = [](JsonWriter& w, const StoredOperationDto& s) { Write(w, s); };

void Write(JsonWriter& w, const PullResponse& v)
{
    w.StartObject();
    w.Name(N().Operations.Json), WriteList(w, v.Operations, WriteStored);
    w.Name(N().NextAfter.Json), w.Int64(v.NextAfter);
    w.Name(N().HasMore.Json), w.Bool(v.HasMore);
    w.Name(N().CompactedThrough.Json), w.Int64(v.CompactedThrough);
    w.EndObject();
}

void Read(const JsonValue& value, const QString& path, PullResponse& out)
{
    const ObjectReader o(value, path, "PullResponse");
    Member(o, N().Operations, out.Operations, ReadStoredList);
    Member(o, N().NextAfter, out.NextAfter, ReadInt64);
    Member(o, N().HasMore, out.HasMore, ReadBool);
    Member(o, N().CompactedThrough, out.CompactedThrough, ReadInt64);
}

void Write(JsonWriter& w, const SnapshotResponse& v)
{
    w.StartObject();
    w.Name(N().SchemaVersion.Json), w.Int64(v.SchemaVersion);
    w.Name(N().Operations.Json), WriteList(w, v.Operations, WriteStored);
    w.Name(N().Seq.Json), w.Int64(v.Seq);
    w.Name(N().CompactedThrough.Json), w.Int64(v.CompactedThrough);
    w.EndObject();
}

void Read(const JsonValue& value, const QString& path, SnapshotResponse& out)
{
    const ObjectReader o(value, path, "SnapshotResponse");
    Member(o, N().SchemaVersion, out.SchemaVersion, ReadInt32);
    Member(o, N().Operations, out.Operations, ReadStoredList);
    Member(o, N().Seq, out.Seq, ReadInt64);
    Member(o, N().CompactedThrough, out.CompactedThrough, ReadInt64);
}

void Write(JsonWriter& w, const SyncError& v)
{
    w.StartObject();
    w.Name(N().Error.Json), WriteText(w, v.Error);
    w.Name(N().Message.Json), WriteText(w, v.Message);
    if (v.SupportedSchemaVersion)
        w.Name(N().SupportedSchemaVersion.Json), w.Int64(*v.SupportedSchemaVersion);
    if (v.ServerTimeMs)
        w.Name(N().ServerTimeMs.Json), w.Int64(*v.ServerTimeMs);
    if (v.MaxSkewMs)
        w.Name(N().MaxSkewMs.Json), w.Int64(*v.MaxSkewMs);
    if (v.RejectedOpIds)
        w.Name(N().RejectedOpIds.Json), WriteList(w, v.RejectedOpIds, WriteText);
    if (v.CompactedThrough)
        w.Name(N().CompactedThrough.Json), w.Int64(*v.CompactedThrough);
    w.EndObject();
}

void Read(const JsonValue& value, const QString& path, SyncError& out)
{
    const ObjectReader o(value, path, "SyncError");
    Member(o, N().Error, out.Error, ReadText);
    Member(o, N().Message, out.Message, ReadText);
    Member(o, N().SupportedSchemaVersion, out.SupportedSchemaVersion,
           [](const JsonValue& v, const QString& p) { return ReadOptional<std::int32_t>(v, p, ReadInt32); });
    Member(o, N().ServerTimeMs, out.ServerTimeMs,
           [](const JsonValue& v, const QString& p) { return ReadOptional<std::int64_t>(v, p, ReadInt64); });
    Member(o, N().MaxSkewMs, out.MaxSkewMs,
           [](const JsonValue& v, const QString& p) { return ReadOptional<std::int64_t>(v, p, ReadInt64); });
    Member(o, N().RejectedOpIds, out.RejectedOpIds,
           [](const JsonValue& v, const QString& p) { return ReadList<QString>(v, p, ReadText); });
    Member(o, N().CompactedThrough, out.CompactedThrough,
           [](const JsonValue& v, const QString& p) { return ReadOptional<std::int64_t>(v, p, ReadInt64); });
}

void Write(JsonWriter& w, const RegisterRequest& v)
{
    w.StartObject();
    w.Name(N().Email.Json), WriteText(w, v.Email);
    w.Name(N().Password.Json), WriteText(w, v.Password);
    w.EndObject();
}

void Read(const JsonValue& value, const QString& path, RegisterRequest& out)
{
    const ObjectReader o(value, path, "RegisterRequest");
    Member(o, N().Email, out.Email, ReadText);
    Member(o, N().Password, out.Password, ReadText);
}

void Write(JsonWriter& w, const RegisterResponse& v)
{
    w.StartObject();
    w.Name(N().AccountId.Json), WriteText(w, v.AccountId);
    w.EndObject();
}

void Read(const JsonValue& value, const QString& path, RegisterResponse& out)
{
    const ObjectReader o(value, path, "RegisterResponse");
    Member(o, N().AccountId, out.AccountId, ReadText);
}

void Write(JsonWriter& w, const LoginRequest& v)
{
    w.StartObject();
    w.Name(N().Email.Json), WriteText(w, v.Email);
    w.Name(N().Password.Json), WriteText(w, v.Password);
    w.Name(N().DeviceId.Json), WriteText(w, v.DeviceId);
    w.Name(N().DeviceName.Json), WriteText(w, v.DeviceName);
    w.EndObject();
}

void Read(const JsonValue& value, const QString& path, LoginRequest& out)
{
    const ObjectReader o(value, path, "LoginRequest");
    Member(o, N().Email, out.Email, ReadText);
    Member(o, N().Password, out.Password, ReadText);
    Member(o, N().DeviceId, out.DeviceId, ReadText);
    Member(o, N().DeviceName, out.DeviceName, ReadText);
}

void Write(JsonWriter& w, const LoginResponse& v)
{
    w.StartObject();
    w.Name(N().AccountId.Json), WriteText(w, v.AccountId);
    w.Name(N().DeviceId.Json), WriteText(w, v.DeviceId);
    w.Name(N().Token.Json), WriteText(w, v.Token);
    w.EndObject();
}

void Read(const JsonValue& value, const QString& path, LoginResponse& out)
{
    const ObjectReader o(value, path, "LoginResponse");
    Member(o, N().AccountId, out.AccountId, ReadText);
    Member(o, N().DeviceId, out.DeviceId, ReadText);
    Member(o, N().Token, out.Token, ReadText);
}

void Write(JsonWriter& w, const DeviceDto& v)
{
    w.StartObject();
    w.Name(N().DeviceId.Json), WriteText(w, v.DeviceId);
    w.Name(N().Name_.Json), WriteText(w, v.Name);
    w.Name(N().RegisteredAt.Json), WriteInstant(w, v.RegisteredAt);
    w.Name(N().LastSeenAt.Json);
    v.LastSeenAt ? WriteInstant(w, *v.LastSeenAt) : w.Null();
    w.Name(N().RevokedAt.Json);
    v.RevokedAt ? WriteInstant(w, *v.RevokedAt) : w.Null();
    w.Name(N().Current.Json), w.Bool(v.Current);
    w.EndObject();
}

void Read(const JsonValue& value, const QString& path, DeviceDto& out)
{
    const ObjectReader o(value, path, "DeviceDto");
    Member(o, N().DeviceId, out.DeviceId, ReadText);
    Member(o, N().Name_, out.Name, ReadText);
    Member(o, N().RegisteredAt, out.RegisteredAt, ReadInstant);
    auto optionalInstant = [](const JsonValue& v, const QString& p) {
        return ReadOptional<OffsetInstant>(v, p, ReadInstant);
    };
    Member(o, N().LastSeenAt, out.LastSeenAt, optionalInstant);
    Member(o, N().RevokedAt, out.RevokedAt, optionalInstant);
    Member(o, N().Current, out.Current, ReadBool);
}

void Write(JsonWriter& w, const DevicesResponse& v)
{
    w.StartObject();
    w.Name(N().Devices.Json), WriteList(w, v.Devices, [](JsonWriter& w, const DeviceDto& d) { Write(w, d); });
    w.EndObject();
}

void Read(const JsonValue& value, const QString& path, DevicesResponse& out)
{
    const ObjectReader o(value, path, "DevicesResponse");
    Member(o, N().Devices, out.Devices,
           [](const JsonValue& v, const QString& p) { return ReadList<DeviceDto>(v, p, ReadElement<DeviceDto>); });
}

template <class T>
QString ToJson(const T& value)
{
    JsonWriter writer; // compact, the system's default escaping
    Write(writer, value);
    return writer.Take();
}

template <class T>
void FromJson(const JsonValue& root, T& value)
{
    value = T{};
    Read(root, QStringLiteral("$"), value);
}

} // namespace

QString SyncJsonContext::SnakeCase(QStringView name)
{
    // Words split where a capital letter follows a lower-case letter or digit, and before the last
    // capital of a run of capitals that a lower-case letter follows ("HTTPServer" -> "http_server").
    enum class State { Start, Upper, LowerOrDigit, Space };
    QString out;
    out.reserve(name.size() + 4);
    State state = State::Start;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        if (c.isUpper()) {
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
            if (state != State::Start)
                state = State::Space;
        } else {
            out.append(c);
            state = State::Start;
        }
    }
    return out;
}

#define QUILLMERE_SYNC_JSON_TYPE(T)                                                                         \
    QString SyncJsonContext::SerializeImpl(const T& value) { return ToJson(value); }                     \
    void SyncJsonContext::DeserializeImpl(QStringView json, T& value)                                       \
    {                                                                                                       \
        FromJson(JsonReader::Parse(json), value);                                                            \
    }                                                                                                       \
    void SyncJsonContext::DeserializeUtf8Impl(const QByteArray& utf8, T& value)                             \
    {                                                                                                       \
        FromJson(JsonReader::ParseUtf8(utf8), value);                                                        \
    }
QUILLMERE_SYNC_JSON_TYPE(PushRequest)
QUILLMERE_SYNC_JSON_TYPE(PushResponse)
QUILLMERE_SYNC_JSON_TYPE(PullResponse)
QUILLMERE_SYNC_JSON_TYPE(SnapshotResponse)
QUILLMERE_SYNC_JSON_TYPE(SyncError)
QUILLMERE_SYNC_JSON_TYPE(RegisterRequest)
QUILLMERE_SYNC_JSON_TYPE(RegisterResponse)
QUILLMERE_SYNC_JSON_TYPE(LoginRequest)
QUILLMERE_SYNC_JSON_TYPE(LoginResponse)
QUILLMERE_SYNC_JSON_TYPE(DevicesResponse)
QUILLMERE_SYNC_JSON_TYPE(OperationDto)
QUILLMERE_SYNC_JSON_TYPE(StoredOperationDto)
QUILLMERE_SYNC_JSON_TYPE(DeviceDto)
#undef QUILLMERE_SYNC_JSON_TYPE

} // namespace Quillmere::Tasks::Sync::Core
