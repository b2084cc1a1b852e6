#include "Quillmere.Tasks.App/Shell/ShellMascot.h"

#include "Quillmere.Tasks.App/Controls/Glyphs.h"
#include "Quillmere.Tasks.App/Mascot/MascotImage.h"
#include "Quillmere.Tasks.App/Settings/SettingsPage.h"
#include "Quillmere.Tasks.App/Shell/ShellPage.h"
#include "Quillmere.Tasks.App/Shell/ShellViews.h"
#include "Quillmere.Tasks.App/Lists/ListDefinition.h"
#include "Quillmere.Tasks.App/Lists/TodoListView.h"

#include "tests/Quillmere.Tasks.App/Shell/ShellTestSupport.h"
#include "tests/common/TestSupport.h"

#include <QLabel>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Quillmere::Tasks::App;
using Quillmere::Testing::ShellFixture;

namespace {

struct MascotCase {
    const char* name;
    QSize size;
    QString key;
    bool empty;
    bool noRows;
    bool otherContent;
    std::optional<QString> glyph;
    // What shows: the picture, the glyph text, the default text.
    bool picture;
    bool glyphText;
    bool defaultText;
};

TEST(ShellMascotWidget, ShowsThePictureElseTheGlyphElseTheDefaultText)
{
    const QString logbook = Controls::Glyphs::Text(Controls::Glyphs::Logbook);
    const QSize big(600, 400);
    const MascotCase cases[] = {
        {"empty Today", big, u"list:today"_qs, true, true, false, std::nullopt, true, false, false},
        {"empty Logbook with its glyph", big, u"list:logbook"_qs, true, true, false, logbook, true, false, false},
        {"tag filter, glyph", big, u"list:logbook"_qs, true, true, true, logbook, false, true, false},
        {"tag filter, no glyph", big, u"list:today"_qs, true, true, true, std::nullopt, false, false, true},
        {"headers only", big, u"list:today"_qs, true, false, false, std::nullopt, false, false, true},
        {"a list without picture", big, u"list:upcoming"_qs, true, true, false, std::nullopt, false, false, true},
        {"blank search", big, u"search:  "_qs, true, true, false, std::nullopt, false, false, true},
        {"too small for the picture", QSize(70, 70), u"list:today"_qs, true, true, false, std::nullopt, false, false,
         true},
        {"rows", big, u"list:today"_qs, false, false, false, logbook, false, false, false},
    };
    for (const MascotCase& c : cases) {
        ShellMascot mascot;
        mascot.resize(c.size);
        mascot.Update(c.glyph, {c.key, c.empty, c.noRows, c.otherContent});
        EXPECT_EQ(mascot.IsPictureShown(), c.picture) << c.name;
        EXPECT_EQ(!mascot.GlyphText()->isHidden(), c.glyphText) << c.name;
        EXPECT_EQ(!mascot.DefaultText()->isHidden(), c.defaultText) << c.name;
        if (c.picture) {
            // The picture sits in the bottom right corner, 16 from both edges, at most 200 wide.
            const QRect place = mascot.Image()->Drawing()->geometry();
            EXPECT_EQ(place.size(), QSize(200, 200)) << c.name;
            EXPECT_EQ(mascot.Image()->mapTo(&mascot, place.bottomRight()) + QPoint(1, 1),
                      QPoint(c.size.width() - 16, c.size.height() - 16))
                << c.name;
            EXPECT_FALSE(mascot.Image()->Drawing()->isHidden()) << c.name;
        }
    }
}

TEST(ShellMascotWidget, FollowsItsSizeAndShowsTheTextWhenThePictureIsMissing)
{
    // Inside a window, as in the page: a window of its own would keep its layout's minimum size.
    QWidget window;
    window.resize(700, 500);
    auto& mascot = *new ShellMascot(&window);
    mascot.resize(600, 400);
    window.show();
    mascot.Update(std::nullopt, {u"list:trash"_qs, true, true, false});
    EXPECT_TRUE(mascot.IsPictureShown());
    EXPECT_EQ(mascot.Image()->Built(), Mascot::MascotScenario::EmptyTrash);

    // Shrunk below the picture's threshold the text takes its place; grown again the picture returns.
    mascot.resize(60, 60);
    EXPECT_FALSE(mascot.IsPictureShown());
    EXPECT_FALSE(mascot.DefaultText()->isHidden());
    mascot.resize(600, 400);
    EXPECT_TRUE(mascot.IsPictureShown());
    EXPECT_TRUE(mascot.DefaultText()->isHidden());

    // No picture file for the scenario: nothing drawn, the text shows.
    Quillmere::Testing::TempFolder empty;
    ShellMascot missing;
    missing.Image()->SetAssetFolder(empty.File(QString()) + u'/');
    missing.resize(600, 400);
    missing.Update(std::nullopt, {u"list:today"_qs, true, true, false});
    EXPECT_FALSE(missing.IsPictureShown());
    EXPECT_FALSE(missing.DefaultText()->isHidden());
}

class ShellPageMascotTest : public ShellFixture {};

TEST_F(ShellPageMascotTest, AnEmptyListShowsItsMascotInTheListItself)
{
    Project(u"p1"_qs, u"Garden"_qs);
    Todo(u"t1"_qs, u"Old seeds"_qs, std::nullopt, std::nullopt, u"p1"_qs);
    Complete(u"t1"_qs);
    Project(u"p2"_qs, u"Empty"_qs);
    AppSettings::Current().SelectedList = u"list:today"_qs;
    ShellPage page(time);
    page.resize(1100, 800);
    page.show();
    ShellMascot* mascot = page.ListViews().Mascot();

    // The mascot lies over the list view in the same cell, not below it.
    ASSERT_EQ(page.CurrentKey(), u"list:today"_qs);
    ASSERT_TRUE(page.TodoList()->IsEmpty());
    EXPECT_EQ(mascot->parentWidget(), page.TodoList()->parentWidget());
    EXPECT_TRUE(Quillmere::Testing::RunUntil(nullptr, [&] { return mascot->geometry() == page.TodoList()->geometry(); }));
    EXPECT_GT(mascot->height(), 300);
    EXPECT_TRUE(mascot->isVisible());
    EXPECT_TRUE(mascot->IsPictureShown());
    EXPECT_EQ(mascot->Image()->Built(), Mascot::MascotScenario::AllDone);
    EXPECT_TRUE(mascot->DefaultText()->isHidden());

    // An empty project shows the picture; one that still holds a completed to-do shows only the text.
    page.Select(u"project:p2"_qs);
    EXPECT_TRUE(mascot->IsPictureShown());
    page.Select(u"project:p1"_qs);
    ASSERT_TRUE(page.TodoList()->IsEmpty());
    EXPECT_FALSE(mascot->IsPictureShown());
    EXPECT_TRUE(mascot->State().OtherContent);

    // A list with rows shows neither.
    InboxTodo(u"t2"_qs, u"Buy milk"_qs);
    page.Select(u"list:inbox"_qs);
    ASSERT_FALSE(page.TodoList()->IsEmpty());
    EXPECT_FALSE(mascot->IsPictureShown());
    EXPECT_TRUE(mascot->DefaultText()->isHidden());
    EXPECT_TRUE(mascot->GlyphText()->isHidden());
}

TEST_F(ShellPageMascotTest, TheGroupTodaySettingRebuildsOnlyABoundToday)
{
    ShellPage page(time);
    page.Select(u"list:today"_qs);
    // The setting is changed on the settings page, with Today still bound behind it.
    page.Select(u"settings"_qs);
    ASSERT_EQ(page.Navigation().BoundKey(), u"list:today"_qs);
    QSignalSpy today(page.BoundDefinition(), &Views::ListDefinition::Changed);
    page.Settings()->NotifyGroupTodayChanged();
    EXPECT_EQ(today.count(), 1);

    page.Select(u"list:inbox"_qs);
    QSignalSpy inbox(page.BoundDefinition(), &Views::ListDefinition::Changed);
    page.Settings()->NotifyGroupTodayChanged();
    EXPECT_EQ(inbox.count(), 0);
}

} // namespace
