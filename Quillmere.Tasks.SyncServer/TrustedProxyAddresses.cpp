/*
 * Reads one --trusted-proxy value by trying the narrowest form first: a bracketed IPv6 address,
 * then a bare address, then a host name. Only a host name reaches the resolver, and that lookup
 * blocks the calling thread. Every path returns at least one address or throws.
 */
#include "Quillmere.Tasks.SyncServer/TrustedProxyAddresses.h"

#include "Quillmere.Foundation/Errors.h"

#include <QHostInfo>

namespace Quillmere::Tasks::SyncServer {

namespace {

// Labels of letters, digits, '-' and '_' separated by single dots, with an optional final dot.
bool IsHostName(const QString& text)
{
    if (text.isEmpty() || text.size() > 254)
        return false;
    qsizetype label = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'.') {
            // Refuses a leading dot, "a..b" and "." alone; after a final dot the loop simply ends
            // with label at 0, which passes.
            if (label == 0)
                return false;
            label = 0;
            continue;
        }
        const bool ok =
            (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-' || c == u'_';
        if (!ok || ++label > 63)
            return false;
    }
    return true;
}

void AddOnce(QList<QHostAddress>& addresses, const QHostAddress& address)
{
    for (const QHostAddress& known : addresses)
        if (known.isEqual(address, QHostAddress::StrictConversion))
            return;
    addresses.append(address);
}

} // namespace

QList<QHostAddress> TrustedProxyAddresses::Of(const QString& value)
{
    const QString text = value.trimmed();
    const QString quoted = u'"' + text + u'"';
    // An IPv6 address in brackets, as in a URL.
    if (text.startsWith(u'[')) {
        QHostAddress address;
        if (!text.endsWith(u']') || !address.setAddress(text.mid(1, text.size() - 2)) ||
            address.protocol() != QAbstractSocket::IPv6Protocol)
            throw Foundation::ArgumentException(
                QStringLiteral("--trusted-proxy %1 is not an IPv6 address in brackets.").arg(quoted),
                QStringLiteral("value"));
        return {address};
    }
    if (QHostAddress address; address.setAddress(text))
        return {address};
    if (!IsHostName(text))
        throw Foundation::ArgumentException(
            QStringLiteral("--trusted-proxy %1 is neither an IP address nor a host name.").arg(quoted),
            QStringLiteral("value"));

    QList<QHostAddress> addresses;
    const bool localhost =
        text.compare(u"localhost", Qt::CaseInsensitive) == 0 || text.compare(u"localhost.", Qt::CaseInsensitive) == 0;
    // Added ahead of the lookup, so both loopback addresses are returned even when the resolver
    // fails; AddOnce then drops its repeats.
    if (localhost) {
        addresses.append(QHostAddress(QHostAddress::LocalHost));
        addresses.append(QHostAddress(QHostAddress::LocalHostIPv6));
    }
    const QHostInfo info = QHostInfo::fromName(text);
    for (const QHostAddress& address : info.addresses())
        AddOnce(addresses, address);
    if (addresses.isEmpty())
        throw Foundation::ArgumentException(
            QStringLiteral("--trusted-proxy %1 does not resolve to an address (%2).").arg(quoted, info.errorString()),
            QStringLiteral("value"));
    return addresses;
}

} // namespace Quillmere::Tasks::SyncServer
