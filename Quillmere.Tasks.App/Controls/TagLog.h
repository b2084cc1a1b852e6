#pragma once

#include "Quillmere.Tasks.App/Logging/AppLog.h"

#include <exception>

namespace Quillmere::Tasks::App::Controls {

// The log events of the tag pickers and the tags pane: a writer job of theirs failed (the view reloads
// from the store).
class TagLog {
public:
    // "Card": event 480 "TagWriteFailed", "Tag picker write failed: {Operation}".
    static void PickerWriteFailed(const Logging::Logger& logger, const QString& operation, std::exception_ptr error);
    // "Shell": event 481 "TagsPaneWriteFailed", "Tags pane write failed: {Operation}".
    static void PaneWriteFailed(const Logging::Logger& logger, const QString& operation, std::exception_ptr error);
};

} // namespace Quillmere::Tasks::App::Controls
