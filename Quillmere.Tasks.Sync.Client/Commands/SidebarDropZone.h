#pragma once

namespace Quillmere::Tasks::Sync::Client::Commands {

// Where the pointer is relative to the sidebar row under it.
enum class SidebarDropZone {
    Before = 0,
    Inside = 1,
    After = 2,
};

} // namespace Quillmere::Tasks::Sync::Client::Commands
