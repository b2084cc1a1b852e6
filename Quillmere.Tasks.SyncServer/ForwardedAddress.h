#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>

#include <utility>

namespace Quillmere::Tasks::SyncServer {

// The address a request is counted against (failed logins, registrations, connections per address).
//
// From a peer that is not a trusted proxy it is the peer's own address, whatever the request's
// headers say. From a trusted proxy it comes from one header only, the one the operator's proxy
// writes (X-Forwarded-For unless the operator names another): a client can send any header, and a
// proxy passes on those it does not write itself, so any other forwarding header is ignored. A
// header named "Forwarded" is read for its "for" parameters, any other as a comma-separated list of
// addresses; repeated header lines read as one list in order. The list, with the peer at its end, is
// walked from the right, one element at a time: trusted proxies are passed over, and the first
// address that is not one is the client's. What lies to the left of it was written by the client
// itself and is never read, not even parsed, so nothing written there changes the answer. An element
// the walk reaches that does not parse or is not an address ("unknown", an obfuscated name, an IPv4
// address with a leading zero in a group, which readers take as octal or as decimal), an address no
// client connects from (unspecified or broadcast), no such header, or a chain of trusted proxies
// only, gives the peer's address.
//
// Addresses are written in QHostAddress's form, an IPv4 address mapped into IPv6 as IPv4.
class ForwardedAddress {
public:
    static QString ClientOf(const QHostAddress& peer, const QList<std::pair<QByteArray, QByteArray>>& headers,
                            const QList<QHostAddress>& trustedProxies, const QByteArray& header);

    // Whether the text can be a header's name (an HTTP token).
    static bool IsHeaderName(const QByteArray& name);

    // The form in which an address is counted and logged.
    static QString Text(const QHostAddress& address);
};

} // namespace Quillmere::Tasks::SyncServer
