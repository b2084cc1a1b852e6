#include "Quillmere.Tasks.App/Controls/ThemeService.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.App/Controls/Theme.h"

#include <QApplication>
#include <QEvent>
#include <QLocale>
#include <QStyle>
#include <QStyleFactory>

#include <memory>
#include <utility>

namespace Quillmere::Tasks::App {

using Foundation::ArgumentNullException;

namespace {

// A hint (a text box's placeholder, a quiet line that reuses its colour) reads at 4.5:1 on the text
// boxes' base and on the window: the grey both palettes would give it reached 4:1 at best. The edges of
// small glyphs paint lighter than their ink, so the ink itself keeps a margin above 4.5:1: a hint
// standing on the window (the project's notes) read at 4.3:1 as painted with its ink at 4.5:1. Links
// (the lists' "show more" rows, the footer's logged items) are small text on the same grounds and keep
// the same margin: the dark palette's accent read 4:1 on the base and 3:1 on the window.
constexpr double QuietInkRatio = 5.0;

// The colour a see-through ink shows on the base.
QColor ShownOnBase(const QColor& ink, const QColor& base)
{
    const qreal a = ink.alphaF();
    return QColor::fromRgbF(ink.redF() * a + base.redF() * (1 - a), ink.greenF() * a + base.greenF() * (1 - a),
                            ink.blueF() * a + base.blueF() * (1 - a));
}

// Text on the accent (a checked chip, a menu's chosen entry, selected text) reads at 4.5:1 on it: white
// read 3.7:1 on the light palette's accent and 4:1 on the dark one's. On a light palette the accent
// darkens under its light text; on a dark one the text turns dark, as dark themes' light accents carry
// dark text.
constexpr double AccentTextRatio = 4.5;

// Hints, links and the text on the accent, readable in the groups a shown widget paints with.
void ReadableInks(QPalette& palette)
{
    const QColor base = palette.color(QPalette::Base);
    const QColor window = palette.color(QPalette::Window);
    const bool dark = base.lightness() < 128;
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        for (const auto role : {QPalette::PlaceholderText, QPalette::Link}) {
            // A placeholder may be a see-through text colour: the grey it shows on the base is the start.
            palette.setColor(group, role,
                             Controls::Theme::ReadableOn(ShownOnBase(palette.color(group, role), base), {base, window},
                                                         QuietInkRatio));
        }
        const QColor accent = palette.color(group, QPalette::Highlight);
        const QColor onAccent = palette.color(group, QPalette::HighlightedText);
        if (dark)
            palette.setColor(group, QPalette::HighlightedText,
                             Controls::Theme::ReadableOn(onAccent, {accent}, AccentTextRatio));
        else
            palette.setColor(group, QPalette::Highlight,
                             Controls::Theme::ReadableOn(accent, {onAccent}, AccentTextRatio));
    }
}

QPalette FusionLight()
{
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette palette = fusion ? fusion->standardPalette() : QPalette(QColor(239, 239, 239));
    ReadableInks(palette);
    return palette;
}

QPalette FusionDark()
{
    const QColor window(53, 53, 53);
    const QColor base(35, 35, 35);
    const QColor text(240, 240, 240);
    const QColor disabled(127, 127, 127);
    const QColor accent(42, 130, 218);
    QPalette palette;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::ToolTipBase, window);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, disabled);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, window);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, QColor(255, 80, 80));
    palette.setColor(QPalette::Light, QColor(75, 75, 75));
    palette.setColor(QPalette::Midlight, QColor(64, 64, 64));
    palette.setColor(QPalette::Mid, QColor(40, 40, 40));
    palette.setColor(QPalette::Dark, QColor(25, 25, 25));
    palette.setColor(QPalette::Shadow, QColor(0, 0, 0));
    palette.setColor(QPalette::Link, accent);
    palette.setColor(QPalette::LinkVisited, accent.lighter(130));
    palette.setColor(QPalette::Highlight, accent);
    palette.setColor(QPalette::HighlightedText, QColor(255, 255, 255));
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(QPalette::Disabled, role, disabled);
    }
    palette.setColor(QPalette::Disabled, QPalette::Highlight, QColor(80, 80, 80));
    palette.setColor(QPalette::Disabled, QPalette::HighlightedText, disabled);
    ReadableInks(palette);
    return palette;
}

} // namespace

ThemeService& ThemeService::Instance()
{
    static ThemeService* service = new ThemeService(); // lives as long as the process
    return *service;
}

ElementTheme ThemeService::Parse(const std::optional<QString>& text)
{
    if (!text)
        return ElementTheme::Default;
    const QString trimmed = text->trimmed();
    for (const ElementTheme theme : {ElementTheme::Default, ElementTheme::Light, ElementTheme::Dark}) {
        if (trimmed.compare(Name(theme), Qt::CaseInsensitive) == 0)
            return theme;
    }
    bool ok = false;
    const int number = trimmed.toInt(&ok);
    if (ok && number >= 0 && number <= 2)
        return static_cast<ElementTheme>(number);
    return ElementTheme::Default;
}

QString ThemeService::Name(ElementTheme theme)
{
    switch (theme) {
    case ElementTheme::Light:
        return QStringLiteral("Light");
    case ElementTheme::Dark:
        return QStringLiteral("Dark");
    case ElementTheme::Default:
        break;
    }
    return QStringLiteral("Default");
}

QPalette ThemeService::PaletteOf(ElementTheme theme)
{
    switch (theme) {
    case ElementTheme::Light:
        return FusionLight();
    case ElementTheme::Dark:
        return FusionDark();
    case ElementTheme::Default:
        break;
    }
    const ThemeService& service = Instance();
    return service.m_platformPalette ? *service.m_platformPalette : QApplication::palette();
}

void ThemeService::ApplyToApplication(ElementTheme theme)
{
    if (theme == ElementTheme::Default) {
        if (m_platformPalette)
            QApplication::setPalette(*std::exchange(m_platformPalette, std::nullopt));
        ReadableDesktopInks();
        return;
    }
    if (!m_platformPalette)
        m_platformPalette = QApplication::palette();
    QApplication::setPalette(PaletteOf(theme));
}

void ThemeService::ReadableDesktopInks()
{
    if (!m_watchingDesktop && qApp) {
        // A desktop palette that changes later gets readable hints, links and accent texts again.
        qApp->installEventFilter(this);
        m_watchingDesktop = true;
    }
    QPalette palette = QApplication::palette();
    ReadableInks(palette);
    const QPalette current = QApplication::palette();
    constexpr QPalette::ColorRole Roles[] = {QPalette::PlaceholderText, QPalette::Link, QPalette::Highlight,
                                             QPalette::HighlightedText};
    constexpr QPalette::ColorGroup Groups[] = {QPalette::Active, QPalette::Inactive};
    bool same = true;
    for (const auto role : Roles)
        for (const auto group : Groups)
            same = same && palette.color(group, role) == current.color(group, role);
    if (same)
        return;
    // Only the hint, link and accent colours are the program's: every other colour still comes from the
    // desktop.
    QPalette inks;
    for (const auto role : Roles)
        for (const auto group : Groups)
            inks.setColor(group, role, palette.color(group, role));
    QApplication::setPalette(inks);
}

bool ThemeService::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange && m_current == ElementTheme::Default &&
        !m_platformPalette)
        ReadableDesktopInks();
    return QObject::eventFilter(watched, event);
}

void ThemeService::Apply(QWidget* element, ElementTheme theme)
{
    // An empty palette resolves nothing, so the element inherits its natural (platform) palette again.
    element->setPalette(theme == ElementTheme::Default ? QPalette() : PaletteOf(theme));
}

void ThemeService::Attach(QWidget* root)
{
    if (!root)
        throw ArgumentNullException(QStringLiteral("root"));
    ThemeService& service = Instance();
    service.m_root = root;
    root->setLocale(QLocale());
    const ElementTheme theme = Parse(service.m_setting.Read ? service.m_setting.Read() : std::nullopt);
    service.m_current = theme;
    service.ApplyToApplication(theme);
    Apply(root, theme);
    Q_EMIT service.Changed(theme);
}

void ThemeService::Set(ElementTheme theme)
{
    ThemeService& service = Instance();
    service.m_current = theme;
    service.ApplyToApplication(theme);
    if (service.m_root)
        Apply(service.m_root, theme);
    if (service.m_setting.Write)
        service.m_setting.Write(Name(theme));
    Q_EMIT service.Changed(theme);
}

QWidget* ThemeService::Themed(QWidget* element)
{
    if (!element)
        throw ArgumentNullException(QStringLiteral("element"));
    ThemeService& service = Instance();
    Apply(element, service.m_current);
    if (service.m_journal)
        service.m_journal(element);
    return element;
}

ElementTheme ThemeService::Current()
{
    return Instance().m_current;
}

QWidget* ThemeService::Root()
{
    return Instance().m_root;
}

void ThemeService::SetFocusJournalHook(FocusJournalHook hook)
{
    Instance().m_journal = std::move(hook);
}

void ThemeService::SetSetting(Setting setting)
{
    Instance().m_setting = std::move(setting);
}

} // namespace Quillmere::Tasks::App
