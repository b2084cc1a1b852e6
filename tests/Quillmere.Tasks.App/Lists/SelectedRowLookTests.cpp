// A selected row's texts read at 4.5:1 on the selection in the light and the dark theme, as painted:
// the move picker's target names, and a list row's title and project line. The selection stands out
// from the rows around it.
#include "tests/Quillmere.Tasks.App/Contrast.h"
#include "tests/Quillmere.Tasks.App/Controls/PickerTestSupport.h"
#include "tests/Quillmere.Tasks.App/Lists/ListKeysTestSupport.h"

#include "Quillmere.Tasks.App/Controls/ThemeService.h"
#include "Quillmere.Tasks.App/Lists/DeadlinesList.h"
#include "Quillmere.Tasks.App/Lists/MovePicker.h"
#include "Quillmere.Tasks.App/Lists/TodoRow.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

using namespace Quillmere::Tasks::App;
using Quillmere::Tasks::Sync::Client::Commands::MoveKind;
using Quillmere::Tasks::Sync::Client::Commands::MoveTarget;
using Quillmere::Testing::CommonestIn;
using Quillmere::Testing::ContrastRatio;
using Quillmere::Testing::StrongestIn;
using Quillmere::Testing::WaitUntil;

namespace {

// Compared with "at least", so a ratio of exactly 4.5 passes. The checks that are not about text
// use their own lower bounds: 3.0 for the selection's edge and 1.1 for its fill.
constexpr double TextNeeds = 4.5;

struct ThemeCase {
    // Reaches only SCOPED_TRACE, so a failure inside the loop tells which theme it came from.
    const char* Name;
    ElementTheme Theme;
};
constexpr ThemeCase Themes[] = {{"light", ElementTheme::Light}, {"dark", ElementTheme::Dark}};

} // namespace

// Measures pixels grabbed from a shown picker, not the theme's colour values, so it covers what
// the row really paints. Each theme gets a new picker and is measured twice, once with focus in
// the list and once in the search box.
TEST(SelectedRowLook, TheMovePickersSelectedTargetReadsInBothThemes)
{
    PickerTestSupport::UiLanguage language(QStringLiteral("en-US"));
    // Bind takes the address of this list, so it stands outside the loop and outlives each picker.
    const QList<MoveTarget> targets{{MoveKind::Inbox, std::nullopt, u"Inbox"_qs, std::nullopt},
                                    {MoveKind::Today, std::nullopt, u"Today"_qs, std::nullopt},
                                    {MoveKind::Someday, std::nullopt, u"Someday"_qs, std::nullopt}};
    for (const ThemeCase& t : Themes) {
        SCOPED_TRACE(t.Name);
        Controls::MovePicker picker;
        ThemeService::Apply(&picker, t.Theme);
        picker.Bind(&targets, 1);
        picker.resize(320, 300);
        picker.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
        QListWidget* list = picker.TargetList();
        // The measurements below take row 0 as the selected row and row 1 as an unselected one, so
        // the test stops here if another row is current.
        ASSERT_EQ(list->currentRow(), 0);
        // With the keyboard in the list, as after Down from the search box, and in the search box.
        for (QWidget* focus : {static_cast<QWidget*>(list), static_cast<QWidget*>(picker.SearchBox())}) {
            focus->setFocus();
            // Handles the focus change and the repaints it posts before the picture is taken.
            QCoreApplication::processEvents();
            // The viewport is grabbed, not the whole list, because visualItemRect answers in
            // viewport coordinates.
            const QImage shot = list->viewport()->grab().toImage();
            const QRect selected = list->visualItemRect(list->item(0));
            const QRect other = list->visualItemRect(list->item(1));
            // The commonest colour in a row's rectangle stands for its background, since the
            // letters cover far fewer pixels than the fill.
            const QColor selection = CommonestIn(shot, selected);
            const QColor plain = CommonestIn(shot, other);
            const QWidget* row = list->itemWidget(list->item(0));
            // The name's label is found by its text, as the row may hold other labels; measuring
            // the whole row could let another part of it pass for the name.
            const QLabel* title = nullptr;
            for (const QLabel* label : row->findChildren<QLabel*>())
                if (label->text() == u"Inbox"_qs)
                    title = label;
            ASSERT_NE(title, nullptr);
            const QRect name(title->mapTo(list->viewport(), QPoint(0, 0)), title->size());
            EXPECT_GE(StrongestIn(shot, name, selection), TextNeeds) << "selected name";
            // A strip 2 wide and 3 high at the row's left edge, around its middle: for a row from
            // y 0 to 39 the centre is 19 and the strip covers 18 to 20. It is compared with the
            // unselected row's background, not with the selection's.
            EXPECT_GE(StrongestIn(shot, QRect(selected.left(), selected.center().y() - 1, 2, 3), plain), 3.0)
                << "the selection's edge";
            EXPECT_GE(StrongestIn(shot, other, plain), TextNeeds) << "other name";
        }
    }
}

namespace {

class SelectedListRowLookTest : public Quillmere::Testing::ListViewWindow {
protected:
    void TearDown() override
    {
        // A failed ASSERT leaves the test body before its own Unbind, so the view is unbound here
        // too, ahead of the base class's teardown.
        if (view)
            view->Unbind();
        ListViewWindow::TearDown();
    }
};

} // namespace

// A to-do of a project in a list that shows projects: selected, its title and its project line read on
// the selection, and the line lies inside the row.
TEST_F(SelectedListRowLookTest, ASelectedRowsProjectLineReadsInBothThemes)
{
    // Both to-dos sit in the same project and have a deadline, so both rows appear in the
    // deadlines list, one to select and one to compare with.
    q.Project(u"p-garden"_qs, u"Garden"_qs);
    q.Todo(u"a"_qs, u"Buy seeds"_qs);
    q.Place(u"a"_qs, u"p-garden"_qs, std::nullopt, std::nullopt, u"a1"_qs);
    q.Field(u"a"_qs, u"deadline"_qs, q.Text(u"2024-05-20"_qs));
    q.Todo(u"b"_qs, u"Cut hedge"_qs);
    q.Place(u"b"_qs, u"p-garden"_qs, std::nullopt, std::nullopt, u"a2"_qs);
    q.Field(u"b"_qs, u"deadline"_qs, q.Text(u"2024-05-21"_qs));
    Start();
    Views::DeadlinesList deadlines(q.store);
    view->Bind(&deadlines, u"view:deadlines"_qs);
    view->ListControl()->LayoutNow();
    ASSERT_NE(Item(u"a"_qs), nullptr);
    ASSERT_NE(Item(u"b"_qs), nullptr);

    for (const ThemeCase& t : Themes) {
        SCOPED_TRACE(t.Name);
        // The same window changes theme on each pass, so the second pass also covers rows that
        // were already painted in the first theme.
        ThemeService::Apply(window.get(), t.Theme);
        view->SelectOnly(Item(u"a"_qs));
        QCoreApplication::processEvents();
        // Containers are looked up again on each pass, after the events have run, and not kept
        // across the theme change.
        Views::RowContainer* selected = Container(u"a"_qs);
        Views::RowContainer* other = Container(u"b"_qs);
        ASSERT_TRUE(selected && other);
        ASSERT_TRUE(selected->IsSelected());
        const Controls::TodoRow* row = selected->TodoRowControl();
        ASSERT_NE(row, nullptr);
        const Controls::TodoRow::Layout& layout = row->CurrentLayout();
        // Without a shown project line its rectangle would mean nothing, and the checks on it
        // below would prove nothing.
        ASSERT_TRUE(layout.Shows(Controls::TodoRow::Part::Subtitle));
        EXPECT_TRUE(row->rect().contains(layout.SubtitleRect));

        const QImage shot = window->grab().toImage();
        // The whole window is grabbed here, so each rectangle moves from its widget's coordinates
        // to the window's: (0, 0, 200, 40) in a widget at (10, 50) becomes (10, 50, 200, 40).
        const auto inWindow = [this](const QWidget* widget, const QRect& rect) {
            return rect.translated(widget->mapTo(window.get(), QPoint(0, 0)));
        };
        const QRect selectedRect = inWindow(selected, selected->rect());
        const QColor selection = CommonestIn(shot, selectedRect);
        const QColor plain = CommonestIn(shot, inWindow(other, other->rect()));
        // Two equal colours have a ratio of 1.0, so this fails when the selected row's fill is the
        // same as its neighbour's.
        EXPECT_GE(ContrastRatio(selection, plain), 1.1) << "the selection shows";
        EXPECT_GE(StrongestIn(shot, inWindow(row, layout.TitleRect), selection), TextNeeds) << "title";
        EXPECT_GE(StrongestIn(shot, inWindow(row, layout.SubtitleRect), selection), TextNeeds) << "project";
    }
    // The view was bound to the address of a local list, so it lets go before that list leaves
    // scope.
    view->Unbind();
}
