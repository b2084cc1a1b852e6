#pragma once

#include <cstdint>

namespace Quillmere::Tasks::Sync::Client {

// One compaction: journal rows read, superseded operations found, rows chosen for deletion.
struct JournalCompactionReport {
    std::int32_t Examined = 0;
    std::int32_t Losers = 0;
    std::int32_t Deleted = 0;
    bool operator==(const JournalCompactionReport&) const = default;
};

} // namespace Quillmere::Tasks::Sync::Client
