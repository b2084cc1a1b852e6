// The list's header command (Empty Trash) stands a layout's spacing above the tag filter bar; a list
// without a command keeps no gap above its bar.
#include "Quillmere.Tasks.App/Lists/TagFilterBar.h"
#include "Quillmere.Tasks.App/Lists/TodoListView.h"
#include "Quillmere.Tasks.App/Shell/ShellPage.h"

#include "tests/Quillmere.Tasks.App/Shell/ShellTestSupport.h"

#include <QApplication>
#include <QPushButton>
#include <QStyle>

#include <gtest/gtest.h>

using namespace Quillmere::Tasks::App;
using Quillmere::Testing::RunUntil;

namespace {

class ShellListHeaderCommandTest : public Quillmere::Testing::ShellFixture {};

TEST_F(ShellListHeaderCommandTest, EmptyTrashKeepsTheLayoutsSpacingAboveTheTagFilterBar)
{
    Write({{u"tag"_qs, u"g1"_qs, u"title"_qs, Text(u"Garden"_qs)}, {u"tag"_qs, u"g1"_qs, u"rank"_qs, Text(u"A"_qs)}});
    for (const QString& id : {u"t1"_qs, u"t2"_qs}) {
        Todo(id, id);
        Set(u"todo"_qs, id, u"tags"_qs, u"[\"g1\"]"_qs);
    }
    Set(u"todo"_qs, u"t1"_qs, u"trashed"_qs, u"true"_qs);
    Complete(u"t2"_qs);
    ShellPage page(time);
    page.resize(1000, 700);
    page.show();
    Views::TodoListView* list = page.TodoList();
    const auto top = [&](const QWidget* w) { return w->mapTo(list, QPoint()).y(); };
    const int spacing = list->style()->pixelMetric(QStyle::PM_LayoutVerticalSpacing, nullptr, list);
    ASSERT_GT(spacing, 0);

    page.Select(u"list:trash"_qs);
    QPushButton* command = list->HeaderCommandButton();
    ASSERT_TRUE(RunUntil(nullptr, [&] { return command->isVisible() && list->TagFilter()->isVisible(); }));
    QApplication::processEvents();
    EXPECT_EQ(top(list->TagFilter()) - (top(command) + command->height()), spacing);

    // The Logbook has no command: its bar stands at the list's top.
    page.Select(u"list:logbook"_qs);
    ASSERT_TRUE(RunUntil(nullptr, [&] { return !command->isVisible() && list->TagFilter()->isVisible(); }));
    QApplication::processEvents();
    EXPECT_EQ(top(list->TagFilter()), 0);
}

} // namespace
