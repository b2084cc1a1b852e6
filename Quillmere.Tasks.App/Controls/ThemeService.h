#pragma once

#include <QObject>
#include <QPalette>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace Quillmere::Tasks::App {

// The theme a window asks for: Default follows the desktop (the platform palette), Light and Dark are
// the Fusion palettes.
enum class ElementTheme { Default = 0, Light = 1, Dark = 2 };

// The main window's theme, applied at start from the "theme" setting and changed from the general
// settings page; windows and dialogs made later take the current theme and follow Changed.
// UI thread only.
class ThemeService : public QObject {
    Q_OBJECT

public:
    // The one service whose Changed signal the windows subscribe to.
    static ThemeService& Instance();

    // Remembers the root (required: an argument error naming "root"), gives it the current culture,
    // reads the "theme" setting, applies it to the root and raises Changed.
    static void Attach(QWidget* root);
    // Makes the theme current, applies it to the attached root, stores its name in the "theme" setting,
    // saves the settings and raises Changed.
    static void Set(ElementTheme theme);
    // Gives the element (required: an argument error naming "element") the current theme and passes it
    // to the focus-journal hook; answers the element. Every dialog and popup made after start goes
    // through here.
    static QWidget* Themed(QWidget* element);

    static ElementTheme Current();
    static QWidget* Root();

    // The keyboard layer's popup journal: it registers the content dialogs (exactly that type) among
    // the elements Themed passes it. None until that layer installs it.
    using FocusJournalHook = std::function<void(QWidget* element)>;
    static void SetFocusJournalHook(FocusJournalHook hook);

    // The "theme" setting: Read answers it for Attach, Write stores a name and saves the settings. The
    // host hands in the settings' own at start; without them Attach reads none (Default) and Set keeps
    // its choice for this run only.
    struct Setting {
        std::function<std::optional<QString>()> Read;
        std::function<void(const QString& name)> Write;
    };
    static void SetSetting(Setting setting);

    // "Default", "Light" or "Dark" in any letter case, or 0 to 2 (white space around allowed); anything
    // else, none included, is Default.
    static ElementTheme Parse(const std::optional<QString>& text);
    static QString Name(ElementTheme theme);
    // The palette of a theme; Default is the application's (platform) palette.
    static QPalette PaletteOf(ElementTheme theme);
    // Sets the element's palette for the theme (Default clears an own palette, so it inherits again).
    static void Apply(QWidget* element, ElementTheme theme);

Q_SIGNALS:
    void Changed(Quillmere::Tasks::App::ElementTheme theme);

private:
    ThemeService() = default;
    // The application's palette follows the theme too, so that windows of their own (menus, popups,
    // dialogs, calendars) open in it; Default gives the platform's palette back, its hints, links and
    // text on the accent made readable.
    void ApplyToApplication(ElementTheme theme);
    // Sets the application's hint, link and accent colours alone to ones that read on the desktop
    // palette's grounds, when the desktop's own do not.
    void ReadableDesktopInks();
    bool eventFilter(QObject* watched, QEvent* event) override;

    ElementTheme m_current = ElementTheme::Default;
    std::optional<QPalette> m_platformPalette;
    bool m_watchingDesktop = false;
    QPointer<QWidget> m_root;
    FocusJournalHook m_journal;
    Setting m_setting;
};

} // namespace Quillmere::Tasks::App
