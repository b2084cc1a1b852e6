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

    // Stamps more than this far ahead of the server clock are refused.
    std::int64_t MaxSkewMs = 300'000;

    // Pull paging and long polls.
    int MaxPullLimit = 1000;
    int MaxWaitSeconds = 30;

    // Password hashing (libsodium argon2id); the defaults are libsodium's interactive limits.
    std::uint64_t PasswordOpsLimit = 2;
    std::size_t PasswordMemLimit = 64 * 1024 * 1024;

    // Attempts counted in memory over a sliding window; over the limit the request gets 429.
    int MaxFailedLoginsPerEmail = 10;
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

    // The lowest argon2id cost libsodium accepts: for tests, never for a real server.
    static SyncServerOptions ForTests();
};

} // namespace Quillmere::Tasks::SyncServer
