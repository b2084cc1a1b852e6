#pragma once

#include "Quillmere.Tasks.SyncServer/ServerClock.h"
#include "Quillmere.Tasks.SyncServer/ServerStore.h"
#include "Quillmere.Tasks.SyncServer/SyncServerOptions.h"

#include "Quillmere.Foundation/Logging.h"
#include "Quillmere.Foundation/TimeProvider.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <stop_token>
#include <utility>

namespace Quillmere::Tasks::SyncServer {

// One request as it came off the wire.
struct SyncServerRequest {
    QByteArray Method;
    QByteArray Path;  // percent-encoded as sent, without the query
    QByteArray Query; // as sent, without "?"
    QList<std::pair<QByteArray, QByteArray>> Headers;
    QByteArray Body;
    QString Peer; // the peer's address, for the attempt limits
    // Stops when the client has gone away: a pull held for it then ends at once instead of keeping
    // its place until its wait runs out.
    std::stop_token Abandoned{};
};

// One answer: a status and a JSON body (empty for 204).
struct SyncServerResponse {
    int Status = 200;
    QByteArray Body;
    QString ErrorCode; // the refusal's machine code; empty on success
    // Sent as Retry-After when above 0 (429, 503).
    int RetryAfterSeconds = 0;
    // The connection is closed once the answer is written (a stopping server).
    bool Close = false;
    // A body too large to hold at once (a snapshot): its parts in order, each asked for when the
    // connection has sent most of the one before; an empty part ends it. Body is empty then. A
    // part that fails throws, and the connection is dropped.
    std::function<QByteArray()> NextPart{};
};

// The sync API without HTTP: routes a request, checks its token, reads and writes the wire messages
// and answers. Storage and password hashing run on a worker pool of its own; a long poll with
// nothing to send holds a promise, not a thread, until a push to its account commits, its wait runs
// out, its client goes away or the server stops.
class SyncServerCore {
public:
    // The logger is the server's log; the core writes to it when its time steps back (see ServerClock).
    SyncServerCore(std::shared_ptr<ServerStore> store, SyncServerOptions options,
                   Foundation::TimeProvider& time = Foundation::TimeProvider::System(),
                   std::shared_ptr<Foundation::ILogger> logger = Foundation::NullLogger::Instance());
    SyncServerCore(const SyncServerCore&) = delete;
    SyncServerCore& operator=(const SyncServerCore&) = delete;
    ~SyncServerCore(); // stops, then waits for the work under way

    // Any thread. The future always completes with a response, never with an exception.
    QFuture<SyncServerResponse> HandleAsync(SyncServerRequest request);
    // The same, blocking the calling thread; a body in parts is gathered into Body.
    SyncServerResponse Handle(SyncServerRequest request);

    // Answers every held pull at once with 503 and Retry-After, and every later request likewise, so
    // that clients come back to the restarted server within seconds. Idempotent.
    void Stop();
    // Compaction of every account (the program runs it daily).
    void Compact();

    // How many pulls are held now (tests wait for a long poll to be parked).
    int WaitingPulls() const;
    const SyncServerOptions& Options() const;
    // The server's time (see ServerClock): what its answers state, what stamps are measured
    // against, and the time it records and compacts by.
    const ServerClock& Clock() const;

private:
    class Impl;
    std::shared_ptr<Impl> m_impl;
};

} // namespace Quillmere::Tasks::SyncServer
