// Quick Entry follows a theme switch made while it is open: its buttons, their glyphs and the tag chips
// are drawn in the new theme, measured as painted.
#include "Quillmere.Foundation/TimeProvider.h"
#include "Quillmere.Tasks.App/Controls/TagChip.h"
#include "Quillmere.Tasks.App/Controls/TagsPaneStore.h"
#include "Quillmere.Tasks.App/Controls/ThemeService.h"
#include "Quillmere.Tasks.App/Host/AppData.h"
#include "Quillmere.Tasks.App/QuickEntry/QuickEntryWindow.h"
#include "Quillmere.Tasks.Sync.Client/DeviceClock.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Client/StoreWriter.h"

#include "tests/Quillmere.Tasks.App/Contrast.h"
#include "tests/Quillmere.Tasks.App/Host/HostTestSupport.h"
#include "tests/Quillmere.Tasks.App/Lists/ListTestSupport.h"

#include <QPushButton>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace Quillmere::Tasks::App;
using Quillmere::Foundation::Date;
using Quillmere::Tasks::Sync::Client::Commands::QuickEntryPlace;
using namespace Quillmere::Testing;

namespace {

constexpr double TextNeeds = 4.5;
// A glyph is a graphic: it needs 3:1 against what it stands on.
constexpr double GlyphNeeds = 3.0;

// The strongest contrast a pixel of the picture has against the ground, as it shows over it.
double StrongestOver(const QImage& picture, const QColor& ground)
{
    double strongest = 1;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (const QColor pixel = picture.pixelColor(x, y); pixel.alpha() > 0)
                strongest = std::max(strongest, ContrastRatio(Over(pixel, ground), ground));
    return strongest;
}

class QuickEntryTheme : public OpenStoreFixture {
protected:
    void SetUp() override
    {
        OpenStoreFixture::SetUp();
        Pumped(nullptr, AppData::Writer()->Run<void>(
                            [clock = AppData::Clock()](Quillmere::Tasks::Sync::Client::LocalStore& store) {
                                Controls::TagsPaneStore::Create(store, *clock, u"tag-home"_qs, u"home"_qs);
                            }));
    }
    void TearDown() override
    {
        ThemeService::Set(ElementTheme::Default);
        OpenStoreFixture::TearDown();
    }

    static void Settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    // Each shown button's text reads on its face and its glyph stands out from it, and each tag chip's
    // title reads on its fill; every face and fill is as dark as the theme is.
    void ExpectInTheme(const QString& what, QuickEntryWindow* window, bool dark)
    {
        SCOPED_TRACE(what.toStdString());
        Settle();
        const QImage shot = window->grab().toImage();
        const auto inWindow = [window](const QWidget* widget, const QRect& rect) {
            return rect.translated(widget->mapTo(window, QPoint(0, 0)));
        };
        int buttons = 0;
        for (QPushButton* button : window->findChildren<QPushButton*>()) {
            // a disabled button (Save without a title) is greyed on purpose
            if (!button->isVisible() || !button->isEnabled() || button->text().isEmpty())
                continue;
            ++buttons;
            SCOPED_TRACE(button->objectName().toStdString() + " \"" + button->text().toStdString() + '"');
            // inside the frame; the text stands right of a glyph
            QRect inner = inWindow(button, button->rect().adjusted(4, 4, -4, -4));
            const QColor face = CommonestIn(shot, inner);
            EXPECT_EQ(face.lightness() < 128, dark) << "a face of " << face.name().toStdString();
            if (!button->icon().isNull()) {
                const QImage glyph = button->icon().pixmap(button->iconSize(), window->devicePixelRatioF()).toImage();
                const double stands = StrongestOver(glyph, face);
                EXPECT_GE(stands, GlyphNeeds) << "the glyph at " << stands << ":1 on " << face.name().toStdString();
                inner.setLeft(inner.center().x());
            }
            const double reads = StrongestIn(shot, inner, face);
            EXPECT_GE(reads, TextNeeds) << "the text at " << reads << ":1 on " << face.name().toStdString();
        }
        EXPECT_GE(buttons, 3);
        for (Controls::TagChip* chip : window->findChildren<Controls::TagChip*>()) {
            SCOPED_TRACE("tag chip " + chip->Title().toStdString());
            const QRect inner = inWindow(chip, chip->rect().adjusted(2, 2, -2, -2));
            const QColor fill = CommonestIn(shot, inner);
            EXPECT_EQ(fill.lightness() < 128, dark) << "a fill of " << fill.name().toStdString();
            const double reads = StrongestIn(shot, inner, fill);
            EXPECT_GE(reads, TextNeeds) << "the title at " << reads << ":1 on " << fill.name().toStdString();
        }
    }

    std::shared_ptr<Quillmere::Foundation::FakeTimeProvider> time = std::make_shared<Quillmere::Foundation::FakeTimeProvider>(
        Quillmere::Foundation::Instant::FromDateAndTime(Date::FromYmd(2024, 5, 1), 12, 0, 0), QTimeZone("UTC"));
};

// Quick Entry opened in one theme, as it opens (the Inbox's glyph on the destination, every button) and
// with a When value (its glyph on its chip), a deadline and a tag chosen, then switched to the other.
TEST_F(QuickEntryTheme, ButtonsGlyphsAndTagChipsFollowASwitchMadeWhileItIsOpen)
{
    const LanguageScope language(u"en-US"_qs);
    struct Switch {
        ElementTheme First;
        ElementTheme Then;
    };
    for (const Switch s : {Switch{ElementTheme::Light, ElementTheme::Dark}, Switch{ElementTheme::Dark, ElementTheme::Light}}) {
        for (const bool chosen : {false, true}) {
            const QString what = ThemeService::Name(s.First) + u" then "_qs + ThemeService::Name(s.Then) +
                                 (chosen ? u", with choices"_qs : u", as it opens"_qs);
            ThemeService::Set(s.First);
            QuickEntryWindow window([](const QuickEntryWindow::Saved&) {}, time);
            window.setAttribute(Qt::WA_DeleteOnClose, false);
            if (chosen) {
                QuickEntryWindow::Saved saved;
                saved.Draft.Title = u"Plan"_qs;
                saved.Draft.Place = QuickEntryPlace::Today;
                saved.Draft.WhenDate = Date::FromYmd(2024, 5, 1).ToIso();
                saved.Draft.Deadline = Date::FromYmd(2024, 5, 4).ToIso();
                saved.Draft.Tags = {u"tag-home"_qs};
                saved.Today = Date::FromYmd(2024, 5, 1);
                saved.DestinationTitle = u"Today"_qs;
                window.Restore(saved);
            }
            window.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
            ExpectInTheme(what + u" (before the switch)"_qs, &window, s.First == ElementTheme::Dark);

            ThemeService::Set(s.Then);
            ExpectInTheme(what, &window, s.Then == ElementTheme::Dark);
            window.close();
        }
    }
}

} // namespace
