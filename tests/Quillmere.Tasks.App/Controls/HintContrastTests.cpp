// Hint texts (a text box's placeholder, and the quiet lines that wear its colour) read at 4.5:1 in the
// light and the dark theme: from the palette, and measured on the boxes as they paint their hints.

#include "tests/Quillmere.Tasks.App/Contrast.h"
#include "tests/Quillmere.Tasks.App/Controls/PickerTestSupport.h"

#include "Quillmere.Tasks.App/Controls/FilterList.h"
#include "Quillmere.Tasks.App/Controls/ThemeService.h"
#include "Quillmere.Tasks.App/Controls/WhenPicker.h"
#include "Quillmere.Tasks.App/Lists/MovePicker.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace Quillmere::Tasks::App;
using Quillmere::Testing::ContrastRatio;
using Quillmere::Testing::Over;

namespace {

// The lowest ratio accepted, compared with EXPECT_GE, so a hint at exactly 4.5 passes.
constexpr double Needed = 4.5;

// One theme to run a test in; the name only labels a failure through SCOPED_TRACE.
struct ThemeCase {
    const char* Name;
    ElementTheme Theme;
};
constexpr ThemeCase Themes[] = {{"light", ElementTheme::Light}, {"dark", ElementTheme::Dark}};

} // namespace

TEST(HintContrast, ThePlaceholderColourReadsOnTheBaseAndTheWindowInBothThemes)
{
    for (const ThemeCase& t : Themes) {
        SCOPED_TRACE(t.Name);
        const QPalette palette = ThemeService::PaletteOf(t.Theme);
        // Qt keeps separate colours for the active and the inactive window, so a hint that reads
        // well in one group can still be too faint in the other.
        for (const auto group : {QPalette::Active, QPalette::Inactive}) {
            const QColor base = palette.color(group, QPalette::Base);
            // A placeholder colour can carry alpha, so it is laid over its ground before it is
            // measured. The window check further down lays it over again, since the same colour
            // gives another result on another ground.
            const QColor hint = Over(palette.color(group, QPalette::PlaceholderText), base);
            EXPECT_GE(ContrastRatio(hint, base), Needed) << hint.name().toStdString() << " on "
                                                         << base.name().toStdString();
            const QColor window = palette.color(group, QPalette::Window);
            EXPECT_GE(ContrastRatio(Over(palette.color(group, QPalette::PlaceholderText), window), window), Needed)
                << "on the window " << window.name().toStdString();
            // Still a hint: quieter than the text typed over it.
            EXPECT_LT(ContrastRatio(hint, base), ContrastRatio(palette.color(group, QPalette::Text), base));
        }
    }
}

TEST(HintContrast, TheBoxesPaintTheirHintsAtFourAndAHalfToOne)
{
    PickerTestSupport::UiLanguage language(QStringLiteral("en-US"));
    struct Box {
        const char* Name;
        // Answers the widget that owns everything and the box to measure. The box is a plain
        // pointer, good only while the owner lives.
        std::function<std::pair<std::unique_ptr<QWidget>, QWidget*>()> Make;
    };
    const Box boxes[] = {
        {"When box",
         [] {
             auto picker = std::make_unique<Controls::WhenPicker>();
             // Taken before the return, because moving the picker into the pair leaves the local
             // pointer null.
             QWidget* box = picker->TextBox();
             return std::pair<std::unique_ptr<QWidget>, QWidget*>(std::move(picker), box);
         }},
        {"Move search",
         [] {
             auto picker = std::make_unique<Controls::MovePicker>();
             QWidget* box = picker->SearchBox();
             return std::pair<std::unique_ptr<QWidget>, QWidget*>(std::move(picker), box);
         }},
        {"tag filter",
         [] {
             auto list = std::make_unique<Controls::FilterList>();
             list->Configure(u"Tags"_qs, u"TagSearch"_qs, u"New {0}"_qs, u"TagChoice_"_qs);
             QWidget* box = list->FilterBox();
             return std::pair<std::unique_ptr<QWidget>, QWidget*>(std::move(list), box);
         }},
        {"notes box",
         [] {
             auto notes = std::make_unique<QPlainTextEdit>();
             notes->setPlaceholderText(u"Notes"_qs);
             // Here the box is its own owner: both halves of the pair point to the same widget.
             QWidget* box = notes.get();
             return std::pair<std::unique_ptr<QWidget>, QWidget*>(std::move(notes), box);
         }},
    };
    for (const ThemeCase& t : Themes) {
        for (const Box& b : boxes) {
            SCOPED_TRACE(std::string(t.Name) + " " + b.Name);
            // Widgets are built anew for each theme and box, and go at the end of the turn, so no
            // palette or window carries over to the next.
            auto [owner, box] = b.Make();
            // Set on the owner before it is shown, so that its children inherit the theme's
            // colours by the first paint.
            owner->setPalette(ThemeService::PaletteOf(t.Theme));
            owner->resize(360, 200);
            owner->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(owner.get()));
            const QImage shot = box->grab().toImage();
            const QColor base = box->palette().color(QPalette::Base);
            // The ground the hint stands on, and the strongest ink of the hint's glyphs on it (the
            // box's frame kept out).
            const QRect inner = shot.rect().adjusted(3, 3, -3, -3);
            // Glyphs cover far less of the box than its background does, so the commonest colour
            // is taken as the ground.
            const QColor ground = Quillmere::Testing::CommonestIn(shot, inner);
            // Ties the picture to the palette: lightness runs from 0 to 255, so with a base of 255
            // a ground from 252 up passes.
            EXPECT_LE(std::abs(ground.lightness() - base.lightness()), 3);
            // Smoothed glyph edges blend into the ground and are paler than the hint's colour, so
            // the strongest pixel stands for the ink where an average would understate it.
            const double strongest = Quillmere::Testing::StrongestIn(shot, inner, ground);
            EXPECT_GE(strongest, Needed);
        }
    }
}
