#pragma once

#include <QStringList>

class QWidget;

namespace Quillmere::Tasks::App {

// The trace of Up and Down in the main window's page (event ListArrow, category "Arrow"): once before
// the focused widget sees the key ("preview") and once after all routing, handled or not
// ("bubble-all"), each with the class of the key's widget, of the focused widget and the handled flag.
// On for the whole run only when the command line holds "--trace-list-arrows". UI thread.
class ListArrowTrace {
public:
    // Whether the arguments switch the trace on (the exact argument).
    static bool IsRequested(const QStringList& arguments);
    // The program's command line decides; tests set it.
    static bool IsEnabled();
    static void SetEnabledForTesting(bool enabled);
    // Adds the page's trace routers when the trace is on; nothing otherwise.
    static void Attach(QWidget* page);
};

} // namespace Quillmere::Tasks::App
