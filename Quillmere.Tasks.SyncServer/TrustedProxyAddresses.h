#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>

namespace Quillmere::Tasks::SyncServer {

// The addresses one --trusted-proxy value names. An IPv4 or IPv6 address names itself (IPv6 with or
// without brackets: "::1", "[::1]"); a host name names every address it resolves to, IPv4 and IPv6
// alike, since a proxy may connect over either. "localhost" always names both loopback addresses
// besides what the resolver lists: many hosts files give it one of them only. A value that is
// neither an address nor a host name, or a name that does not resolve, throws ArgumentException
// with a message for the person starting the server.
class TrustedProxyAddresses {
public:
    static QList<QHostAddress> Of(const QString& value);
};

} // namespace Quillmere::Tasks::SyncServer
