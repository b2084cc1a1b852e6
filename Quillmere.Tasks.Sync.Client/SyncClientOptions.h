#pragma once

#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>

namespace Quillmere::Tasks::Sync::Client {

class StoreWriter;

// The settings the sync client is built with; the host sets Writer and keeps the other defaults.
struct SyncClientOptions {
    SyncClientOptions();

    std::shared_ptr<StoreWriter> Writer;           // every store write of the client runs on it; none: at once
    QString DeviceName;                            // sent at sign-in; the computer's name by default
    std::int32_t SchemaVersion = 1;                // written into every push request
    std::int32_t PushBatch = 200;                  // most pending operations per push request
    std::int32_t PullLimit = 500;                  // the limit of every pull request
    std::int32_t MaxRestamps = 3;                  // re-stamps allowed in one push run
    std::chrono::milliseconds RetryBase{2000};     // first back-off delay
    std::chrono::milliseconds RetryCap{5 * 60000}; // longest back-off delay
    // A request with nothing sent or received for this long fails (SyncServerRequests::StallLimit).
    std::chrono::milliseconds StallLimit{30000};
    // How often an operation held back because the network keeps breaking its upload is sent alone
    // again, on the client's time provider.
    std::chrono::milliseconds HeldBackRetry{60000};
};

} // namespace Quillmere::Tasks::Sync::Client
