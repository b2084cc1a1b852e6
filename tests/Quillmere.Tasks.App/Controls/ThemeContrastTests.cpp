// Every outline and glyph that carries meaning reads at 3:1 or more against what it stands on, in the
// light and the dark theme: computed (WCAG relative luminance) from the theme's own colours, and
// measured on the check box, the radio button, the open card and the text boxes as they are painted.
#include "tests/Quillmere.Tasks.App/Contrast.h"

#include "Quillmere.Tasks.App/Cards/TodoCard.h"
#include "Quillmere.Tasks.App/Controls/AppStyle.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.App/Controls/TagChip.h"
#include "Quillmere.Tasks.App/Controls/Theme.h"
#include "Quillmere.Tasks.App/Controls/ThemeService.h"
#include "Quillmere.Tasks.App/Controls/TodoCheckBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QSpinBox>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QStyleOptionButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace Quillmere::Tasks::App;
using Controls::Theme;

namespace {

double Contrast(const QColor& a, const QColor& b)
{
    return Quillmere::Testing::ContrastRatio(a, b);
}

using Quillmere::Testing::Over;
using Quillmere::Testing::StrongestIn;

QColor Named(const char* name, const QPalette& palette)
{
    return Theme::Color(QString::fromLatin1(name), palette);
}

// The strongest contrast any painted pixel has against the background it was painted on.
double StrongestAgainst(const QImage& image, const QColor& background)
{
    double strongest = 1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            strongest = std::max(strongest, Contrast(image.pixelColor(x, y), background));
    return strongest;
}

constexpr double Needed = 3.0;

struct ThemeCase {
    const char* Name;
    ElementTheme Theme;
};
constexpr ThemeCase Themes[] = {{"light", ElementTheme::Light}, {"dark", ElementTheme::Dark}};

} // namespace

TEST(ThemeContrast, MeaningfulOutlinesAndGlyphsReachThreeToOneInBothThemes)
{
    for (const ThemeCase& t : Themes) {
        SCOPED_TRACE(t.Name);
        const QPalette palette = ThemeService::PaletteOf(t.Theme);
        const QColor base = palette.color(QPalette::Base);     // rows, cards, text boxes
        const QColor window = palette.color(QPalette::Window); // pages, settings
        const QColor pane = window.darker(104);                // the sidebar's shade
        const QColor accent = Named("AccentFillColorDefaultBrush", palette);
        const QColor text = Named("TextFillColorPrimaryBrush", palette);
        QColor countFill = Named("TextFillColorSecondaryBrush", palette);
        countFill.setAlphaF(0.18);
        const struct Pair {
            const char* What;
            QColor Ink;
            QColor Ground;
        } pairs[] = {
            {"check box outline on a row", Named("ControlStrongStrokeColorDefaultBrush", palette), base},
            {"check box outline on a page", Named("ControlStrongStrokeColorDefaultBrush", palette), window},
            {"radio outline on a page", Named("ControlStrongStrokeColorDefaultBrush", palette), window},
            {"check mark on its filled box", Named("AccentTextFillColorPrimaryBrush", palette), accent},
            {"focus ring on a row", Named("FocusStrokeColorOuterBrush", palette), base},
            {"focus ring on a page", Named("FocusStrokeColorOuterBrush", palette), window},
            {"focus ring in the sidebar", Named("FocusStrokeColorOuterBrush", palette), pane},
            {"due badge text on its fill", Named("TextOnCriticalFillColorBrush", palette),
             Named("SystemFillColorCriticalBrush", palette)},
            {"count badge text on its fill", text, Over(countFill, pane)},
            {"placeholder text in a text box", Over(palette.color(QPalette::PlaceholderText), base), base},
        };
        for (const Pair& pair : pairs)
            EXPECT_GE(Contrast(pair.Ink, pair.Ground), Needed)
                << pair.What << ": " << pair.Ink.name().toStdString() << " on " << pair.Ground.name().toStdString();
    }
}

TEST(ThemeContrast, PaintedCheckBoxesAndRadioButtonsShowTheirOutline)
{
    Controls::AppStyle style;
    for (const ThemeCase& t : Themes) {
        SCOPED_TRACE(t.Name);
        const QPalette palette = ThemeService::PaletteOf(t.Theme);
        for (const QPalette::ColorRole ground : {QPalette::Base, QPalette::Window}) {
            SCOPED_TRACE(ground == QPalette::Base ? "on a row" : "on a page");
            const QColor background = palette.color(ground);
            QCheckBox box;
            QRadioButton radio;
            const struct Indicator {
                const char* What;
                QStyle::PrimitiveElement Element;
                QWidget* Widget;
            } indicators[] = {{"open check box", QStyle::PE_IndicatorCheckBox, &box},
                              {"radio button", QStyle::PE_IndicatorRadioButton, &radio}};
            for (const Indicator& indicator : indicators) {
                indicator.Widget->setPalette(palette);
                QStyleOptionButton option;
                option.initFrom(indicator.Widget);
                option.palette = palette;
                option.state = QStyle::State_Enabled | QStyle::State_Off;
                option.rect = QRect(2, 2, 16, 16);
                QImage image(20, 20, QImage::Format_ARGB32);
                image.fill(background);
                {
                    QPainter painter(&image);
                    style.drawPrimitive(indicator.Element, &option, &painter, indicator.Widget);
                }
                EXPECT_GE(StrongestAgainst(image, background), Needed) << indicator.What;
            }
            // The to-do rows draw their check box themselves, whatever the application's style.
            QWidget rowWidget;
            rowWidget.setPalette(palette);
            QImage row(20, 20, QImage::Format_ARGB32);
            row.fill(background);
            {
                QPainter painter(&row);
                Controls::TodoCheckBox::Paint(painter, &rowWidget, QRect(2, 2, 16, 16),
                                              QStyle::State_Enabled | QStyle::State_Off);
            }
            EXPECT_GE(StrongestAgainst(row, background), Needed) << "row check box";
        }
    }
}

// A scroll bar's handle stands out from its groove at 3:1 in both themes, so a long list shows where
// it is and how much more it holds.
TEST(ThemeContrast, TheScrollHandleShowsOnItsGroove)
{
    Controls::AppStyle style;
    for (const ThemeCase& t : Themes) {
        SCOPED_TRACE(t.Name);
        const QPalette palette = ThemeService::PaletteOf(t.Theme);
        QScrollBar bar(Qt::Vertical);
        bar.setStyle(&style);
        bar.setPalette(palette);
        bar.setRange(0, 100);
        bar.setPageStep(20);
        bar.setValue(40);
        bar.resize(bar.sizeHint().width(), 300);
        const QImage shot = bar.grab().toImage();
        QStyleOptionSlider option;
        option.initFrom(&bar);
        option.orientation = Qt::Vertical;
        option.minimum = bar.minimum();
        option.maximum = bar.maximum();
        option.pageStep = bar.pageStep();
        option.singleStep = bar.singleStep();
        option.sliderPosition = bar.value();
        option.sliderValue = bar.value();
        option.rect = bar.rect();
        const QRect handle = style.subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, &bar);
        ASSERT_TRUE(handle.isValid());
        const QColor groove = palette.color(QPalette::Window);
        EXPECT_GE(StrongestIn(shot, QRect(handle.center(), QSize(2, 2)), groove), Needed);
        // The groove beside the handle is the groove's own colour, not another shade.
        const QPoint away = handle.top() > 20 ? QPoint(handle.center().x(), handle.top() - 8)
                                               : QPoint(handle.center().x(), handle.bottom() + 8);
        EXPECT_EQ(shot.pixelColor(away).rgb(), groove.rgb());
    }
}

// A tag chip's title, as painted, reads at 4.5:1 on the chip in both themes (a style sheet of its own
// once painted it in the platform's text colour, black on the dark chip).
TEST(ThemeContrast, TagChipTitlesReadInBothThemes)
{
    for (const ThemeCase& t : Themes) {
        SCOPED_TRACE(t.Name);
        QWidget window;
        ThemeService::Apply(&window, t.Theme);
        QWidget* chip = Controls::TagChip::For(QStringLiteral("Errands"), &window);
        chip->resize(chip->sizeHint());
        window.resize(200, 60);
        window.show();
        const QImage image = chip->grab().toImage();
        const QPalette palette = ThemeService::PaletteOf(t.Theme);
        const QColor fill = Over(Named("ControlFillColorDefaultBrush", palette), palette.color(QPalette::Window));
        EXPECT_GE(StrongestAgainst(image, fill), 4.5);
    }
}

// Where the fields are: the open card's outline against the list it stands in, the notes box's edge
// against the card, and a text box's edge against a page and a card, as painted, in both themes.
TEST(ThemeContrast, TheOpenCardAndItsTextBoxesShowTheirEdges)
{
    Strings::Use(Strings::EmbeddedLookup(QStringLiteral("en-US")));
    Controls::AppStyle style; // the program's style, given to these widgets only
    for (const ThemeCase& t : Themes) {
        SCOPED_TRACE(t.Name);
        const QPalette palette = ThemeService::PaletteOf(t.Theme);
        const QColor list = palette.color(QPalette::Base); // a list's viewport, and the card's own fill
        const QColor page = palette.color(QPalette::Window);

        QWidget window;
        ThemeService::Apply(&window, t.Theme);
        window.setAutoFillBackground(true);
        window.setBackgroundRole(QPalette::Window);
        window.resize(900, 420);
        auto* listArea = new QWidget(&window);
        listArea->setAutoFillBackground(true);
        listArea->setBackgroundRole(QPalette::Base);
        listArea->setGeometry(0, 0, 460, 420);
        auto* card = new Controls::TodoCard(listArea);
        card->setGeometry(20, 20, 420, 300);
        auto* onCard = new QLineEdit(card); // as the checklist's entry box stands in the card
        onCard->setGeometry(60, 250, 200, 28);
        auto* onPage = new QLineEdit(&window);
        onPage->setGeometry(500, 40, 200, 28);
        auto* notesOnPage = new QPlainTextEdit(&window);
        notesOnPage->setGeometry(500, 100, 300, 120);
        auto* dateOnPage = new QDateEdit(&window); // as the repeat editor's end date stands
        dateOnPage->setGeometry(500, 260, 160, 28);
        auto* numberOnPage = new QSpinBox(&window); // the repeat editor's interval and count
        numberOnPage->setGeometry(500, 300, 80, 28);
        auto* choiceOnPage = new QComboBox(&window); // the repeat editor's choices
        choiceOnPage->addItem(QStringLiteral("weeks"));
        choiceOnPage->setGeometry(600, 300, 120, 28);
        window.setStyle(&style);
        for (QWidget* child : window.findChildren<QWidget*>())
            child->setStyle(&style);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();
        auto* notes = card->findChild<QWidget*>(QStringLiteral("NotesBox"));
        ASSERT_NE(notes, nullptr);
        ASSERT_TRUE(notes->isVisible());
        const QImage shot = window.grab().toImage();

        // The column of a widget where its left edge is drawn, and the one inside it, at half its height.
        const auto leftEdge = [&window](const QWidget* widget, int inset) {
            const QPoint at = widget->mapTo(&window, QPoint(inset, widget->height() / 2));
            return QRect(at.x(), at.y() - 1, 2, 3);
        };
        const struct Edge {
            const char* What;
            QRect Where;
            QColor Ground;
        } edges[] = {
            {"open card's outline on the list", leftEdge(card, 1), list},
            {"notes box's edge on the card", leftEdge(notes, 0), list},
            {"text box's edge on the card", leftEdge(onCard, 0), list},
            {"text box's edge on a page", leftEdge(onPage, 0), page},
            {"notes box's edge on a page", leftEdge(notesOnPage, 0), page},
            {"date box's edge on a page", leftEdge(dateOnPage, 0), page},
            {"number box's edge on a page", leftEdge(numberOnPage, 0), page},
            {"choice box's edge on a page", leftEdge(choiceOnPage, 0), page},
        };
        for (const Edge& edge : edges)
            EXPECT_GE(StrongestIn(shot, edge.Where, edge.Ground), Needed) << edge.What;
    }
    Strings::ResetForTesting();
}
