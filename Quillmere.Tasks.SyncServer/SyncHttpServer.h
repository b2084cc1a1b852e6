#pragma once

#include "Quillmere.Tasks.SyncServer/SyncServerCore.h"

#include "Quillmere.Foundation/Logging.h"

#include <QHostAddress>
#include <QObject>
#include <QThread>

#include <memory>

namespace Quillmere::Tasks::SyncServer {

class HttpEndpoint;

// The HTTP side of the server: Qt HttpServer parses requests and keeps the connections; every
// request goes to SyncServerCore and its answer is written when its future completes, on the thread
// that owns this object. Qt HttpServer has no limit on bodies or idle connections, so the listening
// socket is ours: each connection gets a byte budget per request (the push limit for pushes, the
// small limit for everything else, plus room for headers) and is answered 413 and closed when a
// request runs past it, and a connection without traffic for the idle time-out is closed.
//
// One log line per request: method, path without query, status and milliseconds, nothing else.
class SyncHttpServer : public QObject {
    Q_OBJECT

public:
    SyncHttpServer(std::shared_ptr<SyncServerCore> core, std::shared_ptr<Foundation::ILogger> logger,
                   QObject* parent = nullptr);
    ~SyncHttpServer() override;

    // Listens on the address; port 0 takes a free one. Answers the port, or 0 when it cannot listen.
    quint16 Listen(const QHostAddress& address, quint16 port);
    quint16 Port() const;
    // Stops the core (held pulls answer at once) and stops listening.
    void Stop();
    // Writes out what the connections still hold (before the server is destroyed).
    void Flush();

private:
    std::shared_ptr<SyncServerCore> m_core;
    std::unique_ptr<HttpEndpoint> m_endpoint;
    quint16 m_port = 0;
};

// Runs a core and its HTTP server on a thread of their own (tests, benchmarks, embedding).
class SyncServerHost {
public:
    // Listens on the address (port 0: a free one); InvalidOperationException when it cannot.
    SyncServerHost(std::shared_ptr<SyncServerCore> core, const QHostAddress& address = QHostAddress::LocalHost,
                   quint16 port = 0, std::shared_ptr<Foundation::ILogger> logger = Foundation::NullLogger::Instance());
    SyncServerHost(const SyncServerHost&) = delete;
    SyncServerHost& operator=(const SyncServerHost&) = delete;
    ~SyncServerHost(); // Stop

    quint16 Port() const { return m_port; }
    SyncServerCore& Core() const { return *m_core; }
    // Stops the server and ends its thread. Idempotent.
    void Stop();

private:
    std::shared_ptr<SyncServerCore> m_core;
    QThread m_thread;
    std::unique_ptr<QObject> m_context; // lives on m_thread: calls into the thread go through it
    SyncHttpServer* m_server = nullptr; // lives on m_thread
    quint16 m_port = 0;
};

} // namespace Quillmere::Tasks::SyncServer
