#include "Quillmere.Tasks.SyncServer/SyncHttpServer.h"

#include "Quillmere.Tasks.SyncServer/ForwardedAddress.h"
#include "Quillmere.Tasks.SyncServer/HttpRequestGate.h"

#include "Quillmere.Tasks.Sync.Core/SyncJsonContext.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/HttpDate.h"

#include <QAbstractHttpServer>
#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>

using namespace Quillmere::Foundation;

namespace Quillmere::Tasks::SyncServer {

namespace {

// Logs a refusal made below the HTTP parser: method, path, status and the bytes read of the request.
using RefusalLog = std::function<void(const QByteArray& method, const QByteArray& path, int status, qint64 bytes)>;
// Notes a connection (or a forwarded request) refused over a connection cap, by client address.
using CapRefusalLog = std::function<void(const QString& address)>;
// The server's time now in Unix milliseconds, which every answer states.
using ServerTimeNow = std::function<std::int64_t()>;

// The headers stating the server's time, of one reading: Date (in whole seconds) and the server's own.
struct TimeHeaderPair {
    std::pair<QByteArray, QByteArray> Date;
    std::pair<QByteArray, QByteArray> ServerTime;
};
TimeHeaderPair TimeHeaders(std::int64_t ms)
{
    return {{"Date", HttpDate::Format(Instant::FromUnixMilliseconds(ms))},
            {Sync::Core::ServerTimeHeader, QByteArray::number(ms)}};
}

bool IsTrusted(const QHostAddress& peer, const QList<QHostAddress>& trustedProxies)
{
    for (const QHostAddress& proxy : trustedProxies)
        if (peer.isEqual(proxy, QHostAddress::ConvertV4MappedToIPv4))
            return true;
    return false;
}

QByteArray StatusText(int status)
{
    switch (status) {
    case 408:
        return "408 Request Timeout";
    case 413:
        return "413 Payload Too Large";
    default:
        return "503 Service Unavailable";
    }
}

// Writes a refusal straight to the socket and closes it once written.
void WriteRefusal(QTcpSocket& socket, int status, const QString& code, const QString& message, int retryAfter,
                  std::int64_t serverTimeMs)
{
    Sync::Core::SyncError error;
    error.Error = code;
    error.Message = message;
    const QByteArray body = Sync::Core::SyncJsonContext::SerializeUtf8(error);
    const auto [date, serverTime] = TimeHeaders(serverTimeMs);
    QByteArray head = "HTTP/1.1 " + StatusText(status) + "\r\n" + date.first + ": " + date.second + "\r\n" +
                      serverTime.first + ": " + serverTime.second +
                      "\r\nContent-Type: application/json\r\nConnection: close\r\n";
    if (retryAfter > 0)
        head += "Retry-After: " + QByteArray::number(retryAfter) + "\r\n";
    socket.write(head + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    socket.disconnectFromHost();
}

struct SocketLimits {
    HttpRequestGate::Limits Budget;
    std::chrono::seconds Idle{120};
    std::chrono::milliseconds HeadTimeout{10'000};
    std::int64_t MinBodyRate = 4096;
    std::chrono::milliseconds BodyGrace{10'000};
    ServerTimeNow ServerTime;
};

// A connection with a byte budget per request, a deadline for each request head, a minimum body
// rate and an idle time-out. Its own readyRead handler is connected before the HTTP server's, so it
// sees every chunk first.
class BudgetSocket final : public QTcpSocket {
public:
    BudgetSocket(const SocketLimits& limits, RefusalLog log, QObject* parent)
        : QTcpSocket(parent), m_limits(limits), m_gate(limits.Budget), m_log(std::move(log))
    {
        m_idle.setSingleShot(true);
        m_idle.setInterval(limits.Idle);
        connect(&m_idle, &QTimer::timeout, this, [this] { abort(); });
        // The head deadline runs from the connection's start for its first request, and from the
        // first byte for each later one.
        m_head.setSingleShot(true);
        m_head.setInterval(limits.HeadTimeout);
        connect(&m_head, &QTimer::timeout, this, [this] {
            Refuse(408, QStringLiteral("request_timeout"), QStringLiteral("The request head came too slowly."));
        });
        m_rate.setInterval(std::chrono::seconds(1));
        connect(&m_rate, &QTimer::timeout, this, [this] { CheckBodyRate(); });
        connect(this, &QTcpSocket::readyRead, this, [this] { OnReadyRead(); });
        // The server answers only after the whole request has arrived, so a write starts the next one.
        connect(this, &QTcpSocket::bytesWritten, this, [this] {
            if (m_refused)
                return;
            m_gate.Reset();
            m_rate.stop();
            m_idle.start();
        });
        m_onDisconnected = connect(this, &QTcpSocket::disconnected, this, [this] {
            m_idle.stop();
            m_head.stop();
            m_rate.stop();
        });
        m_idle.start();
        m_head.start();
    }

    // The base class closes the connection as it goes, after this class's timers are gone.
    ~BudgetSocket() override { disconnect(m_onDisconnected); }

    // The bytes of the current request read so far (head and body).
    qint64 BytesRead() const { return m_gate.BytesRead(); }

    // Answers 503 at once (the connection is over a cap) and closes; the caller logs it.
    void RefuseAtOnce(int retryAfter)
    {
        m_log = nullptr;
        Refuse(503, QStringLiteral("unavailable"), QStringLiteral("Too many connections; try again shortly."),
               retryAfter);
    }

private:
    void OnReadyRead()
    {
        m_idle.start();
        if (m_refused) {
            (void)readAll(); // discarded: the connection is closing
            return;
        }
        const qint64 available = bytesAvailable();
        if (available <= 0)
            return;
        if (!m_gate.Started() && !m_head.isActive())
            m_head.start();
        HttpRequestGate::Verdict verdict;
        if (!m_gate.HeadComplete()) {
            const QByteArray seen = peek(std::min<qint64>(available, m_gate.HeadWanted()));
            verdict = m_gate.Feed(seen);
            if (verdict == HttpRequestGate::Verdict::Reading && available > seen.size())
                verdict = m_gate.Count(available - seen.size());
        } else {
            verdict = m_gate.Count(available);
        }
        if (verdict == HttpRequestGate::Verdict::TooLarge) {
            (void)readAll();
            Refuse(413, QStringLiteral("payload_too_large"), QStringLiteral("The request body is too large."));
            return;
        }
        if (m_gate.HeadComplete()) {
            if (m_head.isActive()) {
                m_head.stop();
                m_bodyStart.start();
                if (m_gate.ExpectsBody() && !m_gate.BodyComplete())
                    m_rate.start();
            }
            if (m_gate.BodyComplete())
                m_rate.stop();
        }
    }

    // Once the grace time has passed, the body must have come at the minimum rate since.
    void CheckBodyRate()
    {
        if (m_refused || !m_gate.HeadComplete() || m_gate.BodyComplete()) {
            m_rate.stop();
            return;
        }
        const qint64 overGraceMs = m_bodyStart.elapsed() - m_limits.BodyGrace.count();
        if (overGraceMs <= 0)
            return;
        if (m_gate.BodyRead() * 1000 < m_limits.MinBodyRate * overGraceMs)
            Refuse(408, QStringLiteral("request_timeout"), QStringLiteral("The request body came too slowly."));
    }

    void Refuse(int status, const QString& code, const QString& message, int retryAfter = 0)
    {
        if (m_refused)
            return;
        m_refused = true;
        m_head.stop();
        m_rate.stop();
        if (m_log)
            m_log(m_gate.Method(), m_gate.Path(), status, m_gate.BytesRead());
        if (state() == QAbstractSocket::ConnectedState)
            WriteRefusal(*this, status, code, message, retryAfter,
                         m_limits.ServerTime ? m_limits.ServerTime()
                                             : TimeProvider::System().UtcNow().ToUnixMilliseconds());
        else
            abort();
    }

    SocketLimits m_limits;
    HttpRequestGate m_gate;
    RefusalLog m_log;
    bool m_refused = false;
    QTimer m_idle;
    QTimer m_head;
    QTimer m_rate;
    QElapsedTimer m_bodyStart;
    QMetaObject::Connection m_onDisconnected;
};

// Open connections per address and in all; shared with the sockets' release handlers, which may
// run after the server object is gone.
struct ConnectionCounts {
    int Open = 0;
    QHash<QString, int> PerAddress;
};

class BudgetTcpServer final : public QTcpServer {
public:
    BudgetTcpServer(const SyncServerOptions& options, RefusalLog log, CapRefusalLog capLog, ServerTimeNow serverTime)
        : m_maxPerAddress(std::max(1, options.MaxConnectionsPerAddress)),
          m_max(std::max(1, options.EffectiveMaxConnections())),
          m_retryAfter(int(std::max<std::int64_t>(1, options.RetryAfter.count()))), m_log(std::move(log)),
          m_capLog(std::move(capLog)), m_trusted(options.TrustedProxies), m_counts(std::make_shared<ConnectionCounts>())
    {
        m_limits.Budget.SmallBody = options.MaxSmallBodyBytes;
        m_limits.Budget.PushBody = options.MaxPushBodyBytes;
        m_limits.Idle = options.IdleConnectionTimeout;
        m_limits.HeadTimeout = options.RequestHeadTimeout;
        m_limits.MinBodyRate = options.MinBodyBytesPerSecond;
        m_limits.BodyGrace = options.BodyRateGrace;
        m_limits.ServerTime = std::move(serverTime);
        // After a flood the freed buffers go back to the system once the connections are gone.
        m_trim.setSingleShot(true);
        m_trim.setInterval(std::chrono::seconds(1));
        connect(&m_trim, &QTimer::timeout, this, [] {
#if defined(__GLIBC__)
            malloc_trim(0);
#endif
        });
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto* socket = new BudgetSocket(m_limits, m_log, this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
        const QString address = ForwardedAddress::Text(socket->peerAddress());
        // A trusted proxy carries many clients: the cap of each client's address is applied to the
        // requests it forwards, once their heads tell the address.
        const bool proxy = IsTrusted(socket->peerAddress(), m_trusted);
        if (m_counts->Open >= m_max || (!proxy && m_counts->PerAddress.value(address) >= m_maxPerAddress)) {
            socket->RefuseAtOnce(m_retryAfter);
            if (m_capLog)
                m_capLog(address);
            return;
        }
        m_counts->Open += 1;
        m_counts->PerAddress[address] += 1;
        m_peak = std::max(m_peak, m_counts->Open);
        connect(socket, &QObject::destroyed, this,
                [counts = m_counts, address, trim = QPointer<QTimer>(&m_trim), peak = &m_peak] {
                    counts->Open -= 1;
                    if (--counts->PerAddress[address] <= 0)
                        counts->PerAddress.remove(address);
                    // Many connections came and went: hand the memory back once they are few again.
                    if (trim && *peak >= 64 && counts->Open <= *peak / 8) {
                        *peak = counts->Open;
                        trim->start();
                    }
                });
        addPendingConnection(socket);
    }

private:
    SocketLimits m_limits;
    int m_maxPerAddress;
    int m_max;
    int m_retryAfter;
    RefusalLog m_log;
    CapRefusalLog m_capLog;
    QList<QHostAddress> m_trusted;
    std::shared_ptr<ConnectionCounts> m_counts;
    int m_peak = 0;
    QTimer m_trim;
};

// Sends a body in parts with chunked transfer coding, asking for the next part whenever the
// connection has little left to send, so that a large answer never sits whole in memory. Lives on
// the connection; holds the responder until the last part is written.
class BodyPump final : public QObject {
public:
    BodyPump(QTcpSocket* socket, std::shared_ptr<QHttpServerResponder> responder, std::function<QByteArray()> next)
        : QObject(socket), m_socket(socket), m_responder(std::move(responder)), m_next(std::move(next))
    {
        connect(socket, &QIODevice::bytesWritten, this, [this] { Fill(); });
        connect(socket, &QAbstractSocket::disconnected, this, [this] { Finish(); });
        Fill();
    }

private:
    static constexpr qint64 LowWater = 256 * 1024;

    void Fill()
    {
        while (m_responder && m_socket->bytesToWrite() < LowWater) {
            QByteArray part;
            try {
                part = m_next();
            } catch (const std::exception&) {
                // The status line is out already: only dropping the connection tells the client.
                m_socket->abort();
                Finish();
                return;
            }
            if (part.isEmpty()) {
                m_responder->writeBody("0\r\n\r\n");
                Finish();
                return;
            }
            m_responder->writeBody(QByteArray::number(part.size(), 16) + "\r\n" + part + "\r\n");
        }
    }
    void Finish()
    {
        m_responder.reset();
        m_next = nullptr;
        deleteLater();
    }

    QTcpSocket* m_socket;
    std::shared_ptr<QHttpServerResponder> m_responder;
    std::function<QByteArray()> m_next;
};

QByteArray MethodText(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Put:
        return "PUT";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    case QHttpServerRequest::Method::Post:
        return "POST";
    case QHttpServerRequest::Method::Head:
        return "HEAD";
    case QHttpServerRequest::Method::Options:
        return "OPTIONS";
    case QHttpServerRequest::Method::Patch:
        return "PATCH";
    case QHttpServerRequest::Method::Connect:
        return "CONNECT";
    case QHttpServerRequest::Method::Trace:
        return "TRACE";
    default:
        return "UNKNOWN";
    }
}

} // namespace

class HttpEndpoint final : public QAbstractHttpServer {
public:
    HttpEndpoint(std::shared_ptr<SyncServerCore> core, std::shared_ptr<ILogger> logger)
        : m_core(std::move(core)), m_logger(std::move(logger)), m_trusted(m_core->Options().TrustedProxies),
          m_realIpHeader(m_core->Options().RealIpHeader),
          m_maxPerAddress(std::max(1, m_core->Options().MaxConnectionsPerAddress)),
          m_retryAfter(int(std::max<std::int64_t>(1, m_core->Options().RetryAfter.count()))),
          m_capInterval(std::max(std::chrono::milliseconds(1), m_core->Options().RefusalLogInterval))
    {
        // Counts held back by the once-an-interval rule are written when their interval is over.
        m_capFlush.setInterval(
            std::clamp(m_capInterval / 8, std::chrono::milliseconds(10), std::chrono::milliseconds(5000)));
        connect(&m_capFlush, &QTimer::timeout, this, [this] { FlushCapRefusals(false); });
    }

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override
    {
        QElapsedTimer elapsed;
        elapsed.start();
        QList<std::pair<QByteArray, QByteArray>> headers;
        for (const auto& [name, value] : request.headers())
            headers.append({name, value});
        const bool proxy = IsTrusted(request.remoteAddress(), m_trusted);
        const QString client = ForwardedAddress::ClientOf(request.remoteAddress(), headers, m_trusted, m_realIpHeader);
        SyncServerRequest r =
            MakeServerRequest(MethodText(request.method()), request.url(), headers, request.body(), client);
        const QString method = QString::fromLatin1(r.Method);
        const QString path = QString::fromLatin1(r.Path);
        // Through a trusted proxy, the cap per address counts the client's requests under way.
        if (proxy) {
            if (m_forwarded.value(client) >= m_maxPerAddress) {
                LogCapRefusal(client);
                QHttpServerResponder responder = makeResponder(request, socket);
                Sync::Core::SyncError error;
                error.Error = QStringLiteral("unavailable");
                error.Message = QStringLiteral("Too many connections; try again shortly.");
                const auto [date, serverTime] = TimeHeaders(m_core->Clock().NowMs());
                responder.write(Sync::Core::SyncJsonContext::SerializeUtf8(error),
                                {date,
                                 serverTime,
                                 {"Content-Type", "application/json"},
                                 {"Retry-After", QByteArray::number(m_retryAfter)}},
                                QHttpServerResponder::StatusCode::ServiceUnavailable);
                return true;
            }
            m_forwarded[client] += 1;
        }
        // A client that goes away while its request is held (a long poll) ends the hold at once.
        auto abandoned = std::make_shared<std::stop_source>();
        r.Abandoned = abandoned->get_token();
        auto gone = std::make_shared<QMetaObject::Connection>(
            connect(socket, &QAbstractSocket::disconnected, this, [abandoned] { abandoned->request_stop(); }));
        if (socket->state() != QAbstractSocket::ConnectedState)
            abandoned->request_stop();
        auto responder = std::make_shared<QHttpServerResponder>(makeResponder(request, socket));
        QPointer<QTcpSocket> alive(socket);
        const auto* budget = dynamic_cast<const BudgetSocket*>(socket);
        const qint64 bytes = budget ? budget->BytesRead() : r.Body.size();
        auto write = [this, responder, alive, elapsed, method, path, gone, bytes, proxy,
                      client](const SyncServerResponse& response) {
            QObject::disconnect(*gone);
            if (proxy && --m_forwarded[client] <= 0)
                m_forwarded.remove(client);
            Log(method, path, response, elapsed.elapsed(), bytes);
            if (!alive || alive->state() != QAbstractSocket::ConnectedState)
                return; // the client went away while its request was held
            responder->writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(response.Status));
            // The server's time, which a device checks its own clock against.
            const auto [date, serverTime] = TimeHeaders(m_core->Clock().NowMs());
            responder->writeHeaders({date, serverTime});
            if (response.NextPart) {
                responder->writeHeader("Content-Type", "application/json");
                responder->writeHeader("Transfer-Encoding", "chunked");
                new BodyPump(alive.data(), responder, response.NextPart);
                return;
            }
            if (!response.Body.isEmpty())
                responder->writeHeader("Content-Type", "application/json");
            if (response.RetryAfterSeconds > 0)
                responder->writeHeader("Retry-After", QByteArray::number(response.RetryAfterSeconds));
            if (response.Close)
                responder->writeHeader("Connection", "close");
            responder->writeHeader("Content-Length", QByteArray::number(response.Body.size()));
            responder->writeBody(response.Body);
            if (response.Close)
                alive->disconnectFromHost();
        };
        // The answer comes on a worker thread, possibly after this endpoint is gone (a stop while a
        // push is under way): a watcher owned by the endpoint brings it here and goes with it. Not
        // QFuture::then: with this Qt a continuation attached while the worker finishes the future
        // can run twice, the second time on a moved-from promise.
        auto* watcher = new QFutureWatcher<SyncServerResponse>(this);
        connect(watcher, &QFutureWatcherBase::finished, this, [watcher, write = std::move(write)] {
            watcher->deleteLater();
            if (watcher->future().resultCount() > 0)
                write(watcher->result());
        });
        watcher->setFuture(m_core->HandleAsync(std::move(r)));
        return true;
    }

    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override
    {
        // Every request is handled above; kept for completeness of the contract.
        const auto [date, serverTime] = TimeHeaders(m_core->Clock().NowMs());
        makeResponder(request, socket).write({date, serverTime}, QHttpServerResponder::StatusCode::NotFound);
    }

public:
    // A refusal of the listening socket's own (over a budget, a deadline or a cap): the request
    // never reached the parser, so the log says how many bytes of it were read instead of a time.
    void LogRefusal(const QByteArray& method, const QByteArray& path, int status, qint64 bytes)
    {
        if (m_logger->IsNull())
            return;
        LogEvent event;
        event.Level = LogLevel::Warning;
        event.EventId = 2;
        event.EventName = QStringLiteral("Refused");
        event.MessageTemplate = QStringLiteral("{Method} {Path} {Status} {Bytes} bytes read");
        event.Values = {method.isEmpty() ? QStringLiteral("-") : QString::fromLatin1(method),
                        path.isEmpty() ? QStringLiteral("-") : QString::fromLatin1(path), status, bytes};
        m_logger->Log(event);
    }

    // A connection (or a forwarded request) refused over a connection cap: the first refusal of an
    // address is logged at once, later ones within the interval (a minute) are counted and written
    // in the address's next line, at most one per interval, so that a flood from one address writes
    // little.
    void LogCapRefusal(const QString& address)
    {
        if (m_logger->IsNull())
            return;
        const auto now = std::chrono::steady_clock::now();
        if (m_capRefusals.size() >= 10'000)
            FlushCapRefusals(true);
        CapRefusals& entry = m_capRefusals[address];
        entry.Pending += 1;
        if (entry.Logged && now - *entry.Logged < m_capInterval) {
            if (!m_capFlush.isActive())
                m_capFlush.start();
            return;
        }
        WriteCapRefusals(address, entry.Pending);
        entry.Pending = 0;
        entry.Logged = now;
    }

private:
    struct CapRefusals {
        std::optional<std::chrono::steady_clock::time_point> Logged;
        qint64 Pending = 0;
    };

    void WriteCapRefusals(const QString& address, qint64 count)
    {
        LogEvent event;
        event.Level = LogLevel::Warning;
        event.EventId = 3;
        event.EventName = QStringLiteral("RefusedOverCap");
        event.MessageTemplate = QStringLiteral(
            "- - 503 0 bytes read: {Count} connection(s) from {Address} refused over the connection caps");
        event.Values = {count, address};
        m_logger->Log(event);
    }

    // Writes the counts whose interval is over and forgets the addresses with nothing to write; with
    // sweep, also writes what is pending now (the table is full).
    void FlushCapRefusals(bool sweep)
    {
        const auto now = std::chrono::steady_clock::now();
        bool pending = false;
        for (auto it = m_capRefusals.begin(); it != m_capRefusals.end();) {
            CapRefusals& entry = it->second;
            const bool over = !entry.Logged || now - *entry.Logged >= m_capInterval;
            if (entry.Pending > 0 && (over || sweep)) {
                WriteCapRefusals(it->first, entry.Pending);
                entry.Pending = 0;
                entry.Logged = now;
            }
            if (entry.Pending == 0 && (over || sweep)) {
                it = m_capRefusals.erase(it);
                continue;
            }
            pending = pending || entry.Pending > 0;
            ++it;
        }
        if (!pending)
            m_capFlush.stop();
    }

    // A refusal (4xx, 5xx) also says how many bytes of the request were read. A stopping server's
    // 503 (every held long poll it releases, every request that comes in meanwhile) is expected and
    // logged as information; other server failures as errors.
    void Log(const QString& method, const QString& path, const SyncServerResponse& response, qint64 ms, qint64 bytes)
    {
        if (m_logger->IsNull())
            return;
        const int status = response.Status;
        LogEvent event;
        event.Level = status >= 500 && !(status == 503 && response.ErrorCode == u"unavailable") ? LogLevel::Error
                                                                                                : LogLevel::Information;
        event.EventId = 1;
        event.EventName = QStringLiteral("Request");
        if (status >= 400) {
            event.MessageTemplate = QStringLiteral("{Method} {Path} {Status} {Milliseconds} ms {Bytes} bytes read");
            event.Values = {method, path, status, ms, bytes};
        } else {
            event.MessageTemplate = QStringLiteral("{Method} {Path} {Status} {Milliseconds} ms");
            event.Values = {method, path, status, ms};
        }
        m_logger->Log(event);
    }

    std::shared_ptr<SyncServerCore> m_core;
    std::shared_ptr<ILogger> m_logger;
    QList<QHostAddress> m_trusted;
    QByteArray m_realIpHeader;
    int m_maxPerAddress;
    int m_retryAfter;
    std::chrono::milliseconds m_capInterval;
    // Requests under way per client address, of those forwarded by trusted proxies.
    QHash<QString, int> m_forwarded;
    std::map<QString, CapRefusals> m_capRefusals;
    QTimer m_capFlush;
};

SyncHttpServer::SyncHttpServer(std::shared_ptr<SyncServerCore> core, std::shared_ptr<ILogger> logger, QObject* parent)
    : QObject(parent), m_core(std::move(core))
{
    if (!m_core)
        throw ArgumentNullException(QStringLiteral("core"));
    m_endpoint = std::make_unique<HttpEndpoint>(m_core, logger ? std::move(logger) : NullLogger::Instance());
}

SyncHttpServer::~SyncHttpServer()
{
    Stop();
}

quint16 SyncHttpServer::Listen(const QHostAddress& address, quint16 port)
{
    auto* server = new BudgetTcpServer(
        m_core->Options(),
        [endpoint = m_endpoint.get()](const QByteArray& method, const QByteArray& path, int status, qint64 bytes) {
            endpoint->LogRefusal(method, path, status, bytes);
        },
        [endpoint = m_endpoint.get()](const QString& address) { endpoint->LogCapRefusal(address); },
        [core = m_core] { return core->Clock().NowMs(); });
    if (!server->listen(address, port)) {
        delete server;
        return 0;
    }
    m_endpoint->bind(server);
    m_port = server->serverPort();
    return m_port;
}

quint16 SyncHttpServer::Port() const
{
    return m_port;
}

void SyncHttpServer::Stop()
{
    m_core->Stop();
    if (m_endpoint) {
        for (QTcpServer* server : m_endpoint->servers())
            server->close();
    }
}

void SyncHttpServer::Flush()
{
    if (!m_endpoint)
        return;
    for (QTcpServer* server : m_endpoint->servers()) {
        for (QTcpSocket* socket : server->findChildren<QTcpSocket*>()) {
            if (socket->state() == QAbstractSocket::UnconnectedState)
                continue;
            socket->flush();
            // The flush can find the peer gone; a socket with nothing left to send has nothing to wait for.
            if (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() > 0)
                socket->waitForBytesWritten(100);
        }
    }
}

SyncServerHost::SyncServerHost(std::shared_ptr<SyncServerCore> core, const QHostAddress& address, quint16 port,
                               std::shared_ptr<ILogger> logger)
    : m_core(std::move(core)), m_context(std::make_unique<QObject>())
{
    m_thread.setObjectName(QStringLiteral("SyncServer"));
    m_context->moveToThread(&m_thread);
    m_thread.start();
    QMetaObject::invokeMethod(
        m_context.get(),
        [&] {
            m_server = new SyncHttpServer(m_core, std::move(logger));
            m_port = m_server->Listen(address, port);
        },
        Qt::BlockingQueuedConnection);
    if (m_port == 0) {
        Stop();
        throw InvalidOperationException(
            QStringLiteral("The sync server cannot listen on %1:%2.").arg(address.toString()).arg(port));
    }
}

SyncServerHost::~SyncServerHost()
{
    Stop();
}

void SyncServerHost::Stop()
{
    if (!m_thread.isRunning())
        return;
    QMetaObject::invokeMethod(
        m_context.get(), [this] { m_server->Stop(); }, Qt::BlockingQueuedConnection);
    // Queued after the answers of the released pulls, so those are written before the server goes.
    QMetaObject::invokeMethod(
        m_context.get(),
        [this] {
            m_server->Flush();
            delete m_server;
            m_server = nullptr;
        },
        Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

} // namespace Quillmere::Tasks::SyncServer
