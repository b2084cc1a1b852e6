#pragma once

#include "Quillmere.Tasks.SyncServer/SyncServerCore.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QUrl>

#include <cstdint>
#include <utility>

namespace Quillmere::Tasks::SyncServer {

// What the listening socket reads of each request before the HTTP parser gets it: it finds the end
// of the head, reads the request line and the announced body length, and counts the bytes against
// the request's budget. Pure bookkeeping over bytes, no socket, so any input can be fed to it.
//
// Budget: a head has at most HeadBytes; after it, the request may bring its body limit (the push
// limit for "POST /v1/sync/push", the small one otherwise) plus HeadBytes in all. A head that
// announces a longer body is refused as soon as it is complete.
class HttpRequestGate {
public:
    struct Limits {
        std::int64_t SmallBody = 64 * 1024;
        std::int64_t PushBody = 16 * 1024 * 1024;
        std::int64_t HeadBytes = 64 * 1024;
    };
    enum class Verdict {
        Reading,  // within the budget
        TooLarge, // over the budget (or an announced body over it): 413
    };

    explicit HttpRequestGate(Limits limits) : m_limits(limits) {}

    // The next bytes of the connection, in order. Before the head is complete they are looked at;
    // after it they are only counted.
    Verdict Feed(QByteArrayView bytes);
    // Bytes that arrived and are counted without being looked at (once the head is complete).
    Verdict Count(std::int64_t bytes);
    // How many of the next bytes Feed wants to see (0 once the head is complete).
    std::int64_t HeadWanted() const;

    // Whether any byte of the current request has arrived.
    bool Started() const { return m_read > 0; }
    bool HeadComplete() const { return m_headComplete; }
    // The head announced a body (a length above 0, or chunked transfer).
    bool ExpectsBody() const { return m_headComplete && (m_chunked || m_contentLength > 0); }
    // The announced length has arrived (never for a chunked body, whose end is not tracked here).
    bool BodyComplete() const { return m_headComplete && !m_chunked && BodyRead() >= m_contentLength; }
    std::int64_t BytesRead() const { return m_read; }
    std::int64_t BodyRead() const { return m_headComplete ? m_read - m_headLength : 0; }

    // From the request line, for the log: the method and the path without its query, each cut to
    // 64 and 256 bytes; empty until the line has arrived.
    const QByteArray& Method() const { return m_method; }
    const QByteArray& Path() const { return m_path; }

    // The answer was written: the next byte starts a new request.
    void Reset();

private:
    void ReadHead();
    Verdict Check() const;

    Limits m_limits;
    QByteArray m_head; // the head so far, while it is incomplete
    bool m_headComplete = false;
    std::int64_t m_headLength = 0;
    std::int64_t m_read = 0;
    std::int64_t m_contentLength = 0;
    bool m_chunked = false;
    bool m_push = false;
    QByteArray m_method;
    QByteArray m_path;
};

// The request the core gets from what the HTTP parser read: the method's name, the path and query
// as sent (percent-encoded), the headers, the body and the peer's address.
SyncServerRequest MakeServerRequest(QByteArray method, const QUrl& url,
                                    const QList<std::pair<QByteArray, QByteArray>>& headers, QByteArray body,
                                    QString peer);

} // namespace Quillmere::Tasks::SyncServer
