#pragma once

namespace Quillmere::Tasks::App {

// What a to-do's check box shows.
enum class TodoCheck { Open = 0, Completed = 1, Canceled = 2 };

} // namespace Quillmere::Tasks::App
