// links: QuillmereTasksSyncServer
// The forwarding headers of a request are written by whoever sent it. The input is a list of header
// lines separated by '\n': the first byte of a line picks its name (Forwarded, X-Forwarded-For, in
// either case, or another header), the rest is its value; the input's first byte picks the peer and
// the header the operator named. The client found must be the peer itself or an address that is no
// trusted proxy, written in the form addresses are counted in; only a trusted peer's headers are
// read, and of them only the named one; and what lies to the left of the client found in the list
// is never read.
#include "Quillmere.Tasks.SyncServer/ForwardedAddress.h"

#include <QHostAddress>

#include <cstddef>
#include <cstdint>

using namespace Quillmere::Tasks::SyncServer;

namespace {

using Headers = QList<std::pair<QByteArray, QByteArray>>;

bool Named(const QByteArray& name, const QByteArray& header)
{
    return name.compare(header, Qt::CaseInsensitive) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    static const QList<QHostAddress> trusted = {
        QHostAddress(QStringLiteral("10.0.0.1")), QHostAddress(QStringLiteral("10.0.0.2")),
        QHostAddress(QStringLiteral("::1")), QHostAddress(QStringLiteral("2001:db8::1"))};
    static const QHostAddress peers[] = {
        QHostAddress(QStringLiteral("10.0.0.1")), QHostAddress(QStringLiteral("::ffff:10.0.0.2")),
        QHostAddress(QStringLiteral("::1")), QHostAddress(QStringLiteral("203.0.113.9"))};
    static const QByteArray names[] = {"Forwarded", "X-Forwarded-For", "forwarded", "x-forwarded-for", "Via"};

    const QHostAddress& peer = peers[data[0] % 4];
    const bool forwarded = (data[0] / 4) % 2 == 1;
    const QByteArray header = forwarded ? QByteArray("Forwarded") : QByteArray("X-Forwarded-For");
    Headers headers;
    Headers namedOnly;
    for (const QByteArray& line :
         QByteArray(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1)).split('\n')) {
        if (line.isEmpty())
            continue;
        const QByteArray& name = names[std::uint8_t(line[0]) % 5];
        headers.append({name, line.mid(1)});
        if (Named(name, header))
            namedOnly.append(headers.back());
    }

    const QString peerText = ForwardedAddress::Text(peer);
    const QString client = ForwardedAddress::ClientOf(peer, headers, trusted, header);
    bool peerTrusted = false;
    for (const QHostAddress& proxy : trusted)
        peerTrusted = peerTrusted || peer.isEqual(proxy, QHostAddress::ConvertV4MappedToIPv4);
    if (!peerTrusted && client != peerText)
        __builtin_trap(); // an untrusted peer's headers were read
    if (ForwardedAddress::ClientOf(peer, namedOnly, trusted, header) != client)
        __builtin_trap(); // a header other than the named one was read
    if (client == peerText)
        return 0;

    // A client named by the headers: a real address in the counted form, and no trusted proxy.
    const QHostAddress address(client);
    if (address.isNull() || ForwardedAddress::Text(address) != client)
        __builtin_trap();
    for (const QHostAddress& proxy : trusted)
        if (address.isEqual(proxy, QHostAddress::ConvertV4MappedToIPv4))
            __builtin_trap();

    // Elements a client may have put in front (not addresses, or addresses of trusted proxies)
    // change nothing: the list is read from the right and stops at the client.
    const QByteArray front = forwarded ? QByteArray("for=unknown;proto=http, For=\"[bogus\\\"]\", for=10.0.0.2")
                                       : QByteArray("unknown, bogus!, [::1]:80, 10.0.0.2");
    Headers prefixed = headers;
    prefixed.prepend({header, front});
    if (ForwardedAddress::ClientOf(peer, prefixed, trusted, header) != client)
        __builtin_trap();
    return 0;
}
