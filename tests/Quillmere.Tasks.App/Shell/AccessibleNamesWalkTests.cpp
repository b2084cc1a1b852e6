// Every window, page, card, picker and pane the user can open, walked as a screen reader walks them
// (through QAccessible, every window that shows), in English and in German: no button, text box, check
// box, tab or header, and no other control that takes the keyboard, goes without a name; no control
// or header reads as a number, and no choice box, spin box or text box reads as its own value (its
// name says what it is for, its value what it holds); no name is an English text in the German
// window; and nothing reports the focused state but the control that has the keyboard.
#include "Quillmere.Tasks.App/Cards/CardChecklist.h"
#include "Quillmere.Tasks.App/Cards/ChecklistItemRow.h"
#include "Quillmere.Tasks.App/Cards/TodoCard.h"
#include "Quillmere.Tasks.App/Controls/ContentDialogService.h"
#include "Quillmere.Tasks.App/Controls/IconPicker.h"
#include "Quillmere.Tasks.App/Controls/PopupHost.h"
#include "Quillmere.Tasks.App/Controls/RepeatEditor.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.App/Controls/WhenPicker.h"
#include "Quillmere.Tasks.App/Host/AppData.h"
#include "Quillmere.Tasks.App/Lists/Items.h"
#include "Quillmere.Tasks.App/Lists/ListActions.h"
#include "Quillmere.Tasks.App/Lists/ListWindows.h"
#include "Quillmere.Tasks.App/Lists/RowAccessibility.h"
#include "Quillmere.Tasks.App/Lists/TodoItem.h"
#include "Quillmere.Tasks.App/Lists/TodoListView.h"
#include "Quillmere.Tasks.App/QuickEntry/DraftChecklist.h"
#include "Quillmere.Tasks.App/QuickEntry/QuickEntryChoices.h"
#include "Quillmere.Tasks.App/QuickEntry/QuickEntryWindow.h"
#include "Quillmere.Tasks.App/Settings/KeyboardHelpWindow.h"
#include "Quillmere.Tasks.App/Settings/SettingsPage.h"
#include "Quillmere.Tasks.App/Settings/TagEntry.h"
#include "Quillmere.Tasks.App/Settings/TagsPane.h"
#include "Quillmere.Tasks.App/Shell/ShellQuickFind.h"
#include "Quillmere.Tasks.Sync.Client/FieldJson.h"
#include "Quillmere.Tasks.Sync.Client/Placements.h"

#include "tests/Quillmere.Tasks.App/Shell/AccessibleTreeWalk.h"
#include "tests/Quillmere.Tasks.App/Shell/ShownShellFixture.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QButtonGroup>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

using namespace Quillmere::Tasks::App;
using Quillmere::Testing::IsNameless;
using Quillmere::Testing::LanguageScope;
using Quillmere::Testing::Pumped;
using Quillmere::Testing::RunUntil;
using Quillmere::Testing::Walk;

namespace {

QString Describe(QAccessibleInterface* element)
{
    QString path;
    for (QAccessibleInterface* e = element; e; e = e->parent()) {
        if (const QObject* object = e->object(); object && !object->objectName().isEmpty()) {
            path = object->objectName();
            break;
        }
    }
    const QObject* object = element->object();
    return QStringLiteral("%1 \"%2\" role 0x%3 name \"%4\" (in %5)")
        .arg(object ? QString::fromLatin1(object->metaObject()->className()) : QStringLiteral("item"),
             object ? object->objectName() : QString(), QString::number(element->role(), 16),
             element->text(QAccessible::Name), path);
}

// The widget whose keyboard focus the element stands for: its own (through any focus proxy), or for
// an item of a view, the view's.
QWidget* FocusOwner(QAccessibleInterface* element)
{
    for (QAccessibleInterface* e = element; e; e = e->parent()) {
        if (auto* widget = qobject_cast<QWidget*>(e->object())) {
            while (widget->focusProxy())
                widget = widget->focusProxy();
            return widget;
        }
    }
    return nullptr;
}

// An item of one of Qt's own item views (lists, trees, tables), which reports its view's current
// item as focused, as Qt means it, whether or not the view has the keyboard. The calendar's days are
// ours and are held to the rule.
bool IsQtViewItem(QAccessibleInterface* element)
{
    const QAccessible::Role role = element->role();
    if (element->object() ||
        (role != QAccessible::ListItem && role != QAccessible::TreeItem && role != QAccessible::Cell))
        return false;
    const QAccessibleInterface* view = element->parent();
    return !view || !view->object() || view->object()->objectName() != u"qt_calendar_calendarview"_qs;
}

// A name of digits alone ("15", "2026"): what the control holds or where it stands, not what it is for.
bool IsNumber(const QString& name)
{
    bool any = false;
    for (const QChar c : name) {
        if (c.isSpace())
            continue;
        if (!c.isDigit())
            return false;
        any = true;
    }
    return any;
}

// The roles whose value is read beside their name, so that a name equal to the value names nothing.
bool HasValue(QAccessible::Role role)
{
    return role == QAccessible::ComboBox || role == QAccessible::SpinBox || role == QAccessible::EditableText;
}

// The roles a user operates, which must carry a name even when they do not take the keyboard.
bool IsControlRole(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::EditableText:
    case QAccessible::PageTab:
    case QAccessible::ComboBox:
    case QAccessible::SpinBox:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::ColumnHeader:
    case QAccessible::RowHeader:
        return true;
    default:
        return false;
    }
}

class AccessibleNames : public Quillmere::Testing::ShownShellFixture {
protected:
    void SetUp() override
    {
        ShownShellFixture::SetUp();
        Views::RowAccessibility::Install();
        // The English texts a German window must not speak: every English text of a key whose German
        // text differs.
        const QHash<QString, QString> english = Strings::EmbeddedTable(u"en-US"_qs);
        const QHash<QString, QString> german = Strings::EmbeddedTable(u"de-DE"_qs);
        QSet<QString> germanTexts;
        for (const QString& text : german)
            germanTexts.insert(text);
        for (auto it = english.begin(); it != english.end(); ++it)
            if (german.value(it.key()) != it.value() && !germanTexts.contains(it.value()))
                englishOnly.insert(it.value());
    }

    // Walks every shown window and notes what a screen reader would find wrong there. Widgets the tree
    // does not reach (the editors an item view holds in its cells, read when they take the keyboard)
    // are walked from themselves.
    void Audit(const QString& where)
    {
        QCoreApplication::processEvents();
        QWidget* focus = QApplication::focusWidget();
        QSet<const QObject*> reached;
        const auto visit = [&](QAccessibleInterface* element) {
            if (element->object())
                reached.insert(element->object());
            const QAccessible::State state = element->state();
            const QAccessible::Role role = element->role();
            const QString name = element->text(QAccessible::Name).trimmed();
            const auto fault = [&](const QString& what) {
                faults.append(where + u": "_qs + what + u": "_qs + Describe(element));
            };
            if (state.focused && FocusOwner(element) != focus && !IsQtViewItem(element))
                fault(u"focused beside the real focus"_qs);
            // A header names its column even where the view hides it: it is read all the same.
            if (role == QAccessible::ColumnHeader || role == QAccessible::RowHeader) {
                bool number = false;
                name.toInt(&number);
                if (name.isEmpty() || number)
                    fault(u"header without a name"_qs);
                return;
            }
            if (state.invisible || !(state.focusable || IsControlRole(role)))
                return;
            if (IsNameless(name))
                fault(u"unnamed"_qs);
            else if (IsControlRole(role) && IsNumber(name))
                fault(u"named by a number"_qs);
            else if (HasValue(role) && name == element->text(QAccessible::Value).trimmed())
                fault(u"named by its value"_qs);
            else if (inGerman && englishOnly.contains(name))
                fault(u"English"_qs);
        };
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible())
                Walk(QAccessible::queryAccessibleInterface(window), visit);
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (!window->isVisible())
                continue;
            // A spin box's own text box is left out of the tree on purpose: the spin box speaks for it.
            for (QWidget* widget : window->findChildren<QWidget*>())
                if (widget->isVisible() && !widget->isWindow() && !reached.contains(widget) &&
                    widget->objectName() != u"qt_spinbox_lineedit")
                    Walk(QAccessible::queryAccessibleInterface(widget), visit);
        }
    }

    void Populate()
    {
        Project(u"p1"_qs, u"Garden"_qs);
        Set(u"tag"_qs, u"g1"_qs, u"title"_qs, Text(u"Errands"_qs));
        Set(u"tag"_qs, u"g1"_qs, u"shortcut"_qs, Text(u"e"_qs));
        Person(u"c1"_qs, u"Anna"_qs);
        Todo(u"t1"_qs, u"Buy milk"_qs, u"2024-05-03"_qs, u"2024-05-10"_qs, u"p1"_qs);
        // Its checklist: a line to edit and a checked line, which shows its title in a read-only box.
        using Quillmere::Tasks::Sync::Client::ChecklistPlacement;
        using Quillmere::Tasks::Sync::Client::FieldJson;
        Set(u"checklist_item"_qs, u"c1"_qs, u"title"_qs, Text(u"Oat milk"_qs));
        Set(u"checklist_item"_qs, u"c1"_qs, u"placement"_qs, FieldJson::Of(ChecklistPlacement{u"t1"_qs, u"M"_qs}));
        Set(u"checklist_item"_qs, u"c2"_qs, u"title"_qs, Text(u"Cream"_qs));
        Set(u"checklist_item"_qs, u"c2"_qs, u"placement"_qs, FieldJson::Of(ChecklistPlacement{u"t1"_qs, u"N"_qs}));
        Set(u"checklist_item"_qs, u"c2"_qs, u"checked"_qs, u"true"_qs);
        Set(u"todo"_qs, u"t1"_qs, u"tags"_qs, Quillmere::Tasks::Sync::Client::FieldJson::Of(QStringList{u"g1"_qs}));
        Set(u"todo"_qs, u"t1"_qs, u"notes"_qs, Text(u"Two litres"_qs));
        InboxTodo(u"t2"_qs, u"Call the plumber"_qs);
        Todo(u"t3"_qs, u"Water the ferns"_qs, u"2024-05-01"_qs, std::nullopt, u"p1"_qs);
        Todo(u"t4"_qs, u"Paint the fence"_qs, u"someday"_qs);
        Complete(u"t2"_qs);
    }

    Views::TodoListView& List() const { return *page->TodoList(); }
    QList<TodoItem*> Todos() const
    {
        QList<TodoItem*> todos;
        for (QObject* row : List().Items().Rows())
            if (auto* todo = qobject_cast<TodoItem*>(row))
                todos.append(todo);
        return todos;
    }
    TodoItem* Row(const QString& id) const
    {
        for (TodoItem* todo : Todos())
            if (todo->Id() == id)
                return todo;
        return nullptr;
    }
    Views::ListWindows& Windows() const { return List().Actions().Windows(); }

    // Opens a list picker for the to-do, walks it, closes it.
    void AuditPicker(const QString& where, const std::function<bool()>& open)
    {
        ASSERT_TRUE(open()) << where.toStdString();
        Controls::PopupHost* popup = Windows().OpenPopup();
        ASSERT_NE(popup, nullptr) << where.toStdString();
        ASSERT_TRUE(RunUntil(nullptr, [&] { return popup->isVisible(); }));
        Audit(where);
        popup->close();
        QCoreApplication::processEvents();
    }

    QSet<QString> englishOnly;
    bool inGerman = false;
    QStringList faults;
};

class AccessibleNamesWalk : public AccessibleNames, public ::testing::WithParamInterface<const char16_t*> {};

TEST_P(AccessibleNamesWalk, EveryControlOfEveryWindowIsNamedInTheUiLanguage)
{
    const LanguageScope language(QString::fromUtf16(GetParam()));
    inGerman = QString::fromUtf16(GetParam()) == u"de-DE"_qs;
    Populate();
    Show();

    // The lists.
    for (const QString& key : {u"list:inbox"_qs, u"list:today"_qs, u"list:upcoming"_qs, u"list:anytime"_qs,
                               u"list:someday"_qs, u"list:logbook"_qs, u"list:trash"_qs, u"project:p1"_qs}) {
        page->Select(key);
        QCoreApplication::processEvents();
        Audit(key);
    }

    // The open card, with its field rows, the pointer over the When row.
    page->Select(u"project:p1"_qs);
    ASSERT_TRUE(RunUntil(nullptr, [&] { return Row(u"t1"_qs) != nullptr; }));
    TodoItem* milk = Row(u"t1"_qs);
    List().SelectOnly(milk);
    ASSERT_TRUE(List().ExpandSelection());
    ASSERT_TRUE(RunUntil(nullptr, [&] { return List().ExpandedTodo() == milk; }));
    auto* card = page->findChild<Controls::TodoCard*>();
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(RunUntil(nullptr, [&] { return card->isVisible() && card->WhenRow()->isVisible(); }));
    QTest::mouseMove(card->WhenRow(), card->WhenRow()->rect().center());
    Audit(u"card"_qs);

    // The card's checklist: a stored line being edited, then a new line being typed.
    ASSERT_TRUE(RunUntil(nullptr, [&] { return card->Checklist()->Rows().size() == 2; }));
    Controls::ChecklistItemRow* oats = card->Checklist()->Rows().front();
    oats->FocusTitle(true);
    ASSERT_TRUE(RunUntil(nullptr, [&] { return oats->TitleBox()->hasFocus(); }));
    Audit(u"card with a checklist line being edited"_qs);
    card->Checklist()->Start(QString());
    Controls::ChecklistItemRow* typed = nullptr;
    ASSERT_TRUE(RunUntil(nullptr, [&] {
        const QList<Controls::ChecklistItemRow*> rows = card->Checklist()->Rows();
        typed = rows.size() == 3 ? rows.back() : nullptr;
        return typed && typed->TitleBox()->hasFocus();
    }));
    Type(u"Ja"_qs);
    ASSERT_FALSE(typed->Id().has_value());
    ASSERT_EQ(typed->TitleBox()->text(), u"Ja"_qs);
    Audit(u"card with a new checklist line being typed"_qs);

    // The pickers of the selected to-do.
    AuditPicker(u"When picker"_qs, [&] { return Windows().When({milk}, nullptr); });
    ASSERT_TRUE(Windows().When({milk}, nullptr));
    auto* when = Windows().OpenPopup()->findChild<Controls::WhenPicker*>();
    ASSERT_NE(when, nullptr);
    when->AddReminderButton()->click();
    Audit(u"When picker with its reminder"_qs);
    // The calendar's year, chosen in its own box.
    auto* yearButton = when->findChild<QToolButton*>(u"qt_calendar_yearbutton"_qs);
    ASSERT_NE(yearButton, nullptr);
    yearButton->click();
    ASSERT_TRUE(RunUntil(nullptr, [&] {
        auto* year = when->findChild<QWidget*>(u"qt_calendar_yearedit"_qs);
        return year && year->isVisible();
    }));
    Audit(u"When picker choosing the year"_qs);
    Windows().OpenPopup()->close();
    AuditPicker(u"deadline picker"_qs, [&] { return Windows().Deadline({milk}, nullptr); });
    AuditPicker(u"tag picker"_qs, [&] { return Windows().Tags({milk}, nullptr); });
    AuditPicker(u"person picker"_qs, [&] { return Windows().Person({milk}, nullptr); });
    AuditPicker(u"Move picker"_qs, [&] { return Windows().Move({milk}, nullptr, std::nullopt); });

    // The repeat editor, in its dialog.
    List().Actions().SetDialogs(std::make_shared<Controls::ContentDialogService>());
    ASSERT_TRUE(Windows().Repeat({milk}, nullptr));
    QDialog* repeat = nullptr;
    ASSERT_TRUE(RunUntil(nullptr, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QDialog*>(w); dialog && dialog->isVisible())
                repeat = dialog;
        return repeat != nullptr;
    }));
    Audit(u"repeat editor"_qs);
    // Every kind of repeat, each with its own boxes, then every way to end one.
    auto* kind = repeat->findChild<QComboBox*>(u"RepeatKind"_qs);
    auto* end = repeat->findChild<QComboBox*>(u"RepeatEnd"_qs);
    auto* endDate = repeat->findChild<QDateEdit*>(u"RepeatEndDate"_qs);
    ASSERT_TRUE(kind && end && endDate);
    ASSERT_EQ(kind->count(), 5);
    ASSERT_EQ(end->count(), 3);
    for (int index = 0; index < kind->count(); ++index) {
        kind->setCurrentIndex(index);
        QCoreApplication::processEvents();
        Audit(u"repeat editor, "_qs + kind->currentText());
    }
    kind->setCurrentIndex(3); // monthly: the day, position and weekday boxes show
    QCoreApplication::processEvents();
    ASSERT_TRUE(repeat->findChild<QComboBox*>(u"RepeatMonthDay"_qs)->isVisible());
    for (int index = 0; index < end->count(); ++index) {
        end->setCurrentIndex(index);
        QCoreApplication::processEvents();
        Audit(u"repeat editor, "_qs + end->currentText());
    }
    // The end date's drop-down calendar, opened by its arrow.
    ASSERT_TRUE(endDate->isVisible());
    QTest::mouseMove(endDate, QPoint(endDate->width() - 6, endDate->height() / 2));
    QTest::mousePress(endDate, Qt::LeftButton, {}, QPoint(endDate->width() - 6, endDate->height() / 2));
    QCalendarWidget* dropDown = endDate->calendarWidget();
    ASSERT_NE(dropDown, nullptr);
    ASSERT_TRUE(RunUntil(nullptr, [&] { return dropDown->isVisible(); }));
    Audit(u"repeat editor's end date calendar"_qs);
    dropDown->window()->close();
    QCoreApplication::processEvents();
    repeat->reject();
    ASSERT_TRUE(RunUntil(nullptr, [&] { return !Windows().RepeatDialogOpen(); }));

    // Quick find with results.
    List().FocusHome(u"test"_qs);
    page->QuickFind().Open(u"milk"_qs);
    ASSERT_TRUE(page->QuickFind().IsOpen());
    Audit(u"quick find"_qs);
    page->QuickFind().Open(u"zzzz"_qs);
    Audit(u"quick find without matches"_qs);
    Press(Qt::Key_Escape);
    QCoreApplication::processEvents();

    // A new heading being titled, in the project.
    for (int i = 0; i < 3 && page->QuickFind().IsOpen(); ++i)
        Press(Qt::Key_Escape);
    ASSERT_FALSE(page->QuickFind().IsOpen());
    window->activateWindow(); // the dialogs and popups before took the window's activation along
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    page->Select(u"project:p1"_qs);
    List().FocusHome(u"test"_qs);
    QCoreApplication::processEvents();
    page->OnNewHeading();
    QLineEdit* headingTitle = nullptr;
    ASSERT_TRUE(RunUntil(nullptr, [&] {
        for (auto* box : page->findChildren<QLineEdit*>(u"HeadingTitleBox"_qs))
            if (box->isVisible() && box->hasFocus())
                headingTitle = box;
        return headingTitle != nullptr;
    }));
    Type(u"Phase one"_qs);
    Audit(u"a new heading being titled"_qs);
    Press(Qt::Key_Escape);
    QCoreApplication::processEvents();

    // The tags pane, opened from the list.
    List().FocusHome(u"test"_qs);
    ASSERT_TRUE(page->OnTagsAccelerator());
    ASSERT_TRUE(RunUntil(nullptr, [&] { return page->Settings()->TagsFlyout()->isVisible(); }));
    Audit(u"tags pane"_qs);
    // A tag being renamed, then a new tag being named.
    auto* tags = page->Settings()->TagsFlyout()->findChild<Controls::TagsPane*>();
    ASSERT_NE(tags, nullptr);
    TagEntry* errands = tags->EntryOf(u"g1"_qs);
    ASSERT_NE(errands, nullptr);
    const auto titleBoxShown = [&] {
        for (auto* box : tags->findChildren<QLineEdit*>(u"TagTitle"_qs))
            if (box->isVisible())
                return true;
        return false;
    };
    errands->SetIsEditing(true);
    ASSERT_TRUE(RunUntil(nullptr, titleBoxShown));
    Audit(u"tags pane renaming a tag"_qs);
    errands->CancelEdit();
    ASSERT_TRUE(RunUntil(nullptr, [&] { return !titleBoxShown(); }));
    tags->OnNewTag();
    ASSERT_NE(tags->Draft(), nullptr);
    ASSERT_TRUE(RunUntil(nullptr, titleBoxShown));
    Audit(u"tags pane with a new tag"_qs);
    tags->Draft()->CancelEdit();
    QCoreApplication::processEvents();
    page->Settings()->TagsFlyout()->close();
    QCoreApplication::processEvents();
    Audit(u"list after the tags pane"_qs);

    // The settings page, every section.
    page->Select(u"settings"_qs);
    QCoreApplication::processEvents();
    SettingsPage* settings = page->Settings();
    for (int section = 0; section < settings->SectionBar()->count(); ++section) {
        settings->SelectSection(static_cast<SettingsPage::Section>(section));
        QCoreApplication::processEvents();
        Audit(u"settings "_qs + settings->SectionBar()->tabText(section));
    }

    // The icon picker of an area.
    {
        Controls::PopupHost host;
        auto* icons = new Controls::IconPicker();
        icons->Bind(QStringList{u"\U0001F33B"_qs});
        host.SetContent(icons);
        host.ShowAt(page);
        QCoreApplication::processEvents();
        Audit(u"icon picker"_qs);
        host.close();
    }

    // The Quick Entry window and the keyboard help.
    {
        QuickEntryWindow entry([](const QuickEntryWindow::Saved&) {}, time);
        entry.setAttribute(Qt::WA_DeleteOnClose, false);
        entry.show();
        QCoreApplication::processEvents();
        Audit(u"Quick Entry"_qs);
        // With a When chosen and a checklist line being typed.
        entry.Choices().SetWhen(Quillmere::Tasks::Core::WhenValue{std::nullopt, true, false});
        entry.Checklist().Start();
        QCoreApplication::processEvents();
        ASSERT_TRUE(entry.WhenChip()->isVisible());
        ASSERT_NE(entry.findChild<Controls::ChecklistItemRow*>(), nullptr);
        Audit(u"Quick Entry with a When and a checklist line"_qs);
        entry.close();
    }
    KeyboardHelpWindow::Show();
    QCoreApplication::processEvents();
    Audit(u"keyboard help"_qs);
    KeyboardHelpWindow::CloseIfOpen();

    faults.removeDuplicates();
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Languages, AccessibleNamesWalk, ::testing::Values(u"en-US", u"de-DE"),
                         [](const ::testing::TestParamInfo<const char16_t*>& info) {
                             return QString::fromUtf16(info.param).remove(u'-').toStdString();
                         });

// The settings page's tab bar, hidden in the window while a list shows, is reached by a screen reader
// as soon as a popup the page owns has been opened (the tags pane is one): its current tab must not
// report the keyboard there, nor while the page shows with the keyboard elsewhere; it does while the
// bar has the keyboard.
TEST_F(AccessibleNames, AHiddenOrUnfocusedTabReportsNoFocus)
{
    Show();
    List().FocusHome(u"test"_qs);
    ASSERT_TRUE(page->OnTagsAccelerator());
    SettingsPage* settings = page->Settings();
    ASSERT_TRUE(RunUntil(nullptr, [&] { return settings->TagsFlyout()->isVisible(); }));
    settings->TagsFlyout()->close();
    ASSERT_TRUE(RunUntil(nullptr, [&] { return QApplication::activeWindow() == window; }));

    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(settings->SectionBar());
    ASSERT_NE(bar, nullptr);
    ASSERT_GE(bar->childCount(), 4);
    const auto tabStates = [&] {
        QList<std::pair<bool, bool>> states; // (selected, focused) per tab
        for (int i = 0; i < settings->SectionBar()->count(); ++i) {
            QAccessibleInterface* tab = bar->child(i);
            EXPECT_EQ(tab->role(), QAccessible::PageTab);
            EXPECT_EQ(tab->text(QAccessible::Name), settings->SectionBar()->tabText(i));
            EXPECT_EQ(bar->indexOfChild(tab), i);
            states.append({tab->state().selected, tab->state().focused});
        }
        return states;
    };
    const QList<std::pair<bool, bool>> none{{true, false}, {false, false}, {false, false}, {false, false}};
    EXPECT_FALSE(settings->isVisible());
    EXPECT_EQ(tabStates(), none) << "hidden";

    page->Select(u"settings"_qs);
    ASSERT_TRUE(RunUntil(nullptr, [&] { return settings->isVisible(); }));
    QAbstractButton* theme = settings->ThemeChoice()->buttons().value(0);
    ASSERT_NE(theme, nullptr);
    theme->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(RunUntil(nullptr, [&] { return theme->hasFocus(); }));
    EXPECT_EQ(tabStates(), none) << "the keyboard in the page";

    settings->SectionBar()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(RunUntil(nullptr, [&] { return settings->SectionBar()->hasFocus(); }));
    const QList<std::pair<bool, bool>> first{{true, true}, {false, false}, {false, false}, {false, false}};
    EXPECT_EQ(tabStates(), first) << "the keyboard on the bar";
    // A press through assistive technology selects the tab.
    bar->child(2)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(settings->SelectedSection(), SettingsPage::Section::QuickEntry);
    const QList<std::pair<bool, bool>> third{{false, false}, {false, false}, {true, true}, {false, false}};
    EXPECT_EQ(tabStates(), third);
}

} // namespace
