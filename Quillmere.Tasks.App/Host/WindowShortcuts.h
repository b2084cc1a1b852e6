#pragma once

#include "Quillmere.Tasks.App/Host/FocusDiagnostics.h"
#include "Quillmere.Tasks.App/Keyboard/KeyDispatcher.h"
#include "Quillmere.Tasks.App/Keyboard/ShortcutCommand.h"

#include <QString>

#include <array>
#include <cstdint>
#include <functional>

class QWidget;

namespace Quillmere::Tasks::App {

// What the main window's keys act on.
struct WindowShortcutTargets {
    // Opens or closes the sidebar pane; false when it did not (a restore runs, no shell yet).
    std::function<bool()> TogglePane;
    // Selects fixed list 0 to 5 (Inbox to Logbook); false when nothing was selected or no shell exists.
    std::function<bool(int index)> SelectShortcutList;
    // Whether a restore runs or the shell is missing: the list keys then do nothing.
    std::function<bool()> ListsUnavailable;
};

// The keys that work anywhere in the main window: the filter of held Ctrl+/, the focus diagnostics, F1
// (keyboard help), the two Ctrl+/ keys (pane) and Ctrl+1 to Ctrl+6 (the fixed lists). Installed once
// per window; UI thread.
class WindowShortcuts {
public:
    static constexpr std::array<Keyboard::ShortcutCommand, 6> ListCommands{
        Keyboard::ShortcutCommand::Inbox,       Keyboard::ShortcutCommand::TodayView,
        Keyboard::ShortcutCommand::Upcoming,    Keyboard::ShortcutCommand::AnytimeView,
        Keyboard::ShortcutCommand::SomedayView, Keyboard::ShortcutCommand::Logbook};

    // For the program's main window (a MainWindow: its pane toggle and its shell's fixed lists). Also
    // registers the window with the key dispatcher and puts the Help menu bar into the window's layout.
    static FocusDiagnostics* Attach(QWidget* window, QWidget* root);
    static FocusDiagnostics* Attach(QWidget* window, QWidget* root, WindowShortcutTargets targets,
                                    FocusDiagnosticsOptions options = {});

    // The root's preview filter: traces the pane chord, and swallows its auto-repeat while exactly
    // Control is held, so a held Ctrl+/ toggles the pane once.
    static bool IgnorePaneRepeat(const QWidget* root, const Keyboard::KeyInput& input);
    // Logs the pane key (FocusNavigation) with its resolution in the root's focus, modifiers Control.
    static void TracePaneKey(const QWidget* root, std::int32_t key, const QString& phase, bool handled);
};

} // namespace Quillmere::Tasks::App
