#pragma once

#include "Quillmere.Tasks.App/Keyboard/KeyDecision.h"
#include "Quillmere.Tasks.App/Keyboard/KeyDispatcher.h"
#include "Quillmere.Tasks.App/Shell/ShellTaskLinks.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace Quillmere::Navigation {
class NavigationSession;
}

namespace Quillmere::Tasks::App {

class SettingsPage;
class ShellPage;
class ShellRegionNavigation;

// The key routing of the main window's page. Preview (before the focused widget sees a key): clears the
// list's card-gone flag on the navigation keys, resolves the key's owner from the captured KeyFocus, and
// offers it to the region navigation, the Space key's draft, the open-link command and the list's keys;
// Bubble (after the widget left it): the region navigation, leaving a search list, and the list's
// commands. Both run as the page's routers with the key dispatcher, and as the window's for keys whose
// focus lies outside the page. Each router catches its failures (logged on "Focus"; the key stays
// unhandled). Navigation keys are journaled (FocusKeyJournal). A pointer press anywhere on the page
// clears the card-gone flag, so Space works again after a click. UI thread.
class ShellCursorNavigation final : public QObject {
    Q_OBJECT

public:
    // Ctrl+Alt+Enter goes through the page's task links (ShellPage::TaskLinks, ShellPage::LinkContext).
    // The settings page may come later (AttachSettings).
    ShellCursorNavigation(ShellPage* page, SettingsPage* settings);
    ~ShellCursorNavigation() override;

    // The page's keyboard: this navigation (owned by the page), the page's accelerators (ShellShortcuts)
    // and the list-arrow trace. Called once by the page's constructor.
    static ShellCursorNavigation* Install(ShellPage* page);
    // The page's navigation, or none.
    static ShellCursorNavigation* Of(const ShellPage* page);

    bool Preview(const Keyboard::KeyInput& input);
    bool Bubble(const Keyboard::KeyInput& input);
    void OnPointerPressed();
    // Removes the routers and the settings page's session; later keys pass untouched. Before a
    // restore and at exit.
    void Dispose();
    bool IsDisposed() const { return m_disposed; }
    // The arrow keys' navigation inside the settings page, once the page is built; nothing after Dispose
    // or when one is attached already.
    void AttachSettings(SettingsPage* settings);

    ShellRegionNavigation& Regions() const { return *m_regions; }
    // The window whose routers are attached (the page's window once it is in one).
    QWidget* AttachedWindow() const { return m_window; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void AttachWindowRoot();
    bool OnWindowPreview(const Keyboard::KeyInput& input);
    bool OnWindowBubble(const Keyboard::KeyInput& input);
    bool Guarded(const char* phase, const std::function<bool()>& route);

    QPointer<ShellPage> m_page;
    ShellRegionNavigation* m_regions = nullptr;
    std::unique_ptr<Navigation::NavigationSession> m_settingsSession;
    QPointer<SettingsPage> m_settings;
    QPointer<QWidget> m_window;
    QList<int> m_pageRouters;
    QList<int> m_windowRouters;
    bool m_disposed = false;
};

} // namespace Quillmere::Tasks::App
