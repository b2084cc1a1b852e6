/*
 * Converts one account's tokens to the JSON blob and back. Write emits a single account; Read
 * accepts none or one and checks the outer shape before it looks at the account's members. The
 * blob keeps the expiry in whole seconds since the Unix epoch, so a round trip drops any fraction
 * of a second.
 */
#include "Quillmere.Tasks.Integrations.ToDo/ToDoTokenCache.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/Json.h"

namespace Quillmere::Tasks::Integrations::ToDo::ToDoTokenCache {

using Foundation::FormatException;
using Foundation::JsonValue;

namespace {

// The result refers into the parsed document, so it must be copied before that document goes; Read
// does so by filling the returned struct. Only an absent member throws here: an empty refresh
// token is still present and passes.
const QString& RequireString(const JsonValue& object, QStringView name)
{
    const JsonValue* value = object.Find(name);
    if (value == nullptr)
        throw FormatException(QStringLiteral("The credential cache lacks a member."));
    return value->AsString();
}

} // namespace

std::optional<ToDoAccountTokens> Read(const QByteArray& blob)
{
    const JsonValue root = Foundation::JsonReader::ParseUtf8(blob, {8, Foundation::JsonDuplicates::Reject});
    // Find is called only on an object; for any other root both pointers stay null and the check
    // below throws.
    const JsonValue* version = root.IsObject() ? root.Find(u"version") : nullptr;
    const JsonValue* accounts = root.IsObject() ? root.Find(u"accounts") : nullptr;
    if (version == nullptr || version->AsInt32() != 1 || accounts == nullptr || !accounts->IsArray())
        throw FormatException(QStringLiteral("Not a credential cache."));
    if (accounts->Elements().isEmpty())
        return std::nullopt;
    if (accounts->Elements().size() > 1)
        throw Foundation::InvalidOperationException(QStringLiteral("The credential cache holds more than one account."));
    const JsonValue& account = accounts->Elements().front();
    if (!account.IsObject())
        throw FormatException(QStringLiteral("Not a credential cache."));
    const JsonValue* expires = account.Find(u"expiresOn");
    const std::optional<std::int64_t> seconds = expires ? expires->AsInt64() : std::nullopt;
    // The upper limit also keeps the multiplication by 1000 below within 64 bits: the largest
    // product is about 2.5e14.
    if (!seconds || *seconds < 0 || *seconds > 253402300799)
        throw FormatException(QStringLiteral("The credential cache has no valid expiry."));
    return ToDoAccountTokens{RequireString(account, u"homeAccountId"), RequireString(account, u"userName"),
                             RequireString(account, u"accessToken"),
                             Foundation::Instant::FromUnixMilliseconds(*seconds * 1000),
                             RequireString(account, u"refreshToken")};
}

QByteArray Write(const ToDoAccountTokens& account)
{
    Foundation::JsonWriter writer({false, Foundation::JsonEscapeMinimal});
    writer.StartObject();
    writer.Name(u"version");
    writer.Int64(1);
    writer.Name(u"accounts");
    writer.StartArray();
    writer.StartObject();
    writer.Name(u"homeAccountId");
    writer.String(account.HomeAccountId);
    writer.Name(u"userName");
    writer.String(account.UserName);
    writer.Name(u"accessToken");
    writer.String(account.AccessToken);
    writer.Name(u"expiresOn");
    // The division cuts to whole seconds: an expiry 1.9 s after the epoch is stored as 1. One a
    // second or more before the epoch gives a negative number, which Read refuses.
    writer.Int64((account.ExpiresOn.Ticks() - Foundation::Instant::UnixEpochTicks) / Foundation::Instant::TicksPerSecond);
    writer.Name(u"refreshToken");
    writer.String(account.RefreshToken);
    writer.EndObject();
    writer.EndArray();
    writer.EndObject();
    QString text = writer.Take();
    QByteArray bytes = text.toUtf8();
    // The text holds both tokens too, so it is overwritten before it is released; the returned
    // bytes are left for the caller to zero.
    text.fill(QChar(0));
    return bytes;
}

} // namespace Quillmere::Tasks::Integrations::ToDo::ToDoTokenCache
