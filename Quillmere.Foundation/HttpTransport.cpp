/*
 * Implements header access for requests and responses over one shared lookup that ignores ASCII
 * case, and reads the declared body length from it.
 */
#include "Quillmere.Foundation/HttpTransport.h"

namespace Quillmere::Foundation {

namespace {

// The first match wins; a header present with an empty value is returned as such, unlike a missing
// one.
std::optional<QByteArray> FindHeader(const HttpHeaders& headers, QByteArrayView name)
{
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return std::nullopt;
}

} // namespace

void HttpRequest::SetHeader(const QByteArray& name, const QByteArray& value)
{
    // Removes every header of that name, so one remains, placed at the end of the list.
    Headers.removeIf([&](const auto& header) { return header.first.compare(name, Qt::CaseInsensitive) == 0; });
    Headers.append({name, value});
}

std::optional<QByteArray> HttpRequest::Header(QByteArrayView name) const
{
    return FindHeader(Headers, name);
}

std::optional<QByteArray> HttpResponse::Header(QByteArrayView name) const
{
    return FindHeader(Headers, name);
}

std::optional<std::int64_t> HttpResponse::ContentLength() const
{
    const std::optional<QByteArray> value = Header("Content-Length");
    if (!value)
        return std::nullopt;
    const QByteArray text = value->trimmed();
    if (text.isEmpty())
        return std::nullopt;
    // toLongLong alone would also accept a sign, as in "+5" or "-5".
    for (const char c : text)
        if (c < '0' || c > '9')
            return std::nullopt;
    bool ok = false;
    const qlonglong length = text.toLongLong(&ok);
    // Digits too large for 64 bits end here and count as no length.
    if (!ok)
        return std::nullopt;
    return length;
}

} // namespace Quillmere::Foundation
