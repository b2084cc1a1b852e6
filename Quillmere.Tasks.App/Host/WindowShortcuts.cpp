/*
 * Binds the window-wide keys of the main window to a root widget through the KeyDispatcher
 * singleton. The short Attach builds callbacks from the MainWindow and hands them to the long one,
 * which registers the window and then adds a preview filter and accelerators on the root. A
 * handler that returns false reports the key as not handled. The handlers hold widgets through
 * QPointer, so a key that arrives after a widget is destroyed finds null. Pane keys are traced to
 * the log along the way.
 */
#include "Quillmere.Tasks.App/Host/WindowShortcuts.h"

#include "Quillmere.Navigation/KeyState.h"
#include "Quillmere.Tasks.App/Keyboard/KeyFocusAdapter.h"
#include "Quillmere.Tasks.App/Keyboard/KeyOwnership.h"
#include "Quillmere.Tasks.App/Keyboard/Shortcuts.h"
#include "Quillmere.Tasks.App/Host/KeyboardHelpWindow.h"
#include "Quillmere.Tasks.App/Logging/AppLog.h"
#include "Quillmere.Tasks.App/Keyboard/FocusKeyJournal.h"
#include "Quillmere.Tasks.App/Host/MainWindow.h"

#include <QKeyEvent>
#include <QLayout>
#include <QMenuBar>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace Quillmere::Tasks::App {

namespace {

using namespace Keyboard;
using Navigation::KeyState;

Logging::Logger FocusLog()
{
    return Logging::AppLog::For(QStringLiteral("Focus"));
}

// Closes the keyboard-help window once the main window has closed (a close the window refuses, as
// during its orderly stop, leaves it open) or is destroyed.
class HelpCloser final : public QObject {
public:
    // The window becomes the parent and so the owner: this object dies with it, and the destructor
    // then closes the help.
    explicit HelpCloser(QWidget* window) : QObject(window), m_window(window) { window->installEventFilter(this); }
    ~HelpCloser() override { KeyboardHelpWindow::CloseIfOpen(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_window && event->type() == QEvent::Close) {
            // An event filter runs before the window itself sees the close, so the outcome is not
            // known yet. The zero timer looks again from the event loop: a window that refused the
            // close is still visible and keeps its help. With this object as context, the call is
            // dropped if it is destroyed first.
            QTimer::singleShot(0, this, [this] {
                if (m_window && !m_window->isVisible())
                    KeyboardHelpWindow::CloseIfOpen();
            });
        }
        // The event is only observed; true would keep the close from reaching the window.
        return false;
    }

private:
    QPointer<QWidget> m_window;
};

} // namespace

FocusDiagnostics* WindowShortcuts::Attach(QWidget* window, QWidget* root)
{
    WindowShortcutTargets targets;
    // The cast gives null for a window of another type. The pane and list callbacks then return
    // false and ListsUnavailable returns true, as they do once the window is gone.
    QPointer<MainWindow> main = qobject_cast<MainWindow*>(window);
    targets.TogglePane = [main] { return main && main->TogglePane(); };
    targets.SelectShortcutList = [main](int index) { return main && main->SelectShortcutList(index); };
    targets.ListsUnavailable = [main] { return !main || main->Restoring() || !main->Shell(); };
    FocusDiagnostics* diagnostics = Attach(window, root, std::move(targets));
    // The menu comes from the diagnostics view, so this has to follow the long Attach; a window
    // without a layout gets no menu bar.
    if (QLayout* layout = window->layout(); layout && diagnostics)
        layout->setMenuBar(diagnostics->View()->HelpMenu(window));
    return diagnostics;
}

FocusDiagnostics* WindowShortcuts::Attach(QWidget* window, QWidget* root, WindowShortcutTargets targets,
                                          FocusDiagnosticsOptions options)
{
    KeyDispatcher& dispatcher = KeyDispatcher::Instance();
    dispatcher.RegisterWindow(window);

    // 1. held Ctrl+/
    QPointer<QWidget> rootRef(root);
    dispatcher.AddPreview(root, [rootRef](const KeyInput& input) { return IgnorePaneRepeat(rootRef, input); });

    // 2. the diagnostics chord
    FocusDiagnostics* diagnostics = FocusDiagnostics::Attach(window, root, std::move(options));

    // 3. the keyboard help closes with the window
    new HelpCloser(window);

    // 4. F1, not gated
    dispatcher.AddAccelerator(
        root, Shortcuts::Get(ShortcutCommand::KeyboardHelp),
        [] {
            KeyboardHelpWindow::Show();
            return true;
        },
        false);

    // 5. both Ctrl+/ rows, not gated: handled only when the pane did toggle
    for (const ShortcutDefinition& row : Shortcuts::All()) {
        // The command has more than one row, each with its own key code, so all rows are searched
        // and bound one by one.
        if (row.Command != ShortcutCommand::TogglePane)
            continue;
        const std::int32_t key = row.KeyCode;
        dispatcher.AddAccelerator(
            root, row,
            [rootRef, key, toggle = targets.TogglePane] {
                TracePaneKey(rootRef, key, QStringLiteral("PaneAccelerator"), false);
                return toggle && toggle();
            },
            false);
    }

    // 6. Ctrl+1 to Ctrl+6, gated, never during a restore or without a shell
    for (int index = 0; index < static_cast<int>(ListCommands.size()); ++index) {
        const ShortcutDefinition& row = Shortcuts::Get(ListCommands[static_cast<std::size_t>(index)]);
        // The false here is the same as for the ungated keys: the gate is the Allows call inside
        // the handler, asked at each press. Row and index are captured by copy because the handler
        // outlives this loop.
        dispatcher.AddAccelerator(
            root, row,
            [rootRef, row, index, select = targets.SelectShortcutList, unavailable = targets.ListsUnavailable] {
                if (!rootRef || !KeyFocusAdapter::Allows(rootRef, row))
                    return false;
                if ((unavailable && unavailable()) || !select)
                    return false;
                return select(index);
            },
            false);
    }
    return diagnostics;
}

// True swallows the key. The first press is only traced and gives false, so it travels on to the
// accelerator that toggles; the repeats that follow are stopped here.
bool WindowShortcuts::IgnorePaneRepeat(const QWidget* root, const KeyInput& input)
{
    if (!root || !input.Event)
        return false;
    const bool repeat = input.Event->isAutoRepeat();
    if (Shortcuts::Matches(ShortcutCommand::TogglePane, input.Key, Shortcuts::ModifiersNow()))
        TracePaneKey(root, input.Key, repeat ? QStringLiteral("PaneRepeat") : QStringLiteral("PanePreview"), false);
    // Control is passed in as a given, so this tests the key code alone; which modifiers are
    // really down is read from the key state below.
    if (!repeat || !Shortcuts::Matches(ShortcutCommand::TogglePane, input.Key, ShortcutModifiers::Control))
        return false;
    // exactly Control: Ctrl+Shift+/ and the like travel on
    return KeyState::IsDown(17) && !KeyState::IsDown(16) && !KeyState::IsDown(18) && !KeyState::IsDown(91) &&
           !KeyState::IsDown(92);
}

// The focus is captured and resolved for the log alone; the decision has no effect on what the key
// does.
void WindowShortcuts::TracePaneKey(const QWidget* root, std::int32_t key, const QString& phase, bool handled)
{
    const KeyFocus focus = KeyFocusAdapter::Capture(root, ShortcutScope::Shell);
    const KeyDecision decision = KeyOwnership::Resolve(focus, key, ShortcutModifiers::Control);
    Logging::AppLog::FocusNavigation(FocusLog(), Logging::FocusKeyJournal::KeyName(key), phase,
                                     ShortcutScopeName(focus.Scope), KeyRecipientName(decision.Recipient),
                                     decision.Command ? ShortcutCommandName(*decision.Command) : QStringLiteral("none"),
                                     handled);
}

} // namespace Quillmere::Tasks::App
