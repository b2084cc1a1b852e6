#pragma once

#include "Quillmere.Foundation/Logging.h"

#include <QString>

#include <exception>
#include <functional>
#include <memory>

namespace Quillmere::Tasks::App {

namespace Controls {
class InfoBar;
}

// What a UI handler does with a failure of the work it started (a store, undo or writer step): log
// it as UiActionFailed and show it in the window's info bar, so the program goes on instead of
// letting the exception reach the event loop. UI thread only.
class UiActionFailure {
public:
    // Shows a failure: the notice's title and the error's message.
    using Show = std::function<void(const QString& title, const QString& message)>;

    using Logger = std::shared_ptr<Foundation::ILogger>;

    // Logs the failure (to the logger given, else the application log's "App" category) and shows it
    // through show when one is given.
    static void Report(const QString& action, std::exception_ptr error, const Show& show,
                       const Logger& logger = nullptr);
    // Runs body; a failure is reported and goes no further. True when body ran through.
    static bool Guard(const QString& action, const std::function<void()>& body, const Show& show,
                      const Logger& logger = nullptr);
    // Opens the bar as a warning with the title and message; nothing once the bar is gone.
    static Show OnInfoBar(Controls::InfoBar* bar);
    // The error's own message: the program's exceptions' text, else what(), else a generic text.
    static QString MessageOf(const std::exception_ptr& error);
};

} // namespace Quillmere::Tasks::App
