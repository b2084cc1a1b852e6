/*
 * Gives the sync messages their field copies, their equality and their text forms. Each ToString
 * turns its members into texts with the small helpers of the anonymous namespace and hands them to
 * Record; nested records and lists call the ToString of what they hold. The GoogleTest printers
 * and the QDebug operators, stamped out by macros at the end, only pass on ToString's result, so
 * masking a secret there covers all three forms. The comparisons written out here go through
 * SameText for texts; the messages with a defaulted operator== reach them through their list
 * elements.
 */
#include "Quillmere.Tasks.Sync.Core/SyncMessages.h"

#include <QDebug>

#include <ostream>

namespace Quillmere::Tasks::Sync::Core {

namespace {

// A secret as it may be shown: "***" when present, nothing when absent.
QString Masked(const QString& secret)
{
    // Tests for null, not for empty: a present but empty password still prints as "***", so the
    // text tells whether the member was there but not that it was empty.
    return secret.isNull() ? QString() : QStringLiteral("***");
}

QString Number(std::int64_t value)
{
    return QString::number(qlonglong(value));
}

// Serves both the 32-bit and the 64-bit optional members, since Number widens either. An absent
// value prints as nothing, a present 0 as "0".
template <class T>
QString Optional(const std::optional<T>& value)
{
    return value ? Number(*value) : QString();
}

QString Instant(const Foundation::OffsetInstant& value)
{
    return value.ToRoundTripText();
}

QString Instant(const std::optional<Foundation::OffsetInstant>& value)
{
    return value ? value->ToRoundTripText() : QString();
}

QString Bool(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

// An absent list gives an empty text and a present list without elements gives "[]", so the two
// stay distinct in the output. Elements are joined as they are, without quotes or escaping: the
// texts a and b give "[a, b]", and so would the single text "a, b".
template <class T>
QString List(const std::optional<QList<T>>& list)
{
    if (!list)
        return QString();
    QStringList parts;
    for (const T& item : *list) {
        // Must be decided at compile time: QString has no ToString, so with a plain if the other
        // branch would not compile for a list of texts.
        if constexpr (std::is_same_v<T, QString>)
            parts.append(item);
        else
            parts.append(item.ToString());
    }
    return QStringLiteral("[") + parts.join(QStringLiteral(", ")) + QStringLiteral("]");
}

// "Name { A = a, B = b }", the form of every record's text.
QString Record(const char* name, std::initializer_list<std::pair<const char*, QString>> members)
{
    // A PushResponse with 12, 3 and 1 becomes "PushResponse { MaxSeq = 12, Accepted = 3,
    // Duplicates = 1 }". Values go in unescaped and an empty one leaves nothing after the equals
    // sign, so the result is for people to read, not for parsing back.
    QString out = QLatin1StringView(name) + QStringLiteral(" {");
    bool first = true;
    for (const auto& [member, value] : members) {
        out += first ? QStringLiteral(" ") : QStringLiteral(", ");
        first = false;
        out += QLatin1StringView(member) + QStringLiteral(" = ") + value;
    }
    out += QStringLiteral(" }");
    return out;
}

} // namespace

OperationDto OperationDto::From(const Operation& operation)
{
    // Filled by position, so the order must follow the declaration of OperationDto. Its members
    // are all QString: two swapped here would still compile and carry the wrong texts.
    return OperationDto{operation.OpId,     operation.Device, operation.Hlc,  operation.EntityType,
                        operation.EntityId, operation.Field,  operation.Value};
}

Operation OperationDto::ToOperation() const
{
    // Positional as well: the order here must stay that of Operation's own members.
    return Operation{OpId, Device, Hlc, EntityType, EntityId, Field, Value};
}

// Written out instead of defaulted because QString's own == holds a null and an empty text equal,
// while SameText has to keep absent and empty apart.
bool OperationDto::operator==(const OperationDto& o) const
{
    return SameText(OpId, o.OpId) && SameText(Device, o.Device) && SameText(Hlc, o.Hlc)
        && SameText(EntityType, o.EntityType) && SameText(EntityId, o.EntityId) && SameText(Field, o.Field)
        && SameText(Value, o.Value);
}

bool StoredOperationDto::operator==(const StoredOperationDto& o) const
{
    // The optionals are equal when both are absent, unequal when only one is, and otherwise
    // compare through OperationDto's operator==.
    return Seq == o.Seq && Operation == o.Operation;
}

bool SyncError::operator==(const SyncError& o) const
{
    // Compares element by element with SameText, as QStringList's own == would take a null and an
    // empty element for equal. Order counts, and an absent list differs from an empty one.
    auto sameList = [](const std::optional<QStringList>& a, const std::optional<QStringList>& b) {
        if (a.has_value() != b.has_value())
            return false;
        // Past the check above, a being absent means b is absent too; below this line both can be
        // dereferenced.
        if (!a)
            return true;
        if (a->size() != b->size())
            return false;
        for (qsizetype i = 0; i < a->size(); ++i)
            if (!SameText((*a)[i], (*b)[i]))
                return false;
        return true;
    };
    // The has_value comparison of GreatestStamp must come before the last operand: once it holds
    // and this side is present, the other is present too, so both dereferences are valid. An
    // absent stamp thus differs from a present "". The optional numbers follow the same rule,
    // absent being unequal to 0.
    return SameText(Error, o.Error) && SameText(Message, o.Message)
        && SupportedSchemaVersion == o.SupportedSchemaVersion && ServerTimeMs == o.ServerTimeMs
        && MaxSkewMs == o.MaxSkewMs && sameList(RejectedOpIds, o.RejectedOpIds)
        && CompactedThrough == o.CompactedThrough && GreatestStamp.has_value() == o.GreatestStamp.has_value()
        && (!GreatestStamp || SameText(*GreatestStamp, *o.GreatestStamp));
}

bool RegisterRequest::operator==(const RegisterRequest& o) const
{
    return SameText(Email, o.Email) && SameText(Password, o.Password);
}

bool RegisterResponse::operator==(const RegisterResponse& o) const
{
    return SameText(AccountId, o.AccountId);
}

bool LoginRequest::operator==(const LoginRequest& o) const
{
    return SameText(Email, o.Email) && SameText(Password, o.Password) && SameText(DeviceId, o.DeviceId)
        && SameText(DeviceName, o.DeviceName);
}

bool LoginResponse::operator==(const LoginResponse& o) const
{
    return SameText(AccountId, o.AccountId) && SameText(DeviceId, o.DeviceId) && SameText(Token, o.Token);
}

bool DeviceDto::operator==(const DeviceDto& o) const
{
    // The times use OffsetInstant's own ==; for the two optional ones, absent equals only absent.
    return SameText(DeviceId, o.DeviceId) && SameText(Name, o.Name) && RegisteredAt == o.RegisteredAt
        && LastSeenAt == o.LastSeenAt && RevokedAt == o.RevokedAt && Current == o.Current;
}

QString OperationDto::ToString() const
{
    return Record("OperationDto", {{"OpId", OpId}, {"Device", Device}, {"Hlc", Hlc}, {"EntityType", EntityType},
                                   {"EntityId", EntityId}, {"Field", Field}, {"Value", Value}});
}

QString StoredOperationDto::ToString() const
{
    // An operation is nested whole, as in "StoredOperationDto { Seq = 7, Operation = OperationDto
    // { ... } }"; an absent one leaves its place empty.
    return Record("StoredOperationDto",
                  {{"Seq", Number(Seq)}, {"Operation", Operation ? Operation->ToString() : QString()}});
}

QString PushRequest::ToString() const
{
    return Record("PushRequest", {{"SchemaVersion", Number(SchemaVersion)}, {"Operations", List(Operations)}});
}

QString PushResponse::ToString() const
{
    return Record("PushResponse",
                  {{"MaxSeq", Number(MaxSeq)}, {"Accepted", Number(Accepted)}, {"Duplicates", Number(Duplicates)}});
}

QString PullResponse::ToString() const
{
    return Record("PullResponse", {{"Operations", List(Operations)},
                                   {"NextAfter", Number(NextAfter)},
                                   {"HasMore", Bool(HasMore)},
                                   {"CompactedThrough", Number(CompactedThrough)}});
}

QString SnapshotResponse::ToString() const
{
    return Record("SnapshotResponse", {{"SchemaVersion", Number(SchemaVersion)},
                                       {"Operations", List(Operations)},
                                       {"Seq", Number(Seq)},
                                       {"CompactedThrough", Number(CompactedThrough)}});
}

QString SyncError::ToString() const
{
    // An absent GreatestStamp and a present "" print alike, although operator== tells them apart.
    return Record("SyncError", {{"Error", Error},
                                {"Message", Message},
                                {"SupportedSchemaVersion", Optional(SupportedSchemaVersion)},
                                {"ServerTimeMs", Optional(ServerTimeMs)},
                                {"MaxSkewMs", Optional(MaxSkewMs)},
                                {"RejectedOpIds", List(RejectedOpIds)},
                                {"CompactedThrough", Optional(CompactedThrough)},
                                {"GreatestStamp", GreatestStamp.value_or(QString())}});
}

QString RegisterRequest::ToString() const
{
    // Only the password is masked; the email appears in clear. A secret member added to any
    // message has to pass through Masked here, as nothing further on hides it.
    return Record("RegisterRequest", {{"Email", Email}, {"Password", Masked(Password)}});
}

QString RegisterResponse::ToString() const
{
    return Record("RegisterResponse", {{"AccountId", AccountId}});
}

QString LoginRequest::ToString() const
{
    return Record("LoginRequest", {{"Email", Email},
                                   {"Password", Masked(Password)},
                                   {"DeviceId", DeviceId},
                                   {"DeviceName", DeviceName}});
}

QString LoginResponse::ToString() const
{
    return Record("LoginResponse", {{"AccountId", AccountId}, {"DeviceId", DeviceId}, {"Token", Masked(Token)}});
}

QString DeviceDto::ToString() const
{
    return Record("DeviceDto", {{"DeviceId", DeviceId},
                                {"Name", Name},
                                {"RegisteredAt", Instant(RegisteredAt)},
                                {"LastSeenAt", Instant(LastSeenAt)},
                                {"RevokedAt", Instant(RevokedAt)},
                                {"Current", Bool(Current)}});
}

QString DevicesResponse::ToString() const
{
    return Record("DevicesResponse", {{"Devices", List(Devices)}});
}

// Defined in the messages' own namespace, where GoogleTest finds PrintTo by argument-dependent
// lookup. toStdString writes the text as UTF-8.
#define QUILLMERE_SYNC_PRINTERS(T)                                                                          \
    void PrintTo(const T& value, std::ostream* out) { *out << value.ToString().toStdString(); }
QUILLMERE_SYNC_PRINTERS(OperationDto)
QUILLMERE_SYNC_PRINTERS(StoredOperationDto)
QUILLMERE_SYNC_PRINTERS(PushRequest)
QUILLMERE_SYNC_PRINTERS(PushResponse)
QUILLMERE_SYNC_PRINTERS(PullResponse)
QUILLMERE_SYNC_PRINTERS(SnapshotResponse)
QUILLMERE_SYNC_PRINTERS(SyncError)
QUILLMERE_SYNC_PRINTERS(RegisterRequest)
QUILLMERE_SYNC_PRINTERS(RegisterResponse)
QUILLMERE_SYNC_PRINTERS(LoginRequest)
QUILLMERE_SYNC_PRINTERS(LoginResponse)
QUILLMERE_SYNC_PRINTERS(DeviceDto)
QUILLMERE_SYNC_PRINTERS(DevicesResponse)
#undef QUILLMERE_SYNC_PRINTERS

} // namespace Quillmere::Tasks::Sync::Core

// Stands at global scope to match the header's declarations, hence the fully qualified type.
// noquote keeps QDebug from wrapping the text in quotes and escaping it; the saver puts the
// stream's settings back on leaving, so whatever the caller streams next is formatted as before.
#define QUILLMERE_SYNC_DEBUG(T)                                                                             \
    QDebug operator<<(QDebug debug, const Quillmere::Tasks::Sync::Core::T& value)                          \
    {                                                                                                       \
        QDebugStateSaver saver(debug);                                                                      \
        debug.noquote().nospace() << value.ToString();                                                      \
        return debug;                                                                                       \
    }
// A new message needs a line in this list and in the printers' list above; one declared in the
// header but left out fails at link time when used.
QUILLMERE_SYNC_DEBUG(OperationDto)
QUILLMERE_SYNC_DEBUG(StoredOperationDto)
QUILLMERE_SYNC_DEBUG(PushRequest)
QUILLMERE_SYNC_DEBUG(PushResponse)
QUILLMERE_SYNC_DEBUG(PullResponse)
QUILLMERE_SYNC_DEBUG(SnapshotResponse)
QUILLMERE_SYNC_DEBUG(SyncError)
QUILLMERE_SYNC_DEBUG(RegisterRequest)
QUILLMERE_SYNC_DEBUG(RegisterResponse)
QUILLMERE_SYNC_DEBUG(LoginRequest)
QUILLMERE_SYNC_DEBUG(LoginResponse)
QUILLMERE_SYNC_DEBUG(DeviceDto)
QUILLMERE_SYNC_DEBUG(DevicesResponse)
#undef QUILLMERE_SYNC_DEBUG
