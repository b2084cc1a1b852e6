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

// Four groups of one to three digits, each at most 255.
bool IsIpv4(const QByteArray& text)
{
    int groups = 0;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != '.')
            continue;
        const QByteArray group = text.mid(start, i - start);
        if (!IsDigits(group, 1, 3) || group.toInt() > 255)
            return false;
        ++groups;
        start = i + 1;
    }
    return groups == 4;
}

// Hexadecimal digits, colons and (for an embedded IPv4 tail) dots; no zone.
bool LooksIpv6(const QByteArray& text)
{
    if (text.size() < 2 || text.size() > 45 || !text.contains(':'))
        return false;
    for (char c : text) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex && c != ':' && c != '.')
            return false;
    }
    return true;
}

// One node of a forwarding list: an IPv4 address with or without a port, a bare IPv6 address, or
// one in brackets with or without a port. Anything else ("unknown", an obfuscated name) is none.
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
    if (!address.setAddress(QString::fromLatin1(host)))
        return std::nullopt;
    return address;
}

bool IsTChar(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// The "for" value of every element of a Forwarded list, in order (an element without one gives an
// empty value, which is no address); none when the list does not parse.
std::optional<QList<QByteArray>> ForwardedFor(const QByteArray& text)
{
    QList<QByteArray> nodes;
    QByteArray current;
    bool any = false; // the element has a "for"
    qsizetype i = 0;
    const qsizetype n = text.size();
    const auto skipBlanks = [&] {
        while (i < n && (text[i] == ' ' || text[i] == '\t'))
            ++i;
    };
    for (;;) {
        skipBlanks();
        // A pair, or nothing when the element or the pair is empty.
        if (i < n && text[i] != ',' && text[i] != ';') {
            const qsizetype nameStart = i;
            while (i < n && IsTChar(text[i]))
                ++i;
            if (i == nameStart || i >= n || text[i] != '=')
                return std::nullopt;
            const QByteArray name = text.mid(nameStart, i - nameStart).toLower();
            ++i;
            QByteArray value;
            if (i < n && text[i] == '"') {
                ++i;
                bool closed = false;
                while (i < n) {
                    const char c = text[i++];
                    if (c == '"') {
                        closed = true;
                        break;
                    }
                    if (c == '\\') {
                        if (i >= n)
                            return std::nullopt;
                        value += text[i++];
                    } else {
                        value += c;
                    }
                }
                if (!closed)
                    return std::nullopt;
            } else {
                const qsizetype valueStart = i;
                while (i < n && IsTChar(text[i]))
                    ++i;
                if (i == valueStart)
                    return std::nullopt;
                value = text.mid(valueStart, i - valueStart);
            }
            if (name == "for") {
                if (any)
                    return std::nullopt; // one "for" per element
                any = true;
                current = value;
            }
            skipBlanks();
        }
        if (i >= n || text[i] == ',') {
            nodes.append(any ? current : QByteArray());
            current.clear();
            any = false;
            if (i >= n)
                return nodes;
            ++i;
        } else if (text[i] == ';') {
            ++i;
        } else {
            return std::nullopt;
        }
    }
}

// The elements of an X-Forwarded-For list (or of another header of that form), in order.
QList<QByteArray> ForwardedForList(const QByteArray& text)
{
    QList<QByteArray> nodes;
    for (const QByteArray& node : text.split(','))
        nodes.append(node.trimmed());
    return nodes;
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
    QList<QByteArray> nodes;
    if (header.compare("Forwarded", Qt::CaseInsensitive) == 0) {
        const std::optional<QList<QByteArray>> parsed = ForwardedFor(list);
        if (!parsed)
            return peerText;
        nodes = *parsed;
    } else {
        nodes = ForwardedForList(list);
    }
    for (auto it = nodes.crbegin(); it != nodes.crend(); ++it) {
        const std::optional<QHostAddress> address = ParseNode(*it);
        if (!address)
            return peerText;
        if (!Trusted(*address, trustedProxies))
            return Text(*address);
    }
    return peerText;
}

} // namespace Quillmere::Tasks::SyncServer
