#pragma once

#include <cstdint>

namespace Quillmere::Tasks::Sync::Client {

// The origin of a local action. Only User and Source actions write change-journal entries.
enum class LocalActionKind : std::int32_t {
    User = 0,
    Source = 1,
    Repeat = 2,
    BackupRestore = 3,
    AccountReset = 4,
    HistoryReplay = 5,
};

} // namespace Quillmere::Tasks::Sync::Client
