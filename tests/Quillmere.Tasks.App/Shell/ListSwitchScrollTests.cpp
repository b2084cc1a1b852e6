// A list switched to opens at its top, whatever the list shown before it was scrolled to; a switch that
// reveals a row (Show in project) opens where that row is in view. Through the shell page in a shown
// window, over a store with a long list in every built-in list.

#include "Quillmere.Tasks.App/Lists/Items.h"
#include "Quillmere.Tasks.App/Lists/RowContainer.h"
#include "Quillmere.Tasks.App/Lists/SurfaceListView.h"
#include "Quillmere.Tasks.App/Lists/TodoItem.h"
#include "Quillmere.Tasks.App/Lists/TodoListView.h"
#include "Quillmere.Tasks.App/Shell/ShellPage.h"
#include "Quillmere.Tasks.App/Shell/ShellQuickFind.h"
#include "Quillmere.Tasks.Sync.Client/Placements.h"

#include "tests/Quillmere.Tasks.App/Shell/ShownShellFixture.h"

#include <QScrollBar>

#include <gtest/gtest.h>

using namespace Quillmere::Tasks::App;
using Quillmere::Testing::RunUntil;

namespace {

constexpr int RowsPerList = 45;

class ListSwitchScrollTest : public Quillmere::Testing::ShownShellFixture {
protected:
    // RowsPerList to-dos in the list, each given the extra fields, in one write.
    void Seed(const QString& prefix, const QList<std::pair<QString, QString>>& extra, bool dated = false)
    {
        QList<LocalField> fields;
        for (int i = 0; i < RowsPerList; ++i) {
            const QString id = prefix + QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
            fields.append({u"todo"_qs, id, u"title"_qs, Text(prefix + u" to-do "_qs + QString::number(i))});
            for (const auto& [field, json] : extra)
                fields.append({u"todo"_qs, id, field, json});
            // Upcoming rows on days of their own, so the list holds day headers too.
            if (dated)
                fields.append({u"todo"_qs, id, u"when_date"_qs,
                               Text(QDate(2024, 5, 2).addDays(i / 3).toString(Qt::ISODate))});
        }
        Write(fields);
    }

    void SeedEveryList()
    {
        Seed(u"inbox"_qs, {{u"inbox"_qs, u"true"_qs}});
        Seed(u"today"_qs, {{u"when_date"_qs, Text(u"2024-05-01"_qs)}});
        Seed(u"upcoming"_qs, {}, true);
        Seed(u"anytime"_qs, {});
        Seed(u"someday"_qs, {{u"when_date"_qs, Text(u"someday"_qs)}});
        Seed(u"logbook"_qs, {{u"status"_qs, Text(u"completed"_qs)},
                             {u"completed_at"_qs, Text(u"2024-04-20T10:00:00.0000000Z"_qs)}});
        Seed(u"trash"_qs, {{u"trashed"_qs, u"true"_qs}});
    }

    Views::TodoListView* List() const { return page->TodoList(); }
    QScrollBar* Bar() const { return List()->ListControl()->verticalScrollBar(); }

    // The shell shows the list with its rows laid out.
    void Open(const QString& key)
    {
        page->Select(key);
        QCoreApplication::processEvents();
        ASSERT_EQ(page->CurrentKey(), key);
        ASSERT_TRUE(RunUntil(nullptr, [&] { return List()->Items().Count() > 0; })) << key.toStdString();
        List()->ListControl()->LayoutNow();
    }

};

const QString BuiltIn[] = {u"list:inbox"_qs,   u"list:today"_qs,   u"list:upcoming"_qs, u"list:anytime"_qs,
                           u"list:someday"_qs, u"list:logbook"_qs, u"list:trash"_qs};

} // namespace

TEST_F(ListSwitchScrollTest, EveryBuiltInListOpensAtItsTopAfterAnotherWasScrolledToItsEnd)
{
    SeedEveryList();
    Show();
    for (int i = 0; i < 7; ++i) {
        // The list before it in the table (the last one before the first), scrolled to its end by the
        // keyboard: Ctrl+End selects the last row and brings it into view.
        const QString& from = BuiltIn[(i + 6) % 7];
        const QString& to = BuiltIn[i];
        SCOPED_TRACE((from + u" -> "_qs + to).toStdString());
        Open(from);
        ASSERT_TRUE(List()->FocusFirstRow());
        Press(Qt::Key_End, Qt::ControlModifier);
        List()->ListControl()->LayoutNow();
        ASSERT_GT(Bar()->maximum(), 0) << "the list must be longer than the window";
        ASSERT_EQ(Bar()->value(), Bar()->maximum()) << "the list before the switch stands at its end";

        Open(to);
        QCoreApplication::processEvents();
        List()->ListControl()->LayoutNow();
        ASSERT_GT(Bar()->maximum(), 0) << "the list switched to must be longer than the window";
        EXPECT_EQ(Bar()->value(), 0);
        // Its first row shows at the top of the viewport.
        QObject* first = List()->Items().Rows().first();
        Views::RowContainer* container = List()->ListControl()->ContainerFor(first);
        ASSERT_NE(container, nullptr);
        EXPECT_EQ(container->mapTo(List()->ListControl()->viewport(), QPoint(0, 0)).y(), 0);
    }
}

TEST_F(ListSwitchScrollTest, ScrollingByTheBarAloneIsForgottenToo)
{
    SeedEveryList();
    Show();
    Open(u"list:someday"_qs);
    Bar()->setValue(Bar()->maximum());
    ASSERT_GT(Bar()->value(), 0);
    Open(u"list:trash"_qs);
    QCoreApplication::processEvents();
    EXPECT_EQ(Bar()->value(), 0);
    // Back to the first list: it too opens at its top, not where it was left.
    Bar()->setValue(Bar()->maximum() / 2);
    Open(u"list:someday"_qs);
    QCoreApplication::processEvents();
    EXPECT_EQ(Bar()->value(), 0);
}

TEST_F(ListSwitchScrollTest, ShowInProjectOpensTheProjectWithTheRevealedRowInView)
{
    Project(u"p"_qs, u"Garden"_qs);
    // A long project whose last to-do is also in Today.
    QList<LocalField> fields;
    for (int i = 0; i < RowsPerList; ++i) {
        const QString id = u"g"_qs + QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
        fields.append({u"todo"_qs, id, u"title"_qs, Text(u"Garden to-do "_qs + QString::number(i))});
        fields.append({u"todo"_qs, id, u"placement"_qs,
                       Quillmere::Tasks::Sync::Client::FieldJson::Of(Quillmere::Tasks::Sync::Client::TodoPlacement{
                           u"p"_qs, std::nullopt, std::nullopt, u"r"_qs + id})});
    }
    Write(fields);
    const QString last = u"g"_qs + QString::number(RowsPerList - 1);
    Set(u"todo"_qs, last, u"when_date"_qs, Text(u"2024-05-01"_qs));
    Seed(u"today"_qs, {{u"when_date"_qs, Text(u"2024-05-01"_qs)}});
    Show();

    Open(u"list:today"_qs);
    TodoItem* item = ShownTodo(last);
    ASSERT_NE(item, nullptr);
    List()->SelectOnly(item);
    List()->ListControl()->ScrollIntoView(item);
    List()->ListControl()->LayoutNow();

    ASSERT_TRUE(page->QuickFind().RevealParent(item));
    ASSERT_TRUE(RunUntil(nullptr, [&] {
        return page->CurrentKey() == u"project:p"_qs && List()->SelectedTodo() && List()->SelectedTodo()->Id() == last;
    }));
    Views::SurfaceListView* list = List()->ListControl();
    list->LayoutNow();
    ASSERT_GT(Bar()->maximum(), 0) << "the project must be longer than the window";
    TodoItem* revealed = List()->SelectedTodo();
    EXPECT_TRUE(list->IsInSight(revealed));
    const QRect rect = list->RowRect(revealed);
    EXPECT_GE(rect.top(), Bar()->value());
    EXPECT_LE(rect.bottom(), Bar()->value() + list->viewport()->height());
    // The project's last row needs the list scrolled: it is in view by the reveal, not by chance.
    EXPECT_GT(Bar()->value(), 0);
}
