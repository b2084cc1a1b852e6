/*
 * Checks how ThemeService parses a stored theme, applies it to the attached root, to parentless
 * windows and to single elements, and remembers the choice. The tests share process-wide state:
 * the service with its setting callbacks and journal hook, AppSettings::Current(), the application
 * palette and the default locale. A stored theme must therefore be set before Attach, which reads
 * it, and a test that swaps a callback, hook or locale puts it back at its end.
 */
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.App/Host/PartsWiring.h"
#include "Quillmere.Tasks.App/Host/SettingsFile.h"
#include "Quillmere.Tasks.App/Controls/ThemeService.h"

#include "tests/common/TestSupport.h"

#include <QApplication>
#include <QMenu>
#include <QDialog>
#include <QLocale>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

using namespace Quillmere::Tasks::App;
using Quillmere::Foundation::ArgumentNullException;

namespace {

// Lightness runs from 0 to 255. The gap between this limit and the one in LooksLight means a
// mid-grey window, say 140, passes neither check.
bool LooksDark(const QWidget& widget)
{
    return widget.palette().color(QPalette::Window).lightness() < 100;
}
bool LooksLight(const QWidget& widget)
{
    return widget.palette().color(QPalette::Window).lightness() > 180;
}

// Records the themes that Changed announces.
class ChangedRecorder {
public:
    ChangedRecorder()
    {
        m_connection = QObject::connect(&ThemeService::Instance(), &ThemeService::Changed,
                                        [this](ElementTheme theme) { Themes.push_back(theme); });
    }
    // The service outlives the recorder and the lambda holds this, so a connection left in place
    // would write into a destroyed vector.
    ~ChangedRecorder() { QObject::disconnect(m_connection); }
    std::vector<ElementTheme> Themes;

private:
    // The connection was made without a receiver object, so Qt does not end it by itself; this
    // handle is what the destructor ends it with.
    QMetaObject::Connection m_connection;
};

} // namespace

// Case and surrounding spaces don't matter, and the digits 0, 1 and 2 stand for Default, Light and
// Dark. Other text falls back to Default instead of failing: an unknown number, a longer word, a
// list of two names, empty text or no text.
TEST(ThemeService, ParseTable)
{
    const std::vector<std::pair<std::optional<QString>, ElementTheme>> cases = {
        {QStringLiteral("dark"), ElementTheme::Dark},
        {QStringLiteral("DARK"), ElementTheme::Dark},
        {QStringLiteral("Light"), ElementTheme::Light},
        {QStringLiteral("default"), ElementTheme::Default},
        {QStringLiteral("1"), ElementTheme::Light},
        {QStringLiteral("2"), ElementTheme::Dark},
        {QStringLiteral("0"), ElementTheme::Default},
        {QStringLiteral(" Dark "), ElementTheme::Dark},
        {QStringLiteral("7"), ElementTheme::Default},
        {QStringLiteral("-1"), ElementTheme::Default},
        {QStringLiteral("Light, Dark"), ElementTheme::Default},
        {QStringLiteral("Darker"), ElementTheme::Default},
        {QStringLiteral(""), ElementTheme::Default},
        {std::nullopt, ElementTheme::Default},
    };
    for (const auto& [text, theme] : cases) {
        SCOPED_TRACE(text.value_or(QStringLiteral("(none)")).toStdString());
        EXPECT_EQ(ThemeService::Parse(text), theme);
    }
    EXPECT_EQ(ThemeService::Name(ElementTheme::Dark), QStringLiteral("Dark"));
    // A value outside the enum still gets a usable name, in step with Parse, which reads "7" as
    // Default.
    EXPECT_EQ(ThemeService::Name(static_cast<ElementTheme>(7)), QStringLiteral("Default"));
}

TEST(ThemeService, RequiresItsArguments)
{
    try {
        ThemeService::Attach(nullptr);
        // Reached only when the call returns without throwing; an exception of another type leaves
        // the test and fails it too.
        ADD_FAILURE() << "expected an argument error";
    } catch (const ArgumentNullException& e) {
        EXPECT_EQ(e.ParamName(), QStringLiteral("root"));
    }
    try {
        ThemeService::Themed(nullptr);
        ADD_FAILURE() << "expected an argument error";
    } catch (const ArgumentNullException& e) {
        EXPECT_EQ(e.ParamName(), QStringLiteral("element"));
    }
}

TEST(ThemeService, AttachAppliesTheStoredThemeAndSetRemembersIt)
{
    // A default-built QLocale copies the default of that moment, so it must be made before
    // setDefault for the last line to restore it.
    const QLocale previous;
    QLocale::setDefault(QLocale(QStringLiteral("fr-FR")));
    AppSettings::Current().Theme = QStringLiteral("dark");
    // Made before Attach, because Attach itself announces the theme it reads.
    ChangedRecorder recorder;
    QWidget root;

    ThemeService::Attach(&root);
    EXPECT_EQ(ThemeService::Current(), ElementTheme::Dark);
    EXPECT_TRUE(LooksDark(root));
    EXPECT_EQ(root.locale().name(), QStringLiteral("fr_FR"));
    EXPECT_EQ(recorder.Themes, std::vector<ElementTheme>{ElementTheme::Dark});

    ThemeService::Set(ElementTheme::Light);
    EXPECT_TRUE(LooksLight(root));
    EXPECT_EQ(AppSettings::Current().Theme, QStringLiteral("Light"));
    // Loaded afresh from disk, which shows that Set wrote the file as well as the settings in
    // memory.
    EXPECT_EQ(SettingsFile::Load(SettingsFile::ResolvePath()).Theme, QStringLiteral("Light"));

    ThemeService::Set(ElementTheme::Default);
    // Default takes the root's own palette away rather than setting another, so the root follows
    // the application's again. The choice is still stored, by the name "Default".
    EXPECT_FALSE(root.testAttribute(Qt::WA_SetPalette));
    EXPECT_EQ(root.palette().color(QPalette::Window), QApplication::palette().color(QPalette::Window));
    EXPECT_EQ(SettingsFile::Load(SettingsFile::ResolvePath()).Theme, QStringLiteral("Default"));
    EXPECT_EQ(recorder.Themes,
              (std::vector<ElementTheme>{ElementTheme::Dark, ElementTheme::Light, ElementTheme::Default}));
    QLocale::setDefault(previous);
}

// Menus and other windows of their own (no parent to inherit from) open in the chosen theme, and the
// platform's palette comes back with Default.
TEST(ThemeService, WindowsOfTheirOwnOpenInTheTheme)
{
    // Read before any theme is set, since Set changes the application's palette as well.
    const QColor platform = QApplication::palette().color(QPalette::Window);
    AppSettings::Current().Theme = QStringLiteral("Default");
    QWidget root;
    ThemeService::Attach(&root);
    for (const ElementTheme theme : {ElementTheme::Dark, ElementTheme::Light}) {
        SCOPED_TRACE(ThemeService::Name(theme).toStdString());
        ThemeService::Set(theme);
        QMenu menu;
        EXPECT_EQ(menu.palette().color(QPalette::Window), ThemeService::PaletteOf(theme).color(QPalette::Window));
        EXPECT_EQ(menu.palette().color(QPalette::Text), ThemeService::PaletteOf(theme).color(QPalette::Text));
    }
    ThemeService::Set(ElementTheme::Default);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), platform);
    EXPECT_EQ(QMenu().palette().color(QPalette::Window), platform);
}

TEST(ThemeService, WithoutTheSettingAttachReadsDefaultAndSetKeepsItsChoiceForTheRun)
{
    // Puts the usual setting callbacks back when the test ends, however it ends; the other tests
    // need Attach and Set to reach AppSettings.
    struct Rewire {
        ~Rewire() { PartsWiring::Install(); }
    } rewire;
    // Differs from what the reader below returns, so a Light result shows that Attach asked the
    // callback. It must still be Dark at the end, as neither Set may touch AppSettings here.
    AppSettings::Current().Theme = QStringLiteral("Dark");
    std::vector<QString> written;
    ThemeService::SetSetting({[] { return std::optional<QString>(QStringLiteral("Light")); },
                              [&](const QString& name) { written.push_back(name); }});
    QWidget root;
    ThemeService::Attach(&root);
    EXPECT_EQ(ThemeService::Current(), ElementTheme::Light);
    ThemeService::Set(ElementTheme::Dark);
    EXPECT_EQ(written, std::vector<QString>{QStringLiteral("Dark")});

    // With neither reader nor writer, Attach falls back to Default although Dark was chosen just
    // before, and the next Set changes the theme without storing it.
    ThemeService::SetSetting({});
    ThemeService::Attach(&root);
    EXPECT_EQ(ThemeService::Current(), ElementTheme::Default);
    ThemeService::Set(ElementTheme::Light);
    EXPECT_EQ(ThemeService::Current(), ElementTheme::Light);
    EXPECT_TRUE(LooksLight(root));
    EXPECT_EQ(AppSettings::Current().Theme, QStringLiteral("Dark"));
    // Still the single "Dark" from the first Set; the later Light never reached the old writer.
    EXPECT_EQ(written.size(), 1u);
    ThemeService::Set(ElementTheme::Default);
}

TEST(ThemeService, AnUnknownOrAbsentStoredThemeIsDefault)
{
    // A value Parse doesn't know and no value at all must end the same way: Default, with no
    // palette set on the root.
    for (const std::optional<QString>& stored :
         {std::optional<QString>(QStringLiteral("7")), std::optional<QString>()}) {
        AppSettings::Current().Theme = stored;
        QWidget root;
        ThemeService::Attach(&root);
        EXPECT_EQ(ThemeService::Current(), ElementTheme::Default);
        EXPECT_FALSE(root.testAttribute(Qt::WA_SetPalette));
    }
}

TEST(ThemeService, ThemedGivesTheCurrentThemeAndPassesTheElementToTheJournal)
{
    QWidget root;
    AppSettings::Current().Theme = QStringLiteral("Light");
    ThemeService::Attach(&root);
    // Differs from the theme read at Attach, so the dialog has to follow the latest Set.
    ThemeService::Set(ElementTheme::Dark);
    std::vector<QWidget*> journal;
    ThemeService::SetFocusJournalHook([&](QWidget* element) { journal.push_back(element); });

    QDialog dialog(&root);
    // Themed returns the same pointer it was given, so a call can wrap an element where it is
    // used.
    EXPECT_EQ(ThemeService::Themed(&dialog), &dialog);
    EXPECT_TRUE(LooksDark(dialog));
    EXPECT_EQ(journal, std::vector<QWidget*>{&dialog});

    // The hook refers to the local journal, so it has to be cleared before the journal goes out of
    // scope.
    ThemeService::SetFocusJournalHook({});
    ThemeService::Set(ElementTheme::Default);
}
