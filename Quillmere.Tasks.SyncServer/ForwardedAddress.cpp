#include "Quillmere.Tasks.SyncServer/ForwardedAddress.h"

#include <optional>
#include <string_view>

namespace Quillmere::Tasks::SyncServer {

namespace {

bool IsDigits(const QByteArray& text, qsizetype min, qsizetype max)
{
    if (text.size() < min || text.size() > max)
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// Four groups of one to three digits, each at most 255 and without a leading zero: "010" is octal
// to some readers and decimal to others, so a group written so names no address for certain.
bool IsIpv4(const QByteArray& text)
{
    int groups = 0;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != '.')
            continue;
        const QByteArray group = text.mid(start, i - start);
        if (!IsDigits(group, 1, 3) || (group.size() > 1 && group[0] == '0') || group.toInt() > 255)
            return false;
        ++groups;
        start = i + 1;
    }
    return groups == 4;
}

// Hexadecimal digits and colons, with an IPv4 tail after the last colon held to IsIpv4; no zone.
bool LooksIpv6(const QByteArray& text)
{
    if (text.size() < 2 || text.size() > 45 || !text.contains(':'))
        return false;
    for (char c : text) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex && c != ':' && c != '.')
            return false;
    }
    return !text.contains('.') || IsIpv4(text.mid(text.lastIndexOf(':') + 1));
}

// Whether a client can connect from the address: not the unspecified address (0.0.0.0, ::) nor the
// IPv4 broadcast address, in either family (an IPv4 address mapped into IPv6 is read as IPv4).
bool IsClientAddress(const QHostAddress& address)
{
    bool isIpv4 = false;
    const quint32 ipv4 = address.toIPv4Address(&isIpv4);
    if (isIpv4)
        return ipv4 != 0 && ipv4 != 0xFFFFFFFFu;
    const Q_IPV6ADDR ipv6 = address.toIPv6Address();
    for (const quint8 byte : ipv6.c)
        if (byte != 0)
            return true;
    return false;
}

// One node of a forwarding list: an IPv4 address with or without a port, a bare IPv6 address, or
// one in brackets with or without a port. Anything else ("unknown", an obfuscated name) is none, as
// is an address no client connects from.
std::optional<QHostAddress> ParseNode(QByteArray node)
{
    node = node.trimmed();
    QByteArray host = node;
    if (node.startsWith('[')) {
        const qsizetype close = node.indexOf(']');
        if (close < 0)
            return std::nullopt;
        const QByteArray rest = node.mid(close + 1);
        if (!rest.isEmpty() && !(rest.startsWith(':') && IsDigits(rest.mid(1), 1, 5)))
            return std::nullopt;
        host = node.mid(1, close - 1);
        if (!LooksIpv6(host))
            return std::nullopt;
    } else if (const qsizetype colon = node.indexOf(':'); colon >= 0 && node.count(':') == 1) {
        if (!IsDigits(node.mid(colon + 1), 1, 5))
            return std::nullopt;
        host = node.left(colon);
        if (!IsIpv4(host))
            return std::nullopt;
    } else if (!IsIpv4(host) && !LooksIpv6(host)) {
        return std::nullopt;
    }
    QHostAddress address;
    if (!address.setAddress(QString::fromLatin1(host)) || !IsClientAddress(address))
        return std::nullopt;
    return address;
}

bool IsTChar(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// Where the last element of text[0, end) of a Forwarded list begins: after the comma before it, or
// at 0. Read back from end, so that nothing left of that comma is looked at; a quoted string is
// passed over whole (a quote after an odd run of backslashes is an escaped one). None when a quoted
// string has no opening quote: the element does not parse.
std::optional<qsizetype> ForwardedElementStart(const QByteArray& text, qsizetype end)
{
    qsizetype i = end;
    while (i > 0) {
        const char c = text[--i];
        if (c == ',')
            return i + 1;
        if (c != '"')
            continue;
        for (;;) {
            if (i == 0)
                return std::nullopt;
            if (text[--i] != '"')
                continue;
            qsizetype backslashes = 0;
            while (backslashes < i && text[i - 1 - backslashes] == '\\')
                ++backslashes;
            if (backslashes % 2 == 0)
                break;
        }
    }
    return 0;
}

// Where the last element of text[0, end) of an X-Forwarded-For list (or of another header of that
// form) begins.
qsizetype ListElementStart(const QByteArray& text, qsizetype end)
{
    for (qsizetype i = end; i > 0; --i)
        if (text[i - 1] == ',')
            return i;
    return 0;
}

// The "for" value of one element of a Forwarded list, its pairs separated by ';' (empty when the
// element has none, which is no address); none when the element does not parse.
std::optional<QByteArray> ForwardedFor(const QByteArray& element)
{
    QByteArray found;
    bool any = false; // the element has a "for"
    qsizetype i = 0;
    const qsizetype n = element.size();
    const auto skipBlanks = [&] {
        while (i < n && (element[i] == ' ' || element[i] == '\t'))
            ++i;
    };
    for (;;) {
        skipBlanks();
        // A pair, or nothing when the element or the pair is empty.
        if (i < n && element[i] != ';') {
            const qsizetype nameStart = i;
            while (i < n && IsTChar(element[i]))
                ++i;
            if (i == nameStart || i >= n || element[i] != '=')
                return std::nullopt;
            const QByteArray name = element.mid(nameStart, i - nameStart).toLower();
            ++i;
            QByteArray value;
            if (i < n && element[i] == '"') {
                ++i;
                bool closed = false;
                while (i < n) {
                    const char c = element[i++];
                    if (c == '"') {
                        closed = true;
                        break;
                    }
                    if (c == '\\') {
                        if (i >= n)
                            return std::nullopt;
                        value += element[i++];
                    } else {
                        value += c;
                    }
                }
                if (!closed)
                    return std::nullopt;
            } else {
                const qsizetype valueStart = i;
                while (i < n && IsTChar(element[i]))
                    ++i;
                if (i == valueStart)
                    return std::nullopt;
                value = element.mid(valueStart, i - valueStart);
            }
            if (name == "for") {
                if (any)
                    return std::nullopt; // one "for" per element
                any = true;
                found = value;
            }
            skipBlanks();
        }
        if (i >= n)
            return found;
        if (element[i] != ';')
            return std::nullopt;
        ++i;
    }
}

bool Trusted(const QHostAddress& address, const QList<QHostAddress>& trustedProxies)
{
    for (const QHostAddress& proxy : trustedProxies)
        if (address.isEqual(proxy, QHostAddress::ConvertV4MappedToIPv4))
            return true;
    return false;
}

} // namespace

QString ForwardedAddress::Text(const QHostAddress& address)
{
    bool mapped = false;
    const quint32 v4 = address.toIPv4Address(&mapped);
    if (mapped && address.protocol() == QAbstractSocket::IPv6Protocol)
        return QHostAddress(v4).toString();
    return address.toString();
}

bool ForwardedAddress::IsHeaderName(const QByteArray& name)
{
    if (name.isEmpty())
        return false;
    for (char c : name)
        if (!IsTChar(c))
            return false;
    return true;
}

QString ForwardedAddress::ClientOf(const QHostAddress& peer, const QList<std::pair<QByteArray, QByteArray>>& headers,
                                   const QList<QHostAddress>& trustedProxies, const QByteArray& header)
{
    const QString peerText = Text(peer);
    if (!Trusted(peer, trustedProxies))
        return peerText;
    QByteArray list;
    bool present = false;
    for (const auto& [name, value] : headers) {
        if (name.compare(header, Qt::CaseInsensitive) == 0) {
            list += (present ? "," : "") + value;
            present = true;
        }
    }
    if (!present)
        return peerText;
    // The list is read element by element from its right end; an element is parsed only when the walk
    // reaches it, so what the client wrote left of its own address is never looked at.
    const bool forwarded = header.compare("Forwarded", Qt::CaseInsensitive) == 0;
    qsizetype end = list.size();
    for (;;) {
        qsizetype start = 0;
        std::optional<QHostAddress> address;
        if (forwarded) {
            const std::optional<qsizetype> elementStart = ForwardedElementStart(list, end);
            if (!elementStart)
                return peerText;
            start = *elementStart;
            const std::optional<QByteArray> node = ForwardedFor(list.mid(start, end - start));
            if (!node)
                return peerText;
            address = ParseNode(*node);
        } else {
            start = ListElementStart(list, end);
            address = ParseNode(list.mid(start, end - start));
        }
        if (!address)
            return peerText;
        if (!Trusted(*address, trustedProxies))
            return Text(*address);
        if (start == 0)
            return peerText;
        end = start - 1;
    }
}

} // namespace Quillmere::Tasks::SyncServer
