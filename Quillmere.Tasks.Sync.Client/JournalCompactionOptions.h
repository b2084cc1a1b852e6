#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

namespace Quillmere::Tasks::Sync::Client {

class StoreWriter;

// When the background compaction runs and what it may delete.
struct JournalCompactionOptions {
    // The writer thread that runs each compaction; none: a pool thread (a store without a writer).
    std::shared_ptr<StoreWriter> Writer;
    // Journal rows added since the last compaction that make one due.
    std::int64_t GrowthThreshold = 5000;
    bool Enabled = true;
    // A superseded row must be older than this to be deleted.
    std::chrono::milliseconds Retention = std::chrono::hours(24 * 90);
    // Pause between two checks of the loop.
    std::chrono::milliseconds Interval = std::chrono::minutes(10);
    // Time since the last compaction after which one is due even without growth.
    std::chrono::milliseconds AgeThreshold = std::chrono::hours(24);
};

} // namespace Quillmere::Tasks::Sync::Client
