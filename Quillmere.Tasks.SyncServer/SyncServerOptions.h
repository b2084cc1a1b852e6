#pragma once

#include <QHostAddress>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>

namespace Quillmere::Tasks::SyncServer {

// The server's settings. Defaults are what a person running the server by hand gets; tests lower the
// costs and times.
struct SyncServerOptions {
    // The operation schema version this server stores; pushes above it are refused.
    std::int32_t SchemaVersion = 1;
    // Announced at /v1/capabilities.
    QStringList Features = {QStringLiteral("sync.long_poll"), QStringLiteral("journal")};

    // Bodies: sign-in and registration (and every other request), and pushes.
    std::int64_t MaxSmallBodyBytes = 64 * 1024;
    std::int64_t MaxPushBodyBytes = 16 * 1024 * 1024;

    // Stamps more than this far ahead of the server clock, and of the greatest stamp the account
    // holds, are refused.
    std::int64_t MaxSkewMs = 300'000;

    // Pull paging and long polls. A page (and a part of a snapshot) ends before the operation that
    // would take its stored texts past the byte budget; a single operation larger than the budget
    // travels alone.
    int MaxPullLimit = 1000;
    std::int64_t MaxPullPageBytes = 4 * 1024 * 1024;
    int MaxWaitSeconds = 30;

    // Password hashing (libsodium argon2id); the defaults are libsodium's interactive limits.
    std::uint64_t PasswordOpsLimit = 2;
    std::size_t PasswordMemLimit = 64 * 1024 * 1024;

    // Failed logins, counted in memory over a sliding window per (client address, e-mail) pair: the
    // first few are free, after them each attempt of the pair waits a delay that doubles with every
    // further failure, up to the longest delay; an attempt inside its delay gets 429. An address is
    // also limited over all e-mails, more loosely. A correct password from an address that has not
    // failed is therefore never refused because of another address's failures.
    int FreeFailedLoginsPerPair = 5;
    std::chrono::milliseconds LoginDelay{1000};
    std::chrono::milliseconds MaxLoginDelay{15 * 60 * 1000};
    int MaxFailedLoginsPerPeer = 50;
    int MaxRegistrationsPerPeer = 20;
    std::chrono::seconds AttemptWindow{15 * 60};

    // Compaction keeps operations stored within this time; it runs once a day in the program.
    std::chrono::milliseconds CompactionRetention = std::chrono::hours(24 * 30);
    std::chrono::milliseconds CompactionInterval = std::chrono::hours(24);

    // Worker threads for storage and password hashing (long polls hold none).
    int WorkerThreads = 8;
    // A connection with no traffic for this long is closed (a held long poll is far shorter).
    std::chrono::seconds IdleConnectionTimeout{120};
    // A request head (request line and headers) must arrive whole within this time of its first
    // byte (of the connection, for its first request); a body must keep up the minimum rate once
    // the grace time after its head has passed. Either is answered 408 and closed.
    std::chrono::milliseconds RequestHeadTimeout{10'000};
    std::int64_t MinBodyBytesPerSecond = 4096;
    std::chrono::milliseconds BodyRateGrace{10'000};
    // Open connections per client address and in all; 0 for all takes the descriptor limit less a
    // reserve for the store's files. A device keeps a few connections; the cap per address leaves
    // room for many devices behind one address (an office, a household). A connection over either is answered 503 with
    // Retry-After and closed.
    int MaxConnectionsPerAddress = 256;
    int MaxConnections = 0;
    // What Retry-After says on 503 (a stopping server, a connection over a cap).
    std::chrono::seconds RetryAfter{2};
    // Connections refused over a cap are logged at most once per address in this time, with a count.
    std::chrono::milliseconds RefusalLogInterval{60'000};

    // Peers whose forwarding header names the client (a TLS proxy in front): the client's address,
    // not the proxy's, is what the failed-login limits and the cap per address count. Their
    // connections count only against the overall cap when they are accepted; each request they
    // forward counts against the cap of its client's address while it is under way (a long poll
    // holds its place). Other peers' forwarding headers are ignored.
    QList<QHostAddress> TrustedProxies;
    // The one header the trusted proxies write the client's address into; every other forwarding
    // header a request carries came from the client as far as the server knows and is ignored.
    // "Forwarded" is read for its "for" parameters, any other header as a comma-separated list.
    QByteArray RealIpHeader = QByteArrayLiteral("X-Forwarded-For");

    // The global connection cap in effect: MaxConnections, or the descriptor limit less a reserve.
    int EffectiveMaxConnections() const;

    // The lowest argon2id cost libsodium accepts: for tests, never for a real server.
    static SyncServerOptions ForTests();
};

} // namespace Quillmere::Tasks::SyncServer
