#include "Quillmere.Tasks.SyncServer/SyncHttpServer.h"

#include "Quillmere.Tasks.Sync.Core/SyncJsonContext.h"

#include "Quillmere.Foundation/Errors.h"

#include <QAbstractHttpServer>
#include <QElapsedTimer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>
#include <mutex>
#include <stop_token>

using namespace Quillmere::Foundation;

namespace Quillmere::Tasks::SyncServer {

namespace {

constexpr std::int64_t HeaderAllowance = 64 * 1024;

// A connection with a byte budget per request and an idle time-out. Its own readyRead handler is
// connected before the HTTP server's, so it sees every chunk first.
class BudgetSocket final : public QTcpSocket {
public:
    BudgetSocket(std::int64_t smallBudget, std::int64_t pushBudget, std::chrono::seconds idle, QObject* parent)
        : QTcpSocket(parent), m_small(smallBudget), m_push(pushBudget)
    {
        m_idle.setSingleShot(true);
        m_idle.setInterval(idle);
        connect(&m_idle, &QTimer::timeout, this, [this] { abort(); });
        connect(this, &QTcpSocket::readyRead, this, [this] { OnReadyRead(); });
        // The server answers only after the whole request has arrived, so a write starts the next one.
        connect(this, &QTcpSocket::bytesWritten, this, [this] {
            m_seen = 0;
            m_idle.start();
        });
        m_idle.start();
    }

private:
    void OnReadyRead()
    {
        m_idle.start();
        if (m_refused) {
            (void)readAll(); // discarded: the connection is closing
            return;
        }
        if (m_seen == 0)
            m_budget = (peek(19).startsWith("POST /v1/sync/push") ? m_push : m_small) + HeaderAllowance;
        m_seen += bytesAvailable();
        if (m_seen <= m_budget)
            return;
        m_refused = true;
        (void)readAll();
        Sync::Core::SyncError error;
        error.Error = QStringLiteral("payload_too_large");
        error.Message = QStringLiteral("The request body is too large.");
        const QByteArray body = Sync::Core::SyncJsonContext::SerializeUtf8(error);
        write("HTTP/1.1 413 Payload Too Large\r\nContent-Type: application/json\r\nConnection: "
              "close\r\nContent-Length: " +
              QByteArray::number(body.size()) + "\r\n\r\n" + body);
        disconnectFromHost();
    }

    std::int64_t m_small;
    std::int64_t m_push;
    std::int64_t m_budget = 0;
    std::int64_t m_seen = 0;
    bool m_refused = false;
    QTimer m_idle;
};

class BudgetTcpServer final : public QTcpServer {
public:
    explicit BudgetTcpServer(const SyncServerOptions& options)
        : m_small(options.MaxSmallBodyBytes), m_push(options.MaxPushBodyBytes), m_idle(options.IdleConnectionTimeout)
    {
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto* socket = new BudgetSocket(m_small, m_push, m_idle, this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        addPendingConnection(socket);
    }

private:
    std::int64_t m_small;
    std::int64_t m_push;
    std::chrono::seconds m_idle;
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
        : m_core(std::move(core)), m_logger(std::move(logger)), m_outbox(std::make_shared<Outbox>())
    {
        m_outbox->Target = this;
    }
    ~HttpEndpoint() override
    {
        std::lock_guard lock(m_outbox->Mutex);
        m_outbox->Target = nullptr;
    }

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override
    {
        QElapsedTimer elapsed;
        elapsed.start();
        SyncServerRequest r;
        r.Method = MethodText(request.method());
        const QUrl url = request.url();
        r.Path = url.path(QUrl::FullyEncoded).toLatin1();
        r.Query = url.query(QUrl::FullyEncoded).toLatin1();
        for (const auto& [name, value] : request.headers())
            r.Headers.append({name, value});
        r.Body = request.body();
        r.Peer = request.remoteAddress().toString();
        const QString method = QString::fromLatin1(r.Method);
        const QString path = QString::fromLatin1(r.Path);
        // A client that goes away while its request is held (a long poll) ends the hold at once.
        auto abandoned = std::make_shared<std::stop_source>();
        r.Abandoned = abandoned->get_token();
        auto gone = std::make_shared<QMetaObject::Connection>(
            connect(socket, &QAbstractSocket::disconnected, this, [abandoned] { abandoned->request_stop(); }));
        if (socket->state() != QAbstractSocket::ConnectedState)
            abandoned->request_stop();
        auto responder = std::make_shared<QHttpServerResponder>(makeResponder(request, socket));
        QPointer<QTcpSocket> alive(socket);
        auto write = [this, responder, alive, elapsed, method, path, gone](const SyncServerResponse& response) {
            QObject::disconnect(*gone);
            Log(method, path, response.Status, elapsed.elapsed());
            if (!alive || alive->state() != QAbstractSocket::ConnectedState)
                return; // the client went away while its request was held
            const auto status = static_cast<QHttpServerResponder::StatusCode>(response.Status);
            if (response.Body.isEmpty())
                responder->write(status);
            else
                responder->write(response.Body, {{"Content-Type", "application/json"}}, status);
        };
        // The answer may come on any thread and after this endpoint is gone (a stop while a push is
        // under way): it is posted here only while the endpoint lives.
        m_core->HandleAsync(std::move(r))
            .then([outbox = m_outbox, write = std::move(write)](SyncServerResponse response) {
                std::lock_guard lock(outbox->Mutex);
                if (outbox->Target)
                    QMetaObject::invokeMethod(
                        outbox->Target, [write, response = std::move(response)] { write(response); },
                        Qt::QueuedConnection);
            });
        return true;
    }

    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override
    {
        // Every request is handled above; kept for completeness of the contract.
        makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
    }

private:
    void Log(const QString& method, const QString& path, int status, qint64 ms)
    {
        if (m_logger->IsNull())
            return;
        LogEvent event;
        event.Level = status >= 500 ? LogLevel::Error : LogLevel::Information;
        event.EventId = 1;
        event.EventName = QStringLiteral("Request");
        event.MessageTemplate = QStringLiteral("{Method} {Path} {Status} {Milliseconds} ms");
        event.Values = {method, path, status, ms};
        m_logger->Log(event);
    }

    // Where answers are posted; cleared when the endpoint goes, under the lock that posting holds.
    struct Outbox {
        std::mutex Mutex;
        QObject* Target = nullptr;
    };

    std::shared_ptr<SyncServerCore> m_core;
    std::shared_ptr<ILogger> m_logger;
    std::shared_ptr<Outbox> m_outbox;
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
    auto* server = new BudgetTcpServer(m_core->Options());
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
            socket->flush();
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
