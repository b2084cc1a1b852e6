#pragma once

namespace Quillmere::Tasks::Sync::Client::Commands {

// The key pressed in a checklist line.
enum class ChecklistSplitKey { Enter = 0, Backspace = 1, Delete = 2 };

} // namespace Quillmere::Tasks::Sync::Client::Commands
