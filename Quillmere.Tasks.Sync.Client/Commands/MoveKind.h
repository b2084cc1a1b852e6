#pragma once

namespace Quillmere::Tasks::Sync::Client::Commands {

// The kind of place the "move" command sends to-dos to.
enum class MoveKind { Inbox = 0, Today = 1, Someday = 2, Project = 3, Area = 4, Heading = 5 };

} // namespace Quillmere::Tasks::Sync::Client::Commands
