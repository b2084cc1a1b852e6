#pragma once

#include "Quillmere.Tasks.App/Keyboard/KeyDecision.h"
#include "Quillmere.Tasks.App/Keyboard/KeyFocus.h"
#include "Quillmere.Tasks.App/Logging/AppLog.h"

#include <QString>

#include <cstdint>

namespace Quillmere::Tasks::App::Logging {

// The log of the main window's navigation keys: Tab, Esc, PageUp to Down (33 to 40) and F6, each with
// the routing phase, the focus scope, the decision and whether the key was handled (FocusNavigation).
// Every other key writes nothing.
class FocusKeyJournal {
public:
    static bool Records(std::int32_t key);
    static void Record(const Logger& logger, std::int32_t key, Keyboard::KeyPhase phase,
                       const Keyboard::KeyFocus& focus, const Keyboard::KeyDecision& decision, bool handled);
    // The name of a virtual key as the log writes it ("Tab", "Escape", "F6"); the number when unnamed.
    static QString KeyName(std::int32_t key);
};

} // namespace Quillmere::Tasks::App::Logging
