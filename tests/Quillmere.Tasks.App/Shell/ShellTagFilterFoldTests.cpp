// Thirty long tags on the rows of a shown list, at the window sizes a user gives it: the tag filter bar
// keeps to a third of the height it shares with the rows, the chips past it fold into the More menu
// (which counts them), every tag stays within reach of the mouse, the keyboard and a screen reader, a
// tag picked from the menu comes out as a picked chip, and the bar folds again as the window changes.
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.App/Controls/ThemeService.h"
#include "Quillmere.Tasks.App/Lists/ListDefinition.h"
#include "Quillmere.Tasks.App/Lists/TagFilterBar.h"
#include "Quillmere.Tasks.App/Lists/TodoItem.h"
#include "Quillmere.Tasks.App/Lists/TodoListView.h"
#include "Quillmere.Tasks.App/Shell/ShellMascot.h"
#include "Quillmere.Tasks.App/Shell/ShellViews.h"

#include "tests/Quillmere.Tasks.App/Controls/AccessibilityBus.h"
#include "tests/Quillmere.Tasks.App/Controls/AtSpiClient.h"
#include "tests/Quillmere.Tasks.App/Controls/CutMenuSight.h"
#include "tests/Quillmere.Tasks.App/Shell/ShownShellFixture.h"

#include <QAccessible>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <utility>

using namespace Quillmere::Tasks::App;
using Quillmere::Testing::RunUntil;

namespace {

const QStringList LongTitles{u"health appointments and prescriptions"_qs,
                             u"waiting on the landlord's reply"_qs,
                             u"quarterly tax paperwork & receipts"_qs,
                             u"birthday presents for the family"_qs,
                             u"garden and balcony plants"_qs,
                             u"books to read this summer"_qs,
                             u"car maintenance and insurance"_qs,
                             u"errands in the city centre"_qs,
                             u"phone calls before noon"_qs,
                             u"weekend trips with the children"_qs,
                             u"kitchen renovation quotes"_qs,
                             u"language course homework"_qs,
                             u"things to ask the doctor"_qs,
                             u"office supplies and printer ink"_qs,
                             u"newsletter ideas for next month"_qs,
                             u"emails waiting for an answer"_qs,
                             u"recipes to try at home"_qs,
                             u"volunteer shifts at the library"_qs,
                             u"bills due before the first"_qs,
                             u"photos to sort and print"_qs,
                             u"running and training plan"_qs,
                             u"neighbourhood association meetings"_qs,
                             u"music lessons and practice"_qs,
                             u"presentation for the board"_qs,
                             u"travel documents and visas"_qs,
                             u"pet care and vet visits"_qs,
                             u"cleaning the attic and cellar"_qs,
                             u"learning to repair bicycles"_qs,
                             u"gifts for colleagues leaving"_qs,
                             u"long-term savings and pension"_qs};

class ShellTagFilterFold : public Quillmere::Testing::ShownShellFixture {
protected:
    void SetUp() override
    {
        ShownShellFixture::SetUp();
        // One to-do in Today per tag, in tag-tree order; two tags no row carries.
        for (qsizetype i = 0; i < LongTitles.size(); ++i) {
            const QString id = u"k"_qs + QString::number(i + 10);
            ids.append(id);
            Tag(id, LongTitles.at(i), u"D"_qs + QString::number(i + 10));
            Todo(u"t-"_qs + id, u"To-do "_qs + QString::number(i + 1), u"2024-05-01"_qs);
            Set(u"todo"_qs, u"t-"_qs + id, u"tags"_qs, u"[\""_qs + id + u"\"]"_qs);
        }
        Tag(u"o1"_qs, u"archive of old ideas"_qs, u"F1"_qs);
        Tag(u"o2"_qs, u"someday"_qs, u"F2"_qs);
    }

    void Tag(const QString& id, const QString& title, const QString& rank)
    {
        Write({{u"tag"_qs, id, u"title"_qs, Text(title)}, {u"tag"_qs, id, u"rank"_qs, Text(rank)}});
    }

    Views::TodoListView* List() const { return page->TodoList(); }
    Controls::TagFilterBar* Bar() const { return List()->TagFilter(); }
    QWidget* Rows() const { return List()->findChild<QWidget*>(u"ListControl"_qs); }
    QToolButton* Chip(const QString& id) const { return Bar()->findChild<QToolButton*>(u"Tag_"_qs + id); }
    QAction* Entry(const QString& id) const
    {
        return Bar()->MoreMenu() ? Bar()->MoreMenu()->findChild<QAction*>(u"TagMenu_"_qs + id) : nullptr;
    }
    QSet<QString> Filter() const { return List()->Definition()->SelectedTagIds(); }
    QStringList Shown() const
    {
        QStringList shown;
        for (QObject* row : List()->Items().Rows())
            if (const auto* todo = qobject_cast<const TodoItem*>(row))
                shown.append(todo->Id());
        return shown;
    }

    void Open()
    {
        Show();
        page->Select(u"list:today"_qs);
        Settle();
        ASSERT_EQ(page->CurrentKey(), u"list:today"_qs);
        ASSERT_EQ(Bar()->Chips().size(), LongTitles.size() + 1);
    }
    // The window at the size, once the bar has folded for it and the rows have taken the rest.
    void Resize(const QSize& size)
    {
        window->resize(size);
        ASSERT_TRUE(RunUntil(nullptr, [&] { return window->size() == size; }));
        ASSERT_TRUE(RunUntil(nullptr, [&] {
            QCoreApplication::processEvents();
            return Bar()->isVisible() && Bar()->height() == Bar()->heightForWidth(Bar()->width());
        }));
        QCoreApplication::processEvents();
    }

    // The rows keep two thirds of the height they share with the bar, every tag is a shown chip or an
    // entry of the More menu (never both), the shown chips stand whole inside the bar, one beside the
    // other, and the More button counts the folded ones, on its face and to a screen reader.
    void ExpectEveryTagWithinReach()
    {
        const int rows = Rows()->height();
        const int bar = Bar()->height();
        EXPECT_GE(rows * 3, (rows + bar) * 2) << "rows " << rows << " px under a bar of " << bar << " px";
        QStringList folded;
        QList<QWidget*> shown;
        for (qsizetype i = 0; i < ids.size(); ++i) {
            SCOPED_TRACE(ids.at(i).toStdString());
            QToolButton* chip = Chip(ids.at(i));
            ASSERT_NE(chip, nullptr);
            QAction* entry = Entry(ids.at(i));
            EXPECT_NE(chip->isVisible(), entry != nullptr) << "a chip shown and in the menu, or neither";
            if (entry) {
                folded.append(ids.at(i));
                EXPECT_TRUE(entry->isCheckable());
                EXPECT_EQ(entry->text().replace(u"&&"_qs, u"&"_qs), LongTitles.at(i));
                EXPECT_EQ(entry->isChecked(), Filter().contains(ids.at(i)));
            } else {
                shown.append(chip);
                EXPECT_GE(chip->width(), chip->sizeHint().width()) << "narrower than its title";
            }
        }
        EXPECT_EQ(Bar()->FoldedIds(), folded);
        ASSERT_NE(Bar()->MoreButton(), nullptr) << "two tags no row carries are in the menu";
        ASSERT_TRUE(Bar()->MoreButton()->isVisible());
        EXPECT_NE(Entry(u"o1"_qs), nullptr);
        EXPECT_NE(Entry(u"o2"_qs), nullptr);
        shown.prepend(Bar()->Chips().first());
        shown.append(Bar()->MoreButton());
        for (qsizetype i = 0; i < shown.size(); ++i) {
            SCOPED_TRACE(shown.at(i)->objectName().toStdString());
            EXPECT_TRUE(Bar()->rect().contains(shown.at(i)->geometry())) << "cut off by the bar's edge";
            for (qsizetype j = 0; j < i; ++j)
                EXPECT_FALSE(shown.at(i)->geometry().intersects(shown.at(j)->geometry()))
                    << shown.at(j)->objectName().toStdString();
        }
        const qsizetype count = folded.size();
        if (count > 0) {
            EXPECT_EQ(Bar()->MoreButton()->text(), Strings::Plural(u"TagFilter_MoreCount"_qs, count));
            EXPECT_TRUE(Bar()->MoreButton()->text().contains(QString::number(count)));
            EXPECT_EQ(Bar()->MoreButton()->accessibleName(), Strings::Plural(u"TagFilter_MoreHidden"_qs, count));
        } else {
            EXPECT_EQ(Bar()->MoreButton()->accessibleName(), Strings::Get(u"TagFilter_MoreTags"_qs));
        }
        // As assistive technology reads them: a named button per shown chip, a named checkable entry per
        // folded one.
        for (QWidget* chip : shown.mid(1, shown.size() - 2)) {
            QAccessibleInterface* face = QAccessible::queryAccessibleInterface(chip);
            ASSERT_NE(face, nullptr);
            EXPECT_EQ(face->role(), QAccessible::Button);
            EXPECT_EQ(face->text(QAccessible::Name), LongTitles.at(ids.indexOf(chip->property("tagId").toString())));
        }
        QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(Bar()->MoreMenu());
        ASSERT_NE(menu, nullptr);
        QStringList heard;
        for (int i = 0; i < menu->childCount(); ++i) {
            QAccessibleInterface* entry = menu->child(i);
            ASSERT_NE(entry, nullptr);
            EXPECT_EQ(menu->indexOfChild(entry), i);
            if (!entry->state().checkable)
                continue;
            heard.append(entry->text(QAccessible::Name));
            // A check box, as this Qt's bridge can tell a reader: checked while its tag is picked.
            EXPECT_EQ(entry->role(), QAccessible::CheckBox);
            const auto* action = qobject_cast<QAction*>(entry->object());
            ASSERT_NE(action, nullptr);
            EXPECT_EQ(entry->state().checked, Filter().contains(action->objectName().mid(8)))
                << action->objectName().toStdString();
        }
        QStringList expected;
        for (const QString& id : folded)
            expected.append(LongTitles.at(ids.indexOf(id)));
        expected << u"archive of old ideas"_qs << u"someday"_qs;
        EXPECT_EQ(heard, expected);
    }

    QStringList ids;
};

// The window sizes a user gives it, the narrowest first.
TEST_F(ShellTagFilterFold, AtEveryWindowSizeTheRowsKeepTwoThirdsAndEveryTagIsWithinReach)
{
    Open();
    for (const QSize size : {QSize(800, 520), QSize(800, 700), QSize(1000, 700)}) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        Resize(size);
        ExpectEveryTagWithinReach();
        EXPECT_FALSE(Bar()->FoldedIds().isEmpty()) << "thirty long tags fit in a third of the list";
        EXPECT_TRUE(Bar()->Chips().at(1)->isVisible()) << "the first tags stay out";
    }
}

// A tag picked in the More menu filters the rows and comes out as a picked chip, whichever window size
// it meets; the All chip picks every row again.
TEST_F(ShellTagFilterFold, ATagPickedInTheMoreMenuFiltersAndComesOutAsAPickedChip)
{
    Open();
    Resize(QSize(800, 520));
    ASSERT_GE(Bar()->FoldedIds().size(), 2);
    const QString last = Bar()->FoldedIds().last();
    QAction* entry = Entry(last);
    ASSERT_NE(entry, nullptr);
    entry->trigger();
    Settle();
    EXPECT_EQ(Filter(), QSet<QString>{last});
    EXPECT_EQ(Shown(), QStringList{u"t-"_qs + last});
    ASSERT_TRUE(Chip(last)->isVisible());
    EXPECT_TRUE(Chip(last)->isChecked());
    EXPECT_FALSE(Bar()->FoldedIds().contains(last));
    ExpectEveryTagWithinReach();

    for (const QSize size : {QSize(1000, 700), QSize(800, 520)}) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        Resize(size);
        EXPECT_TRUE(Chip(last)->isVisible()) << "a picked chip never folds";
        ExpectEveryTagWithinReach();
    }

    QTest::mouseClick(Bar()->Chips().first(), Qt::LeftButton);
    Settle();
    EXPECT_TRUE(Filter().isEmpty());
    EXPECT_EQ(Shown().size(), ids.size());
    EXPECT_TRUE(RunUntil(nullptr, [&] { return !Chip(last)->isVisible(); })) << "it folds again once unpicked";
}

// Right walks the shown chips to the More button, Space opens its menu on its first entry, Down and
// Enter pick the next one; the keyboard stays on the More button, and Left goes back to the shown chips
// past the folded ones.
TEST_F(ShellTagFilterFold, TheKeyboardReachesTheMoreButtonAndItsEntries)
{
    Open();
    Resize(QSize(800, 520));
    const QStringList folded = Bar()->FoldedIds();
    ASSERT_GE(folded.size(), 2);
    ASSERT_TRUE(Bar()->FocusSelectedChip());
    for (int i = 0; i < ids.size() + 1 && !Bar()->MoreButton()->hasFocus(); ++i)
        Press(Qt::Key_Right);
    ASSERT_TRUE(Bar()->MoreButton()->hasFocus());

    QPointer<QMenu> menu = Bar()->MoreMenu();
    QString highlighted;
    bool opened = false;
    QTimer::singleShot(0, menu, [&] {
        opened =
            RunUntil(nullptr, [&] { return menu && menu->isVisible() && QApplication::activePopupWidget() == menu; });
        if (!opened)
            return;
        highlighted = menu->activeAction() ? menu->activeAction()->objectName() : QString();
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    Press(Qt::Key_Space);
    ASSERT_TRUE(RunUntil(nullptr, [&] { return opened && (!menu || !menu->isVisible()); }));
    Settle();
    EXPECT_EQ(highlighted, u"TagMenu_"_qs + folded.at(0));
    EXPECT_EQ(Filter(), QSet<QString>{folded.at(1)});
    EXPECT_TRUE(Chip(folded.at(1))->isVisible());
    EXPECT_TRUE(Chip(folded.at(1))->isChecked());
    // The keyboard stays on the More button (the offscreen platform leaves no window active once a popup
    // closed: the window's own focus tells where the keyboard goes back to).
    EXPECT_EQ(window->focusWidget(), Bar()->MoreButton());
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));

    // Left from the More button goes to the picked chip, the last one shown, past the folded ones.
    ASSERT_TRUE(RunUntil(nullptr, [&] { return Bar()->MoreButton()->hasFocus(); }));
    QToolButton* lastShown = nullptr;
    for (QToolButton* chip : Bar()->Chips())
        if (chip->isVisible())
            lastShown = chip;
    ASSERT_EQ(lastShown, Chip(folded.at(1)));
    Press(Qt::Key_Left);
    EXPECT_TRUE(lastShown->hasFocus());
}

// At 800x520 the More menu is taller than the window: it opens inside the window, cut to it, and the keys
// reach its last entry, which stands whole in sight. Up back to the last folded tag and Enter picks it:
// the selected row, which the tag hides, hands the selection to the row left, and the keyboard stays on
// the More button.
TEST_F(ShellTagFilterFold, AMoreMenuTallerThanTheWindowStaysInsideItAndScrollsToItsLastEntry)
{
    Open();
    Resize(QSize(800, 520));
    const QString last = Bar()->FoldedIds().last();
    ASSERT_NE(last, ids.first());
    List()->SelectOnly(ShownTodo(u"t-"_qs + ids.first()));
    ASSERT_EQ(List()->SelectedTodos().size(), 1);
    Bar()->MoreButton()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(RunUntil(nullptr, [&] { return Bar()->MoreButton()->hasFocus(); }));
    const QRect inside = QRect(window->mapToGlobal(QPoint(0, 0)), window->size()).adjusted(-1, -1, 1, 1);

    QPointer<QMenu> menu = Bar()->MoreMenu();
    int uncut = 0;
    QRect opened;
    QRect afterKeys;
    QStringList reached;
    QList<bool> whole;
    QTimer::singleShot(0, menu, [&] {
        if (!RunUntil(nullptr, [&] { return menu && menu->isVisible() && QApplication::activePopupWidget() == menu; }))
            return;
        uncut = menu->sizeHint().height();
        opened = menu->geometry();
        const QList<QAction*> entries = menu->actions();
        const auto note = [&] {
            QAction* active = menu->activeAction();
            reached.append(active ? active->objectName() : QString());
            whole.append(active && menu->rect().contains(menu->actionGeometry(active)));
        };
        for (qsizetype i = 0; i < entries.size() && menu->activeAction() != entries.last(); ++i)
            QTest::keyClick(menu, Qt::Key_Down);
        note();
        for (int i = 0; i < 3 && menu->activeAction() && menu->activeAction()->objectName() != u"TagMenu_"_qs + last;
             ++i)
            QTest::keyClick(menu, Qt::Key_Up);
        note();
        afterKeys = menu->geometry();
        QTest::keyClick(menu, Qt::Key_Return);
    });
    Press(Qt::Key_Return);
    ASSERT_TRUE(RunUntil(nullptr, [&] { return !menu || !menu->isVisible(); }));
    Settle();
    EXPECT_GT(uncut, window->height()) << "the menu fits the window: nothing to scroll";
    EXPECT_TRUE(inside.contains(opened)) << "menu " << opened.x() << "," << opened.y() << " " << opened.width() << "x"
                                         << opened.height() << " in a window at " << inside.y() + 1;
    EXPECT_EQ(afterKeys, opened) << "the menu moved or grew as it scrolled";
    EXPECT_EQ(reached, (QStringList{u"TagMenu_o2"_qs, u"TagMenu_"_qs + last}));
    EXPECT_EQ(whole, (QList<bool>{true, true})) << "an entry reached is not in sight";
    EXPECT_EQ(Filter(), QSet<QString>{last});
    EXPECT_EQ(Shown(), QStringList{u"t-"_qs + last});
    ASSERT_EQ(List()->SelectedTodos().size(), 1);
    EXPECT_EQ(List()->SelectedTodos().first()->Id(), u"t-"_qs + last);
    EXPECT_EQ(window->focusWidget(), Bar()->MoreButton()) << "the keyboard left the bar";
}

// The More menu cut to the window at 800x520 shows only whole entries between its scroll marks wherever
// the keys and the wheel take it (End, Home, Page Down, Page Up, notches either way), in both themes.
TEST_F(ShellTagFilterFold, ACutMoreMenuShowsOnlyWholeEntriesBetweenItsMarks)
{
    using Quillmere::Testing::SightOf;
    using Quillmere::Testing::WholeBetweenMarks;
    Open();
    Resize(QSize(800, 520));
    for (const ElementTheme theme : {ElementTheme::Light, ElementTheme::Dark}) {
        SCOPED_TRACE(ThemeService::Name(theme).toStdString());
        ThemeService::Apply(window, theme);
        Settle();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        Bar()->MoreButton()->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(RunUntil(nullptr, [&] { return Bar()->MoreButton()->hasFocus(); }));
        QPointer<QMenu> menu = Bar()->MoreMenu();
        ASSERT_NE(menu, nullptr);
        QStringList faults;
        int cut = 0;
        int uncut = 0;
        bool lastShown = false;
        bool firstShown = false;
        QTimer::singleShot(0, menu, [&] {
            if (!RunUntil(nullptr,
                          [&] { return menu && menu->isVisible() && QApplication::activePopupWidget() == menu; }))
                return;
            cut = menu->height();
            uncut = menu->sizeHint().height();
            const auto check = [&](const QString& when) {
                const Quillmere::Testing::MenuSight sight = SightOf(menu);
                if (!sight.Cut.isEmpty())
                    faults.append(when + u": "_qs + sight.Cut.join(u"; "_qs));
                if (sight.Whole < 3)
                    faults.append(when + u": only "_qs + QString::number(sight.Whole) + u" whole entries"_qs);
            };
            const auto wheel = [&](int delta, int times) {
                const QPoint middle = menu->rect().center();
                for (int i = 0; i < times; ++i) {
                    QWheelEvent event(middle, menu->mapToGlobal(middle), QPoint(), QPoint(0, delta), Qt::NoButton,
                                      Qt::NoModifier, Qt::NoScrollPhase, false);
                    QApplication::sendEvent(menu, &event);
                }
            };
            check(u"opened"_qs);
            QTest::keyClick(menu, Qt::Key_End);
            check(u"End"_qs);
            lastShown = WholeBetweenMarks(menu, menu->actions().last());
            QTest::keyClick(menu, Qt::Key_Home);
            check(u"Home"_qs);
            firstShown = WholeBetweenMarks(menu, menu->actions().first());
            for (int i = 1; i <= 3; ++i) {
                QTest::keyClick(menu, Qt::Key_PageDown);
                check(u"Page Down "_qs + QString::number(i));
            }
            QTest::keyClick(menu, Qt::Key_PageUp);
            check(u"Page Up"_qs);
            for (int i = 1; i <= 4; ++i) {
                wheel(-120, 1);
                check(u"a notch down "_qs + QString::number(i));
            }
            wheel(120, 1);
            check(u"a notch up"_qs);
            wheel(-120, 80);
            check(u"the wheel to the end"_qs);
            QTest::keyClick(menu, Qt::Key_Escape);
        });
        Press(Qt::Key_Return);
        ASSERT_TRUE(RunUntil(nullptr, [&] { return !menu || !menu->isVisible(); }));
        EXPECT_GT(uncut, window->height()) << "the menu fits the window: nothing to scroll";
        EXPECT_LT(cut, uncut) << "the menu was not cut";
        EXPECT_TRUE(lastShown) << "End did not bring the last entry into sight";
        EXPECT_TRUE(firstShown) << "Home did not bring the first entry back";
        EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
    }
}

// The More menu at 800x520, scrolled to its end by End and closed by Escape, ten times: each opening is
// cut to the window with its bottom mark and only whole entries, and Down walks it to its last entry
// with the highlighted one in sight at every step.
TEST_F(ShellTagFilterFold, TheMoreMenuClosedAtItsEndIsCutAndScrollsAtEveryOpening)
{
    using Quillmere::Testing::ScrollMarkOf;
    using Quillmere::Testing::SightOf;
    using Quillmere::Testing::WholeBetweenMarks;
    Open();
    Resize(QSize(800, 520));
    QPointer<QMenu> menu = Bar()->MoreMenu();
    ASSERT_NE(menu, nullptr);
    for (int opening = 1; opening <= 10; ++opening) {
        SCOPED_TRACE(testing::Message() << "opening " << opening);
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        Bar()->MoreButton()->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(RunUntil(nullptr, [&] { return Bar()->MoreButton()->hasFocus(); }));
        QStringList faults;
        bool opened = false;
        QTimer::singleShot(0, menu, [&] {
            if (!RunUntil(nullptr,
                          [&] { return menu && menu->isVisible() && QApplication::activePopupWidget() == menu; }))
                return;
            opened = true;
            const auto fault = [&](bool holds, const QString& what) {
                if (!holds)
                    faults.append(what);
            };
            const auto check = [&](const QString& when) {
                const Quillmere::Testing::MenuSight sight = SightOf(menu);
                fault(sight.Cut.isEmpty(), when + u": "_qs + sight.Cut.join(u"; "_qs));
                fault(sight.Whole >= 3, when + u": only "_qs + QString::number(sight.Whole) + u" whole entries"_qs);
                fault(!menu->activeAction() || WholeBetweenMarks(menu, menu->activeAction()),
                      when + u": the highlighted entry is out of sight"_qs);
            };
            const QWidget* down = ScrollMarkOf(menu, "MenuScrollDown");
            fault(menu->height() < menu->sizeHint().height(), u"not cut"_qs);
            fault(down && down->isVisible(), u"no bottom mark as it opened"_qs);
            check(u"opened"_qs);
            const QList<QAction*> entries = menu->actions();
            QTest::keyClick(menu, Qt::Key_Home);
            for (int i = 0; i < 20 && menu->activeAction() != entries.last(); ++i) {
                QTest::keyClick(menu, Qt::Key_Down);
                check(u"Down "_qs + QString::number(i + 1));
            }
            QTest::keyClick(menu, Qt::Key_End);
            check(u"End"_qs);
            fault(WholeBetweenMarks(menu, entries.last()), u"End: the last entry is out of sight"_qs);
            QTest::keyClick(menu, Qt::Key_Escape);
        });
        Press(Qt::Key_Return);
        ASSERT_TRUE(RunUntil(nullptr, [&] { return opened && (!menu || !menu->isVisible()); }));
        EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
        EXPECT_TRUE(Filter().isEmpty()) << "Escape picked a tag";
    }
}

// Growing the window lets folded chips out again and shrinking it folds them back, the same at the same
// size; the keyboard on a chip that folds goes to the More button.
TEST_F(ShellTagFilterFold, ResizingTheWindowFoldsTheChipsAgain)
{
    Open();
    Resize(QSize(1000, 700));
    const QStringList wide = Bar()->FoldedIds();
    Resize(QSize(800, 520));
    const QStringList narrow = Bar()->FoldedIds();
    EXPECT_GT(narrow.size(), wide.size());
    // The bar measures the More button's counts without setting them on a button: the button shown gets
    // the size it asks for itself with its count, at each width.
    EXPECT_EQ(Bar()->MoreButton()->size(), Bar()->MoreButton()->sizeHint()) << "at 800x520";
    for (const QString& id : wide)
        EXPECT_TRUE(narrow.contains(id)) << id.toStdString();
    ExpectEveryTagWithinReach();

    Resize(QSize(1000, 700));
    EXPECT_EQ(Bar()->FoldedIds(), wide);
    ExpectEveryTagWithinReach();
    EXPECT_EQ(Bar()->MoreButton()->size(), Bar()->MoreButton()->sizeHint()) << "at 1000x700";

    // the last shown chip holds the keyboard as the window narrows
    QToolButton* lastShown = nullptr;
    for (QToolButton* chip : Bar()->Chips())
        if (chip->isVisible())
            lastShown = chip;
    ASSERT_NE(lastShown, nullptr);
    lastShown->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(RunUntil(nullptr, [&] { return lastShown->hasFocus(); }));
    Resize(QSize(800, 520));
    ASSERT_FALSE(lastShown->isVisible());
    EXPECT_TRUE(Bar()->MoreButton()->hasFocus());
}

// Two tags picked that no row carries together empty the list: its empty text stands in the list's own
// area, below the bar, whose chips take two lines or more, and touches no chip, in Today and Anytime, at
// both window sizes and in both themes.
TEST_F(ShellTagFilterFold, AnEmptyListsTextStandsBelowTheBarAmongTheRows)
{
    Show();
    const auto inWindow = [this](const QWidget* widget) {
        return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
    };
    ShellMascot* mascot = page->ListViews().Mascot();
    for (const QString& key : {u"list:today"_qs, u"list:anytime"_qs}) {
        page->Select(key);
        Settle();
        ASSERT_EQ(page->CurrentKey(), key);
        List()->Definition()->SetTagFilter(QStringList{ids.at(0), ids.at(1)});
        Settle();
        ASSERT_TRUE(List()->IsEmpty()) << key.toStdString();
        for (const ElementTheme theme : {ElementTheme::Light, ElementTheme::Dark}) {
            ThemeService::Apply(window, theme);
            for (const QSize size : {QSize(800, 520), QSize(1000, 700)}) {
                SCOPED_TRACE(testing::Message() << key.toStdString() << " " << ThemeService::Name(theme).toStdString()
                                                << " " << size.width() << "x" << size.height());
                Resize(size);
                QCoreApplication::processEvents();
                QLabel* text = mascot->GlyphText()->isVisible() ? mascot->GlyphText() : mascot->DefaultText();
                ASSERT_TRUE(text->isVisible()) << "the empty list shows no text";
                const QRect drawn = inWindow(text);
                const QRect bar = inWindow(Bar());
                QSet<int> lines;
                for (QToolButton* chip : Bar()->Chips()) {
                    if (!chip->isVisible())
                        continue;
                    lines.insert(chip->y());
                    EXPECT_FALSE(drawn.intersects(inWindow(chip))) << "over the chip " << chip->text().toStdString();
                }
                EXPECT_GE(lines.size(), 2) << "the chips take one line";
                EXPECT_GE(drawn.top(), bar.bottom() + 1)
                    << "text at " << drawn.top() << ", bar down to " << bar.bottom();
                EXPECT_TRUE(inWindow(Rows()).contains(drawn))
                    << "text " << drawn.x() << "," << drawn.y() << " " << drawn.width() << "x" << drawn.height()
                    << " outside the rows' area at " << inWindow(Rows()).y();
            }
        }
        List()->Definition()->SetTagFilter(QStringList());
        Settle();
    }
}

// Over the accessibility bus, as a screen reader hears it at the narrowest window: each shown chip a
// button named by its tag, the More button naming how many are folded, and each folded tag a menu
// entry named by it.
TEST_F(ShellTagFilterFold, OverAtSpiEveryTagIsHeard)
{
    if (!Quillmere::Testing::InsideAccessibilityBus())
        return Quillmere::Testing::RunInsideAccessibilityBus();
    Quillmere::Testing::AtSpiClient reader;
    QString why;
    ASSERT_TRUE(reader.Start(&why)) << why.toStdString();
    using Read = Quillmere::Testing::AtSpiClient;
    Open();
    Resize(QSize(800, 520));
    const QStringList folded = Bar()->FoldedIds();
    ASSERT_FALSE(folded.isEmpty());

    for (qsizetype i = 0; i < ids.size(); ++i) {
        if (folded.contains(ids.at(i)))
            continue;
        SCOPED_TRACE(ids.at(i).toStdString());
        const Read::Element read = reader.Read(Chip(ids.at(i)));
        ASSERT_TRUE(read.Found);
        EXPECT_TRUE(read.Role == u"toggle button"_qs || read.Role == u"push button"_qs) << read.Role.toStdString();
        EXPECT_EQ(read.Name, LongTitles.at(i));
    }
    const Read::Element more = reader.Read(Bar()->MoreButton());
    ASSERT_TRUE(more.Found);
    EXPECT_EQ(more.Name, Strings::Plural(u"TagFilter_MoreHidden"_qs, folded.size()));

    // Every tag picked: the picked ones that do not fit fold into the menu checked; the two tags no row
    // carries stay unchecked.
    List()->Definition()->SetTagFilter(ids);
    Resize(QSize(800, 520));
    ASSERT_EQ(Filter().size(), ids.size());
    ASSERT_FALSE(Bar()->FoldedIds().isEmpty());
    QMenu* menu = Bar()->MoreMenu();
    menu->popup(Bar()->MoreButton()->mapToGlobal(QPoint(0, Bar()->MoreButton()->height())));
    ASSERT_TRUE(RunUntil(nullptr, [&] { return menu->isVisible(); }));
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(menu);
    ASSERT_NE(face, nullptr);
    QStringList heard;
    QStringList checked;
    for (int i = 0; i < face->childCount(); ++i) {
        const Read::Element entry = reader.Read(face->child(i));
        ASSERT_TRUE(entry.Found);
        if (entry.Role == u"separator"_qs)
            continue;
        // This Qt's bridge passes on no checkable state and has no role for a checkable menu entry: the
        // entry reads as a check box, checked or not.
        EXPECT_TRUE(entry.Role == u"check menu item"_qs || entry.Role == u"check box"_qs) << entry.Role.toStdString();
        if (entry.Has(Read::Checked))
            checked.append(entry.Name);
        heard.append(entry.Name);
    }
    QStringList expected;
    for (const QString& id : Bar()->FoldedIds())
        expected.append(LongTitles.at(ids.indexOf(id)));
    expected << u"archive of old ideas"_qs << u"someday"_qs;
    EXPECT_EQ(heard, expected);
    expected.removeLast();
    expected.removeLast();
    EXPECT_EQ(checked, expected);
    menu->hide();
}

// While the bar shows anew (a tag picked) and folds again as the window changes, the More button shown
// tells a reader its new name ("More tags, 31 hidden"); no widget that stays hidden tells one a name (the
// button the bar measures the More button's counts with told each count it measured: "31 more", "30
// more"...).
TEST_F(ShellTagFilterFold, OverAtSpiNoHiddenWidgetAnnouncesANameWhileTheBarFolds)
{
    if (!Quillmere::Testing::InsideAccessibilityBus())
        return Quillmere::Testing::RunInsideAccessibilityBus();
    Quillmere::Testing::AtSpiClient reader;
    QString why;
    ASSERT_TRUE(reader.Start(&why)) << why.toStdString();
    Open();
    Resize(QSize(1000, 700));
    const qsizetype wide = Bar()->FoldedIds().size();
    const QList<QPointer<QWidget>> before = [] {
        QList<QPointer<QWidget>> widgets;
        for (QWidget* widget : QApplication::allWidgets())
            widgets.append(widget);
        return widgets;
    }();
    reader.Clear();
    // A tag picked (the bar shows anew, measuring the More button's counts again), then a narrower window.
    Entry(Bar()->FoldedIds().first())->trigger();
    Settle();
    ASSERT_EQ(Filter().size(), 1);
    Resize(QSize(800, 520));
    ASSERT_NE(Bar()->FoldedIds().size(), wide);
    ASSERT_TRUE(reader.WaitEvent(Bar()->MoreButton(), u"property-change"_qs, u"accessible-name"_qs, 0))
        << "the More button shown told no new name";
    QCoreApplication::processEvents();
    for (const QPointer<QWidget>& widget : before) {
        if (!widget || widget->isVisible())
            continue;
        for (const auto& event : reader.EventsFor(widget))
            EXPECT_FALSE(event.Kind == u"property-change"_qs && event.Detail == u"accessible-name"_qs)
                << widget->metaObject()->className() << " " << widget->objectName().toStdString()
                << " told a name while hidden";
    }
}

// Every accessibility event the program sends for a widget while that widget is hidden, but the one
// telling that it hid; read as the program sends it (the bridge passes events on on its own time, when
// the widget may have shown again). One at a time.
class HiddenWidgetEvents {
public:
    HiddenWidgetEvents()
    {
        Current() = this;
        QAccessible::installUpdateHandler(&Record);
    }
    ~HiddenWidgetEvents()
    {
        QAccessible::installUpdateHandler(nullptr);
        Current() = nullptr;
    }
    HiddenWidgetEvents(const HiddenWidgetEvents&) = delete;
    HiddenWidgetEvents& operator=(const HiddenWidgetEvents&) = delete;

    // The events' types, in hexadecimal, sent for the widget while hidden.
    QStringList For(const QObject* widget) const
    {
        QStringList types;
        for (const auto& [object, type] : m_events)
            if (object == widget)
                types.append(u"0x"_qs + QString::number(type, 16));
        return types;
    }
    void Clear() { m_events.clear(); }

private:
    static HiddenWidgetEvents*& Current()
    {
        static HiddenWidgetEvents* current = nullptr;
        return current;
    }
    static void Record(QAccessibleEvent* event)
    {
        auto* widget = qobject_cast<QWidget*>(event->object());
        if (Current() && widget && !widget->isVisible() && event->type() != QAccessible::ObjectHide)
            Current()->m_events.append({QPointer<QObject>(widget), int(event->type())});
    }

    QList<std::pair<QPointer<QObject>, int>> m_events;
};

// A chip folded into the More menu tells assistive technology nothing while it is hidden: not its name,
// not its picked state, through a pick that shows the bar anew, a narrower window, a pick of every tag
// and a click on a shown chip. The shown chips still read as before.
TEST_F(ShellTagFilterFold, AHiddenChipSendsNoAccessibilityEvent)
{
    if (!Quillmere::Testing::InsideAccessibilityBus())
        return Quillmere::Testing::RunInsideAccessibilityBus();
    ASSERT_TRUE(Quillmere::Testing::NameEvents::WaitActive());
    Open();
    Resize(QSize(1000, 700));
    HiddenWidgetEvents sent;
    // The chips hidden after a step sent nothing while hidden during it.
    const auto expectHiddenChipsSilent = [&](const char* step) {
        SCOPED_TRACE(step);
        int hidden = 0;
        for (QToolButton* chip : Bar()->Chips()) {
            if (chip->isVisible())
                continue;
            ++hidden;
            EXPECT_EQ(sent.For(chip).join(u", "_qs).toStdString(), "") << chip->objectName().toStdString();
        }
        EXPECT_GT(hidden, 0) << "no chip is folded";
        sent.Clear();
    };

    // A tag picked from the menu: the bar shows anew, its new chips folded from the start.
    Entry(Bar()->FoldedIds().first())->trigger();
    Settle();
    ASSERT_EQ(Filter().size(), 1);
    expectHiddenChipsSilent("a tag picked");
    // A narrower window folds chips that showed.
    Resize(QSize(800, 520));
    expectHiddenChipsSilent("a narrower window");
    // Every tag picked, the picked chips that do not fit folded (checked in the menu).
    List()->Definition()->SetTagFilter(ids);
    Resize(QSize(800, 520));
    ASSERT_EQ(Filter().size(), ids.size());
    expectHiddenChipsSilent("every tag picked");
    // A shown chip clicked: it alone is picked, and reads so.
    QToolButton* shown = nullptr;
    for (QToolButton* chip : Bar()->Chips().mid(1))
        if (chip->isVisible())
            shown = chip;
    ASSERT_NE(shown, nullptr);
    const QString id = shown->property("tagId").toString();
    QTest::mouseClick(shown, Qt::LeftButton);
    Settle();
    expectHiddenChipsSilent("a shown chip clicked");
    ASSERT_EQ(Filter(), QSet<QString>{id});
    ASSERT_TRUE(Chip(id)->isVisible());
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(Chip(id));
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->text(QAccessible::Name), LongTitles.at(ids.indexOf(id)));
    EXPECT_TRUE(face->state().checked);
}

} // namespace
