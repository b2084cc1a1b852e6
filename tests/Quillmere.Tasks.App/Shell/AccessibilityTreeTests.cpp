// What a screen reader finds in a populated window: the accessibility tree walked through QAccessible,
// as an AT-SPI client would read it. Every focusable control has a name in the UI language (never an
// icon glyph); every to-do row is a list item inside a list, with its check state, selection, name and
// help text; the automation id is the object name.
#include "Quillmere.Tasks.App/Cards/TodoCard.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.App/Host/AppData.h"
#include "Quillmere.Tasks.App/Lists/Items.h"
#include "Quillmere.Tasks.App/Lists/RowAccessibility.h"
#include "Quillmere.Tasks.App/Lists/RowContainer.h"
#include "Quillmere.Tasks.App/Lists/SurfaceListView.h"
#include "Quillmere.Tasks.App/Lists/TodoItem.h"
#include "Quillmere.Tasks.App/Lists/TodoListView.h"
#include "Quillmere.Tasks.App/Settings/TagEntryRow.h"
#include "Quillmere.Tasks.App/Settings/TagsPane.h"
#include "Quillmere.Tasks.App/Shell/ShellHeader.h"
#include "Quillmere.Tasks.App/Shell/ShellPage.h"

#include "tests/Quillmere.Tasks.App/Shell/AccessibleTreeWalk.h"
#include "tests/Quillmere.Tasks.App/Shell/ShellTestSupport.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

using namespace Quillmere::Tasks::App;
using Quillmere::Testing::IsGlyph;
using Quillmere::Testing::IsNameless;
using Quillmere::Testing::LanguageScope;
using Quillmere::Testing::RunUntil;
using Quillmere::Testing::ShellFixture;
using Quillmere::Testing::Walk;

namespace {

// A description of an element for failure messages: class, object name, role.
std::string Describe(QAccessibleInterface* element)
{
    const QObject* object = element->object();
    return QStringLiteral("%1 \"%2\" role %3 name \"%4\"")
        .arg(object ? QString::fromLatin1(object->metaObject()->className()) : QStringLiteral("?"),
             object ? object->objectName() : QString(), QString::number(element->role()),
             element->text(QAccessible::Name))
        .toStdString();
}

class AccessibilityTree : public ShellFixture {
protected:
    void Populate()
    {
        // Each with something its row describes (a deadline), one completed.
        for (const auto& [id, title] :
             {std::pair{u"t1"_qs, u"Buy milk"_qs}, std::pair{u"t2"_qs, u"Call the plumber"_qs},
              std::pair{u"t3"_qs, u"Pay rent"_qs}}) {
            InboxTodo(id, title);
            Set(u"todo"_qs, id, u"deadline"_qs, Text(u"2024-05-10"_qs));
        }
        Complete(u"t3"_qs);
    }

    // Every shown, focusable control without a name or with a glyph for one.
    static QStringList Unnamed(QWidget& root)
    {
        QStringList faults;
        Walk(QAccessible::queryAccessibleInterface(&root), [&](QAccessibleInterface* element) {
            const QAccessible::State state = element->state();
            if (!state.focusable || state.invisible)
                return;
            const QString name = element->text(QAccessible::Name).trimmed();
            if (IsNameless(name))
                faults.append(QString::fromStdString(Describe(element)));
        });
        return faults;
    }
};

} // namespace

TEST_F(AccessibilityTree, EveryFocusableControlHasANameAndEveryRowIsACheckableListItemInAList)
{
    Views::RowAccessibility::Install();
    Populate();
    ShellPage page(time);
    page.resize(1100, 800);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    Views::TodoListView& list = *page.TodoList();
    ASSERT_TRUE(RunUntil(nullptr, [&] { return list.Items().Rows().size() >= 2; }));
    QList<TodoItem*> todos;
    for (QObject* row : list.Items().Rows())
        if (auto* todo = qobject_cast<TodoItem*>(row))
            todos.append(todo);
    ASSERT_GE(todos.size(), 2);
    list.SelectOnly(todos.first());
    QCoreApplication::processEvents();

    // The rows: list items in a list, named by title, described, checkable, selection exposed.
    for (TodoItem* todo : todos) {
        SCOPED_TRACE(todo->Title().toStdString());
        Views::RowContainer* container = list.ListControl()->ContainerFor(todo);
        ASSERT_NE(container, nullptr);
        EXPECT_EQ(container->objectName(), u"Todo_"_qs + todo->Id());
        QAccessibleInterface* row = QAccessible::queryAccessibleInterface(container);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->role(), QAccessible::ListItem);
        EXPECT_EQ(row->text(QAccessible::Name), todo->Title());
        EXPECT_FALSE(row->text(QAccessible::Description).isEmpty());
        const QAccessible::State state = row->state();
        EXPECT_TRUE(state.checkable);
        EXPECT_EQ(state.checked, todo->Check() == TodoCheck::Completed);
        EXPECT_TRUE(state.selectable);
        EXPECT_EQ(state.selected, todo == todos.first());
        ASSERT_NE(row->parent(), nullptr);
        EXPECT_EQ(row->parent()->role(), QAccessible::List);
        // The check box works from assistive technology too: its toggle runs the row's toggle.
        ASSERT_NE(row->actionInterface(), nullptr);
        EXPECT_TRUE(row->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
        int toggled = 0;
        const auto connection = QObject::connect(todo, &TodoItem::Toggled, [&toggled] { ++toggled; });
        row->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QObject::disconnect(connection);
        EXPECT_EQ(toggled, 1);
    }

    // The list with its rows, then the open card with its fields: every focusable control named.
    QStringList faults = Unnamed(page);
    ASSERT_TRUE(list.ExpandSelection());
    ASSERT_TRUE(RunUntil(nullptr, [&] { return list.ExpandedTodo() != nullptr; }));
    QCoreApplication::processEvents();
    faults += Unnamed(page);
    // An empty list: the list control itself takes focus then.
    page.Select(u"list:someday"_qs);
    QCoreApplication::processEvents();
    faults += Unnamed(page);
    // The settings page, whose scrolling area takes focus.
    page.Select(u"settings"_qs);
    QCoreApplication::processEvents();
    faults += Unnamed(page);
    faults.removeDuplicates();
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();

    // No list item anywhere lacks its list or, for a to-do, its check state.
    Walk(QAccessible::queryAccessibleInterface(&page), [&](QAccessibleInterface* element) {
        if (element->role() != QAccessible::ListItem || element->state().invisible ||
            !qobject_cast<Views::RowContainer*>(element->object()))
            return; // a recycled container waits hidden for its next row
        auto* container = static_cast<Views::RowContainer*>(element->object());
        if (container->RowKind() == Views::RowContainer::Kind::Todo) {
            EXPECT_TRUE(element->state().checkable) << Describe(element);
        }
        EXPECT_EQ(element->parent() ? element->parent()->role() : QAccessible::NoRole, QAccessible::List)
            << Describe(element);
    });
}

TEST_F(AccessibilityTree, NamesAreInTheUiLanguageAndSeparatorsAreNotFrames)
{
    const LanguageScope german(u"de-DE"_qs);
    Views::RowAccessibility::Install();
    Populate();
    ShellPage page(time);
    page.resize(1100, 800);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    QCoreApplication::processEvents();

    // English names a German window would speak, and lines read as frames.
    const QStringList english{u"Close"_qs, u"Search"_qs, u"List menu"_qs, u"New To-Do"_qs};
    QStringList faults = Unnamed(page);
    Walk(QAccessible::queryAccessibleInterface(&page), [&](QAccessibleInterface* element) {
        if (element->state().invisible)
            return;
        if (IsGlyph(element->text(QAccessible::Name)))
            faults.append(u"Glyph: "_qs + QString::fromStdString(Describe(element)));
        if (element->state().focusable && english.contains(element->text(QAccessible::Name)))
            faults.append(u"English: "_qs + QString::fromStdString(Describe(element)));
        if (auto* frame = qobject_cast<QFrame*>(element->object());
            frame && (frame->frameShape() == QFrame::HLine || frame->frameShape() == QFrame::VLine) &&
            element->role() != QAccessible::Separator)
            faults.append(u"Line: "_qs + QString::fromStdString(Describe(element)));
    });
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
}

// Controls a screen reader reaches without Tab: the rows' hover button, the search field's clear
// button, and in the tags pane the shortcut box beside every tag, which also stands under a visible
// head. All speak the UI language.
TEST_F(AccessibilityTree, IconButtonsAndTagShortcutBoxesAreNamedInTheUiLanguage)
{
    const LanguageScope german(u"de-DE"_qs);
    Views::RowAccessibility::Install();
    Populate();
    Set(u"tag"_qs, u"g1"_qs, u"title"_qs, Text(u"Besorgungen"_qs));
    Set(u"tag"_qs, u"g1"_qs, u"shortcut"_qs, Text(u"b"_qs));
    Set(u"tag"_qs, u"g2"_qs, u"title"_qs, Text(u"Garten"_qs));
    ShellPage page(time);
    page.resize(1100, 800);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    QCoreApplication::processEvents();
    const auto nameOf = [](QWidget* widget) {
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(widget);
        return element ? element->text(QAccessible::Name) : QString();
    };

    auto* when = page.findChild<QToolButton*>(u"RowWhen"_qs);
    ASSERT_NE(when, nullptr);
    EXPECT_EQ(nameOf(when), Strings::Get(u"RowMenu_When"_qs));
    EXPECT_EQ(nameOf(when), u"Wann…"_qs);

    page.Select(u"search:milk"_qs);
    QCoreApplication::processEvents();
    QLineEdit* search = page.Header()->SearchBox();
    const QList<QToolButton*> clear = search->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(clear.size(), 1);
    EXPECT_EQ(nameOf(clear.front()), u"Suche leeren"_qs);

    Controls::TagsPane pane;
    pane.resize(360, 400);
    pane.Bind(AppData::Store(), AppData::Clock(), AppData::Writer());
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    QCoreApplication::processEvents();
    QStringList boxes;
    for (auto* row : pane.findChildren<Controls::TagEntryRow*>())
        boxes.append(nameOf(row->ShortcutBox()));
    boxes.sort();
    EXPECT_EQ(boxes, (QStringList{u"Kürzel für Besorgungen"_qs, u"Kürzel für Garten"_qs}));
    EXPECT_TRUE(pane.ShortcutHead()->isVisible());
    EXPECT_EQ(pane.ShortcutHead()->text(), u"Kürzel"_qs);
    EXPECT_EQ(pane.TitleHead()->text(), u"Tag"_qs);
    // The head stands over the boxes' column: its right edge at theirs.
    const Controls::TagEntryRow* first = pane.findChildren<Controls::TagEntryRow*>().value(0);
    ASSERT_NE(first, nullptr);
    const QRect box(first->ShortcutBox()->mapTo(&pane, QPoint(0, 0)), first->ShortcutBox()->size());
    const QRect head(pane.ShortcutHead()->mapTo(&pane, QPoint(0, 0)), pane.ShortcutHead()->size());
    EXPECT_LT(head.bottom(), box.top());
    EXPECT_NEAR(head.right(), box.right(), 2);
    const QStringList unnamed = Unnamed(pane);
    EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(u'\n').toStdString();
}
