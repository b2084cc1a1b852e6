// The tag filter bar as painted: the More button's dots sit at its exact middle with nothing beside
// them, and the chips' titles and the dots follow the theme of the window the bar sits in, also when
// the theme changes after they were made.
#include "tests/Quillmere.Tasks.App/Contrast.h"
#include "tests/Quillmere.Tasks.App/Lists/ListTestSupport.h"

#include "Quillmere.Tasks.App/Controls/ThemeService.h"
#include "Quillmere.Tasks.App/Lists/TagFilterBar.h"

#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>

using namespace Quillmere::Tasks::App;
using Quillmere::Tasks::Sync::Client::TagNode;
using Quillmere::Testing::CommonestIn;
using Quillmere::Testing::ContrastRatio;
using Quillmere::Testing::StrongestIn;

namespace {

TagNode Node(const QString& id, const QString& title)
{
    TagNode node;
    node.Tag.Id = id;
    node.Tag.Title = title;
    return node;
}

struct ThemeCase {
    const char* Name;
    ElementTheme Theme;
};
constexpr ThemeCase Themes[] = {{"light", ElementTheme::Light}, {"dark", ElementTheme::Dark}};

// The bar in a window of the theme, with two chips (All checked) and a More button.
class TagFilterBarLook : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto* layout = new QVBoxLayout(&window);
        bar = new Controls::TagFilterBar(&window);
        layout->addWidget(bar);
        layout->addStretch(1);
        window.setAutoFillBackground(true);
        bar->Show({Node(u"x"_qs, u"Errands"_qs)}, {Node(u"z"_qs, u"Someday"_qs)}, {});
        window.resize(400, 120);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_NE(bar->MoreButton(), nullptr);
    }

    Quillmere::Testing::LanguageScope language;
    QWidget window;
    Controls::TagFilterBar* bar = nullptr;
};

} // namespace

// The dots' ink, weighed by how far each pixel stands from the button's fill, centres on the button's
// middle across and down, and the ink spans as much room above as below and left as right: no arrow
// beside it, no half-pixel lift.
TEST_F(TagFilterBarLook, TheMoreButtonsDotsSitAtItsMiddle)
{
    for (const ThemeCase& t : Themes) {
        SCOPED_TRACE(t.Name);
        ThemeService::Apply(&window, t.Theme);
        QCoreApplication::processEvents();
        // The button as painted in its window, over the bar's ground.
        QToolButton* more = bar->MoreButton();
        const QImage shot = window.grab().toImage().copy(QRect(more->mapTo(&window, QPoint(0, 0)), more->size()));
        // Inside the frame: the border and its rounded corners kept out.
        const QRect inner = shot.rect().adjusted(3, 3, -3, -3);
        const QColor fill = CommonestIn(shot, inner);
        double weight = 0;
        double x = 0;
        double y = 0;
        QRect ink;
        for (int row = inner.top(); row <= inner.bottom(); ++row)
            for (int column = inner.left(); column <= inner.right(); ++column) {
                const double w = ContrastRatio(shot.pixelColor(column, row), fill) - 1;
                if (w < 0.05)
                    continue;
                weight += w;
                x += w * column;
                y += w * row;
                ink |= QRect(column, row, 1, 1);
            }
        ASSERT_GT(weight, 0) << "no dots drawn";
        EXPECT_GE(StrongestIn(shot, inner, fill), 3.0) << "the dots show";
        const QPointF middle((shot.width() - 1) / 2.0, (shot.height() - 1) / 2.0);
        EXPECT_NEAR(x / weight, middle.x(), 0.25);
        EXPECT_NEAR(y / weight, middle.y(), 0.25);
        EXPECT_LE(std::abs((ink.top() - 0) - (shot.height() - 1 - ink.bottom())), 1)
            << "ink rows " << ink.top() << ".." << ink.bottom() << " in " << shot.height();
        EXPECT_LE(std::abs((ink.left() - 0) - (shot.width() - 1 - ink.right())), 1)
            << "ink columns " << ink.left() << ".." << ink.right() << " in " << shot.width();
        EXPECT_LT(ink.width(), shot.width() / 2 + 2) << "something beside the dots";
    }
}

// Made in the light theme and switched to the dark one (and back), the chips' titles, the checked
// chip's title on its fill and the dots read on what they stand on.
TEST_F(TagFilterBarLook, ChipsAndDotsFollowAChangeOfTheme)
{
    for (const ElementTheme theme : {ElementTheme::Light, ElementTheme::Dark, ElementTheme::Light}) {
        SCOPED_TRACE(ThemeService::Name(theme).toStdString());
        ThemeService::Apply(&window, theme);
        QCoreApplication::processEvents();
        const QImage shot = window.grab().toImage();
        QList<QToolButton*> buttons = bar->Chips();
        buttons.append(bar->MoreButton());
        for (QToolButton* button : buttons) {
            SCOPED_TRACE(button->objectName().toStdString());
            const QRect inner = QRect(button->mapTo(&window, QPoint(0, 0)), button->size()).adjusted(3, 3, -3, -3);
            const QColor ground = CommonestIn(shot, inner);
            const double needs = button == bar->MoreButton() ? 3.0 : 4.5;
            EXPECT_GE(StrongestIn(shot, inner, ground), needs) << "on " << ground.name().toStdString();
        }
        // The unchecked chips stand on the bar's own ground: the window's colour of the theme.
        const QRect errands(bar->Chips().at(1)->mapTo(&window, QPoint(0, 0)), bar->Chips().at(1)->size());
        EXPECT_EQ(CommonestIn(shot, errands.adjusted(3, 3, -3, -3)).rgb(),
                  ThemeService::PaletteOf(theme).color(QPalette::Window).rgb());
    }
}
