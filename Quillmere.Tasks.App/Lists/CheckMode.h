#pragma once

#include <QString>

namespace Quillmere::Tasks::App::Views {

// What a row's check box does in a list.
enum class CheckMode { Complete = 0, Reopen = 1, Disabled = 2 };

// The value's name ("Complete", "Reopen", "Disabled").
QString ToString(CheckMode mode);

} // namespace Quillmere::Tasks::App::Views
