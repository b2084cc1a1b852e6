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
// standing on the window (the project's notes) read at 4.3:1 as painted with its ink at 4.5:1.
constexpr double HintInkRatio = 5.0;

void ReadableHints(QPalette& palette)
{
    const QColor base = palette.color(QPalette::Base);
    // A placeholder may be a see-through text colour: the grey it shows on the base is the start.
    const QColor ink = palette.color(QPalette::PlaceholderText);
    const qreal a = ink.alphaF();
    const QColor shown = QColor::fromRgbF(ink.redF() * a + base.redF() * (1 - a), ink.greenF() * a + base.greenF() * (1 - a),
                                          ink.blueF() * a + base.blueF() * (1 - a));
    const QColor hint = Controls::Theme::ReadableOn(shown, {base, palette.color(QPalette::Window)}, HintInkRatio);
    for (const auto group : {QPalette::Active, QPalette::Inactive})
        palette.setColor(group, QPalette::PlaceholderText, hint);
}

QPalette FusionLight()
{
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette palette = fusion ? fusion->standardPalette() : QPalette(QColor(239, 239, 239));
    ReadableHints(palette);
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
    ReadableHints(palette);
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
        ReadableDesktopHints();
        return;
    }
    if (!m_platformPalette)
        m_platformPalette = QApplication::palette();
    QApplication::setPalette(PaletteOf(theme));
}

void ThemeService::ReadableDesktopHints()
{
    if (!m_watchingDesktop && qApp) {
        // A desktop palette that changes later gets readable hints again.
        qApp->installEventFilter(this);
        m_watchingDesktop = true;
    }
    QPalette palette = QApplication::palette();
    ReadableHints(palette);
    const auto hint = [](const QPalette& p, QPalette::ColorGroup group) {
        return p.color(group, QPalette::PlaceholderText);
    };
    const QPalette current = QApplication::palette();
    if (hint(palette, QPalette::Active) == hint(current, QPalette::Active) &&
        hint(palette, QPalette::Inactive) == hint(current, QPalette::Inactive))
        return;
    // Only the hint colour is the program's: every other colour still comes from the desktop.
    QPalette hints;
    for (const auto group : {QPalette::Active, QPalette::Inactive})
        hints.setColor(group, QPalette::PlaceholderText, hint(palette, group));
    QApplication::setPalette(hints);
}

bool ThemeService::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange && m_current == ElementTheme::Default &&
        !m_platformPalette)
        ReadableDesktopHints();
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
