#pragma once

#include "Quillmere.Tasks.App/Controls/ThemeService.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

class QKeyEvent;

namespace Quillmere::Tasks::App {

class SettingsPage;

// The general settings of the settings page: reflects the theme, the logbook mode, the grouping of
// Today and the Quick Entry shortcut into the page's controls while attached, writes their changes
// back, and records a new Quick Entry chord from key presses in the shortcut box. Reflection runs
// under guards so the control changes it makes are not written back. A change that fails is logged,
// the control shows the stored value again and the page's failure bar tells the user. UI thread only.
class SettingsControls : public QObject {
    Q_OBJECT

public:
    explicit SettingsControls(SettingsPage* page);
    ~SettingsControls() override;

    void Attach();
    void Detach();
    bool IsAttached() const { return m_attached; }

    void ReflectTheme(ElementTheme theme);
    void ReflectLogbookMode();
    void ReflectGroupToday();
    // The shortcut box shows the setting's chord; the notice opens while no hot key is registered,
    // naming a refused chord, or saying that no hot key is registered before the start and where the
    // platform has none.
    void ShowQuickEntryShortcut();

    // The choice handlers (the page connects its controls to them).
    void OnThemeChoiceChanged();
    void OnLogbookChoiceChanged();
    void OnGroupTodayChanged();

    // A key in the shortcut box; true when it is taken (everything but Tab).
    bool ReadShortcutPress(const QKeyEvent& event, bool down);
    // Shift 16, 160, 161 -> 16; Control 17, 162, 163 -> 17; Alt 18, 164, 165 -> 18; Windows 91, 92 -> 91.
    static std::int32_t NormalizeKey(std::int32_t key);
    // "Default", "Light", "Dark" or "0" to "2"; anything else none.
    static std::optional<ElementTheme> ParseThemeTag(const QString& tag);
    const QSet<std::int32_t>& HeldKeys() const { return m_held; }

    // The logbook mode change: AppData's by default; tests give their own.
    using LogbookModeSetter = std::function<void(const QString& mode, std::function<void(std::exception_ptr)> done)>;
    void SetLogbookModeSetter(LogbookModeSetter setter) { m_setLogbookMode = std::move(setter); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ReportFailure(const QString& action, std::exception_ptr error);

    SettingsPage* m_page;
    QSet<std::int32_t> m_held;
    bool m_attached = false;
    bool m_reflectingTheme = false;
    bool m_reflectingLogbook = false;
    bool m_reflectingGroup = false;
    int m_routerId = 0;
    QMetaObject::Connection m_themeConnection;
    QMetaObject::Connection m_stateConnection;
    LogbookModeSetter m_setLogbookMode;
};

} // namespace Quillmere::Tasks::App
