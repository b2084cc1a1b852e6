/*
 * Meters one HTTP request at a time by its bytes. Feed gathers the head until the blank line,
 * ReadHead then takes the route and the announced length from it, and from there on bytes are only
 * counted. Feed and Count both end in Check, which compares the totals with the limits. Reset has
 * to come between two requests on one connection, or the second head would be counted as body of
 * the first.
 */
#include "Quillmere.Tasks.SyncServer/HttpRequestGate.h"

#include <algorithm>

namespace Quillmere::Tasks::SyncServer {

namespace {

constexpr qsizetype MaxLoggedMethod = 64;
constexpr qsizetype MaxLoggedPath = 256;

// A Content-Length value: decimal digits only (blanks around them allowed), at most 18 of them.
std::optional<std::int64_t> LengthValue(QByteArrayView raw)
{
    const QByteArrayView text = raw.trimmed();
    // Eighteen digits stay below the 64-bit maximum of about 9.2e18, so the loop below cannot
    // overflow.
    if (text.isEmpty() || text.size() > 18)
        return std::nullopt;
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace

HttpRequestGate::Verdict HttpRequestGate::Feed(QByteArrayView bytes)
{
    if (m_headComplete)
        return Count(bytes.size());
    m_read += bytes.size();
    // Only the part that can still belong to the head is kept; the end marker may straddle chunks.
    const qsizetype room = qsizetype(std::max<std::int64_t>(0, m_limits.HeadBytes + 4 - m_head.size()));
    // Steps back three bytes, the most of the marker an earlier chunk can have left: after
    // "\r\n\r" the next chunk need only bring "\n".
    const qsizetype searchFrom = std::max<qsizetype>(0, m_head.size() - 3);
    m_head.append(bytes.first(std::min(room, bytes.size())));
    const qsizetype end = m_head.indexOf("\r\n\r\n", searchFrom);
    if (end >= 0 && end + 4 <= m_limits.HeadBytes) {
        // Bytes after the marker are body. They are already in m_read, so BodyRead is right even
        // when head and body share a chunk.
        m_headLength = end + 4;
        m_head.truncate(m_headLength);
        ReadHead();
        m_head = QByteArray(); // freed: a connection keeps no head once it is read
    } else if (end < 0 && m_method.isEmpty()) {
        // The request line alone, for the log of a head that never completes.
        if (const qsizetype line = m_head.indexOf("\r\n"); line >= 0) {
            const QList<QByteArray> parts = m_head.left(line).split(' ');
            m_method = parts.value(0).left(MaxLoggedMethod);
            m_path = parts.value(1).left(parts.value(1).indexOf('?')).left(MaxLoggedPath);
        }
    }
    return Check();
}

HttpRequestGate::Verdict HttpRequestGate::Count(std::int64_t bytes)
{
    m_read += std::max<std::int64_t>(0, bytes);
    return Check();
}

std::int64_t HttpRequestGate::HeadWanted() const
{
    // At least 1 while the head is incomplete, since 0 means that it is complete.
    return m_headComplete ? 0 : std::max<std::int64_t>(1, m_limits.HeadBytes + 4 - m_head.size());
}

void HttpRequestGate::Reset()
{
    m_head = QByteArray();
    m_headComplete = false;
    m_headLength = 0;
    m_read = 0;
    m_contentLength = 0;
    m_chunked = false;
    m_push = false;
    m_method.clear();
    m_path.clear();
}

void HttpRequestGate::ReadHead()
{
    m_headComplete = true;
    // Splitting at '\n' leaves a '\r' on the lines, which the trimming below and in LengthValue
    // removes.
    const QList<QByteArray> lines = m_head.left(m_headLength - 4).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    const QByteArray target = requestLine.value(1);
    const qsizetype query = target.indexOf('?');
    m_method = requestLine.value(0).left(MaxLoggedMethod);
    m_path = (query < 0 ? target : target.left(query)).left(MaxLoggedPath);
    // Compares the uncut path, as m_path is shortened for the log.
    m_push = m_method == "POST" && (query < 0 ? target : target.left(query)) == "/v1/sync/push";
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArrayView value = QByteArrayView(line).sliced(colon + 1);
        if (name == "content-length") {
            // A length that does not read is left to the parser; the budget still holds.
            if (const auto length = LengthValue(value))
                m_contentLength = std::max(m_contentLength, *length);
        } else if (name == "transfer-encoding") {
            m_chunked = true;
        }
    }
}

HttpRequestGate::Verdict HttpRequestGate::Check() const
{
    if (!m_headComplete)
        return m_read > m_limits.HeadBytes ? Verdict::TooLarge : Verdict::Reading;
    const std::int64_t body = m_push ? m_limits.PushBody : m_limits.SmallBody;
    // With the default limits a small request may reach 65536 + 65536 = 131072 bytes. A chunked
    // body may announce no length, so there only m_read bounds it.
    if (m_contentLength > body + m_limits.HeadBytes || m_read > body + m_limits.HeadBytes)
        return Verdict::TooLarge;
    return Verdict::Reading;
}

SyncServerRequest MakeServerRequest(QByteArray method, const QUrl& url,
                                    const QList<std::pair<QByteArray, QByteArray>>& headers, QByteArray body,
                                    QString peer)
{
    SyncServerRequest r;
    r.Method = std::move(method);
    // Fully encoded text is plain ASCII, so Latin-1 loses nothing, and an escaped "%2F" stays
    // distinct from a real slash.
    r.Path = url.path(QUrl::FullyEncoded).toLatin1();
    r.Query = url.query(QUrl::FullyEncoded).toLatin1();
    r.Headers = headers;
    r.Body = std::move(body);
    r.Peer = std::move(peer);
    return r;
}

} // namespace Quillmere::Tasks::SyncServer
