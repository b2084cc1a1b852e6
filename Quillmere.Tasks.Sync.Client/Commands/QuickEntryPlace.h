#pragma once

#include <cstdint>

namespace Quillmere::Tasks::Sync::Client::Commands {

// Where a to-do typed into Quick Entry goes.
enum class QuickEntryPlace : std::int32_t {
    Inbox = 0,
    Today = 1,
    Project = 2,
    Area = 3,
};

} // namespace Quillmere::Tasks::Sync::Client::Commands
