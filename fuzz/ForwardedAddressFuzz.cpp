// links: QuillmereTasksSyncServer
// The forwarding headers of a request are written by whoever sent it. The input is a list of header
// lines separated by '\n': the first byte of a line picks its name (Forwarded, X-Forwarded-For, in
// either case, or another header), the rest is its value; the input's first byte picks the peer and
// the header the operator named. The client found must be the peer itself or an address that is no
// trusted proxy nor an address no client connects from, written in the form addresses are counted
// in; only a trusted peer's headers are read, and of them only the named one; and what a client
// writes in front of the list is never read: elements that are no addresses, do not parse, or name
// trusted proxies change nothing, whatever the list after them holds.
#include "Quillmere.Tasks.SyncServer/ForwardedAddress.h"

#include <QHostAddress>

#include <cstddef>
#include <cstdint>
#include <span>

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

    // Lines a client may have put in front, each ending in an element that stops the walk (no
    // address, text that does not parse) or in trusted proxies before such a one: the list is read
    // from the right and stops at the client, or at the first element that is no address.
    static const QByteArray forwardedFronts[] = {
        "for=unknown;proto=http, For=\"[bogus\\\"]\", for=10.0.0.2", "for=\"broken", "garbage",
        "for=1.1.1.1;for=2.2.2.2", "for=198.51.100.7, \"", "for=010.0.0.3, for=\"[::1]\""};
    static const QByteArray listFronts[] = {"unknown, bogus!, [::1]:80, 10.0.0.2", "198.51.100.7, \"", "1.1.1.1;2.2.2.2",
                                            "198.51.100.7, 010.001.002.003", "0.0.0.0", "[::]:80, 10.0.0.1"};
    for (const QByteArray& front : forwarded ? std::span<const QByteArray>(forwardedFronts)
                                             : std::span<const QByteArray>(listFronts)) {
        Headers prefixed = headers;
        prefixed.prepend({header, front});
        if (ForwardedAddress::ClientOf(peer, prefixed, trusted, header) != client)
            __builtin_trap();
    }
    if (client == peerText)
        return 0;

    // A client named by the headers: a real address in the counted form, no trusted proxy, and one
    // a client can connect from.
    const QHostAddress address(client);
    if (address.isNull() || ForwardedAddress::Text(address) != client)
        __builtin_trap();
    for (const QHostAddress& proxy : trusted)
        if (address.isEqual(proxy, QHostAddress::ConvertV4MappedToIPv4))
            __builtin_trap();
    for (const QHostAddress& none : {QHostAddress(QHostAddress::AnyIPv4), QHostAddress(QHostAddress::AnyIPv6),
                                     QHostAddress(QHostAddress::Broadcast)})
        if (address.isEqual(none, QHostAddress::ConvertV4MappedToIPv4))
            __builtin_trap();
    return 0;
}
