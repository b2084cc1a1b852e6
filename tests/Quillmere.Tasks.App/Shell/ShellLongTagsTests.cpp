// Tags of every length on a to-do of a shown list, in a window of 800x520: the tag filter bar above the
// list, its More menu and the tag picker of the selected to-do (and of two selected to-dos) each stay
// inside the window, nothing in them stands over anything else, and a title too long for its place is
// cut at its end with "…", its whole text its tooltip and its name to a screen reader.
#include "Quillmere.Tasks.App/Controls/FilterList.h"
#include "Quillmere.Tasks.App/Controls/PopupHost.h"
#include "Quillmere.Tasks.App/Lists/ListActions.h"
#include "Quillmere.Tasks.App/Lists/TagFilterBar.h"
#include "Quillmere.Tasks.App/Lists/TagPicker.h"
#include "Quillmere.Tasks.App/Lists/TodoListView.h"

#include "tests/Quillmere.Tasks.App/Controls/CutMenuSight.h"
#include "tests/Quillmere.Tasks.App/Controls/ToolTipShown.h"
#include "tests/Quillmere.Tasks.App/Shell/ShownShellFixture.h"

#include <QAccessible>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>

using namespace Quillmere::Tasks::App;
using Quillmere::Testing::RunUntil;
using Quillmere::Testing::ShownText;

namespace {

// A single character, so CheckShown can take it off a cut title with chopped(1).
const QString Ellipsis(QChar(0x2026));

struct LongTagsCase {
    // Becomes the last part of the test's name, where gtest accepts only letters, digits and
    // underscores, and each name once.
    const char* Name;
    // The tags the to-do carries, and one no row carries (the More menu lists it).
    QStringList Carried;
    QString Other;
    // Whether the titles are long enough that each of the three must cut some.
    bool MustCut;
};

// Thirty titles that differ only in their number, so that it is the count of tags, more than the
// length of one, that fills the bar, the menu and the picker.
QStringList Many()
{
    QStringList titles;
    for (int i = 1; i <= 30; ++i)
        titles.append(QStringLiteral("errands number %1 for the market and the neighbours").arg(i));
    return titles;
}

// The "&" in the first long title is there for the More menu, where an ampersand has to be doubled
// to be seen. The one-word titles have no space to break at, so only cutting can make them fit.
const LongTagsCase Cases[] = {
    {"Short", {u"Home"_qs, u"Work"_qs, u"Calls"_qs}, u"Later"_qs, false},
    {"Long",
     {u"the quarterly paperwork for the accountant: receipts & invoices, bank statements and the letters from "
      u"the tax office"_qs,
      u"Home"_qs},
     u"things to bring back from the holiday house before the winter comes: the keys for the neighbours, the "
     u"garden chairs, the bicycles, the books and the blue boat from the lake"_qs,
     true},
    {"OneVeryLongWord",
     {u"Rechtsschutzversicherungsgesellschaftenvertragsbedingungenzusammenfassungsentwurfsbearbeitungsverfahren"
      u"sbeschreibung"_qs},
     u"Donaudampfschifffahrtsgesellschaftskapitaenswitwenrentenversicherungsantragsformularausfuellhilfeverzeichnis"
     u"seintragsbearbeitungsvorschriftenzusammenfassungsentwurfsbeschreibung"_qs,
     true},
    {"ManyTags", Many(), u"someday"_qs, false},
};

// The checks append what they find to faults instead of failing at once, so one run reports every
// surface. They share titles, faults, cut and cutIn, and the test body calls them in a fixed
// order.
class ShellLongTags : public Quillmere::Testing::ShownShellFixture, public testing::WithParamInterface<LongTagsCase> {
protected:
    void SetUp() override
    {
        ShownShellFixture::SetUp();
        const LongTagsCase& c = GetParam();
        QStringList ids;
        // Counting from 10 keeps the numbers at two digits for up to ninety tags, so ids and ranks
        // sort as text in the order of Carried: D10, D11, ... D39 for thirty tags. From 1, "D10"
        // would sort before "D2". The other tag's rank, F1, sorts after them all.
        for (qsizetype i = 0; i < c.Carried.size(); ++i) {
            ids.append(u"k"_qs + QString::number(i + 10));
            Tag(ids.last(), c.Carried.at(i), u"D"_qs + QString::number(i + 10));
        }
        Tag(u"other"_qs, c.Other, u"F1"_qs);
        Todo(u"t1"_qs, u"Sort it all out"_qs, u"2024-05-01"_qs);
        // Builds a JSON array of the ids: for the Short case ["k10","k11","k12"]. t2 below gets no
        // tags, so with both to-dos selected each carried tag is on only one of them.
        Set(u"todo"_qs, u"t1"_qs, u"tags"_qs, u"[\""_qs + ids.join(u"\",\""_qs) + u"\"]"_qs);
        Todo(u"t2"_qs, u"Call the bank"_qs, u"2024-05-01"_qs);
        for (qsizetype i = 0; i < ids.size(); ++i)
            titles.insert(ids.at(i), c.Carried.at(i));
        titles.insert(u"other"_qs, c.Other);
    }

    void Tag(const QString& id, const QString& title, const QString& rank)
    {
        Write({{u"tag"_qs, id, u"title"_qs, Text(title)}, {u"tag"_qs, id, u"rank"_qs, Text(rank)}});
    }

    Views::TodoListView* List() const { return page->TodoList(); }
    Controls::TagFilterBar* Bar() const { return List()->TagFilter(); }
    // Screen coordinates, as in Global below, because the menu and the picker are windows of their
    // own and could not be compared in the page's coordinates.
    QRect WindowArea() const { return {window->mapToGlobal(QPoint(0, 0)), window->size()}; }
    static QRect Global(const QWidget* widget) { return {widget->mapToGlobal(QPoint(0, 0)), widget->size()}; }
    // An object without an accessible interface gives an empty name, which CheckShown then reports
    // as a wrong one.
    static QString Name(QObject* object)
    {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(object);
        return face ? face->text(QAccessible::Name) : QString();
    }

    // Today in the window at 800x520, the bar laid out for it.
    void Open()
    {
        Show();
        page->Select(u"list:today"_qs);
        Settle();
        ASSERT_EQ(page->CurrentKey(), u"list:today"_qs);
        const QSize size(800, 520);
        // The least size the main window keeps (its own, which its layout does not grow).
        window->setMinimumSize(size);
        window->resize(size);
        ASSERT_TRUE(RunUntil(nullptr, [&] { return window->size() == size; }));
        // The bar's height depends on its width, and the layout follows a resize only once events
        // have run. Waiting until the height matches heightForWidth keeps CheckBar from measuring
        // the bar as it stood at the old width.
        ASSERT_TRUE(RunUntil(nullptr, [&] {
            QCoreApplication::processEvents();
            return Bar()->isVisible() && Bar()->height() == Bar()->heightForWidth(Bar()->width());
        }));
        QCoreApplication::processEvents();
    }

    // A text shown for a title at a width the title needs: whole where the width holds it; else cut at its
    // end with "…" (the start of the title before it), the whole title its tooltip and its name.
    void CheckShown(const QString& where, const QString& title, const QString& shown, bool roomForWhole,
                    const QString& tooltip, const QString& name)
    {
        // The name must be the whole title whether or not the shown text is cut, so this comes
        // before the two cases part.
        if (name != title)
            faults.append(where + u": named \""_qs + name + u"\""_qs);
        // roomForWhole counts only in this branch: text shown uncut in too little room would be
        // clipped without a "…". A tooltip here would only repeat what can already be read.
        if (shown == title) {
            if (!roomForWhole)
                faults.append(where + u": too narrow for its title, which it shows uncut"_qs);
            else if (!tooltip.isEmpty())
                faults.append(where + u": shown whole with a tooltip"_qs);
            return;
        }
        ++cut;
        // For the title "Calls" the text "Cal…" passes, as "Cal" is its start; "C…ls", cut in the
        // middle, does not.
        if (!shown.endsWith(Ellipsis) || !title.startsWith(shown.chopped(1)))
            faults.append(where + u": shows \""_qs + shown + u"\""_qs);
        if (ShownText(tooltip) != title)
            faults.append(where + u": cut with the tooltip \""_qs + ShownText(tooltip) + u"\""_qs);
    }

    // Every widget inside the area and none over another.
    void CheckApart(const QString& where, const QList<QWidget*>& widgets, const QRect& area)
    {
        // Taking j below i compares each pair once. A QRect's right edge is its last pixel, so
        // neighbours without a gap, one ending at 99 and the next starting at 100, do not
        // intersect.
        for (qsizetype i = 0; i < widgets.size(); ++i) {
            const QRect at = Global(widgets.at(i));
            if (!area.contains(at))
                faults.append(where + u": "_qs + widgets.at(i)->objectName() + u" reaches out of "_qs +
                              (area == WindowArea() ? u"the window"_qs : u"its place"_qs));
            for (qsizetype j = 0; j < i; ++j)
                if (at.intersects(Global(widgets.at(j))))
                    faults.append(where + u": "_qs + widgets.at(i)->objectName() + u" over "_qs +
                                  widgets.at(j)->objectName());
        }
    }

    void CheckBar()
    {
        const int before = cut;
        QList<QWidget*> shown;
        for (QToolButton* chip : Bar()->Chips())
            if (chip->isVisible())
                shown.append(chip);
        // The bar may have no More button, so null is allowed here. CheckMoreMenu does report it,
        // since these cases always have a tag no row carries.
        if (Bar()->MoreButton())
            shown.append(Bar()->MoreButton());
        CheckApart(u"bar"_qs, shown, Global(Bar()).intersected(WindowArea()));
        // The first chip takes part in the overlap check above but is left out here, where each
        // chip's title is looked up by its tagId.
        for (QToolButton* chip : Bar()->Chips().mid(1)) {
            if (!chip->isVisible())
                continue;
            const QString title = titles.value(chip->property("tagId").toString());
            CheckShown(u"chip "_qs + chip->objectName(), title, Bar()->ShownTitle(chip),
                       chip->width() >= chip->sizeHint().width(), chip->toolTip(), Name(chip));
            if (Bar()->ShownTitle(chip) != title) {
                // Beyond the stored tooltip, this asks what really appears with the pointer on the
                // chip. No tooltip at all is an empty optional, which also differs from the title.
                const std::optional<QString> tip = Quillmere::Testing::ShownToolTipAt(chip, chip->rect().center());
                if (tip != title)
                    faults.append(u"chip "_qs + chip->objectName() + u": the pointer shows no whole title"_qs);
            }
        }
        cutIn.append(cut > before);
    }

    void CheckMoreMenu()
    {
        const int before = cut;
        QToolButton* more = Bar()->MoreButton();
        if (!more) {
            faults.append(u"no More button"_qs);
            // Every surface adds exactly one entry, even when it could not be checked, so the
            // positions in cutIn keep their meaning for the final comparison.
            cutIn.append(false);
            return;
        }
        QPointer<QMenu> menu = Bar()->MoreMenu();
        bool opened = false;
        // showMenu() below does not return until the menu closes, so the checks are queued first
        // and run inside the menu's own event loop. The QPointer turns null if the menu is deleted
        // meanwhile.
        QTimer::singleShot(0, menu, [&] {
            opened = RunUntil(nullptr, [&] { return menu && menu->isVisible(); });
            if (!opened)
                return;
            if (!WindowArea().contains(menu->geometry()))
                faults.append(u"More menu: reaches out of the window"_qs);
            const QRect between = Quillmere::Testing::BetweenMarks(menu);
            QList<QRect> places;
            for (QAction* entry : menu->actions()) {
                if (entry->isSeparator() || !entry->isVisible())
                    continue;
                const QString where = u"More menu "_qs + entry->objectName();
                const QRect at = menu->actionGeometry(entry);
                for (const QRect& other : std::as_const(places))
                    if (at.intersects(other))
                        faults.append(where + u": over another entry"_qs);
                places.append(at);
                if (at.width() > menu->width())
                    faults.append(where + u": wider than its menu"_qs);
                // The entry's object name is eight characters of prefix and then the tag's id. An
                // id not in titles gives an empty title, which shows up as a fault in CheckShown.
                const QString title = titles.value(entry->objectName().mid(8));
                // In an action's text a single "&" marks a shortcut letter and "&&" stands for the
                // character itself, so "receipts && invoices" has to be turned back before it is
                // compared with the title.
                const QString shown = QString(entry->text()).replace(u"&&"_qs, u"&"_qs);
                const bool whole = menu->fontMetrics().horizontalAdvance(title) < menu->width();
                // What the pointer resting on an entry in sight shows (an action answers its text for
                // a tooltip it has not been given, which the menu does not show).
                const QString tip = between.contains(at)
                                        ? Quillmere::Testing::ShownToolTipAt(menu, at.center()).value_or(QString())
                                        : (shown == title ? QString() : entry->toolTip());
                CheckShown(where, title, shown, whole, tip, Name(entry));
            }
            // Ends the showMenu() call that is waiting below; without it the test would hang
            // there.
            menu->close();
        });
        more->showMenu();
        ASSERT_TRUE(RunUntil(nullptr, [&] { return !menu || !menu->isVisible(); }));
        if (!opened)
            faults.append(u"the More menu did not open"_qs);
        cutIn.append(cut > before);
    }

    // The picker of the to-dos (by id) as it opens.
    void CheckPicker(const QStringList& todos)
    {
        const int before = cut;
        QList<QObject*> rows;
        for (const QString& id : todos)
            rows.append(ShownTodo(id));
        ASSERT_FALSE(rows.contains(nullptr));
        List()->SelectOnly(rows);
        ASSERT_TRUE(List()->Actions().OpenTagPickerForSelection());
        Controls::PopupHost* popup = nullptr;
        // The predicate also fetches the popup, because it may not be the active one yet when the
        // call above returns. The cast leaves null for a popup of another type, and the wait goes
        // on.
        ASSERT_TRUE(RunUntil(nullptr, [&] {
            popup = qobject_cast<Controls::PopupHost*>(QApplication::activePopupWidget());
            return popup && popup->isVisible();
        }));
        QTest::qWait(50);
        auto* picker = qobject_cast<Controls::TagPicker*>(popup->Content());
        ASSERT_NE(picker, nullptr);
        const QString kind = todos.size() > 1 ? u"picker of two"_qs : u"picker"_qs;
        // (The offscreen platform gives a popup a frame the real one has not.)
        const int slack = popup->windowHandle() ? popup->windowHandle()->frameMargins().top() : 0;
        if (!WindowArea().adjusted(-slack, -slack, slack, slack).contains(Global(popup)))
            faults.append(kind + u": reaches out of the window, at "_qs + QString::number(popup->x()) + u","_qs +
                          QString::number(popup->y()) + u" "_qs + QString::number(popup->width()) + u"x"_qs +
                          QString::number(popup->height()));

        auto* area = picker->findChild<QScrollArea*>();
        ASSERT_NE(area, nullptr);
        CheckApart(kind, {area, picker->Filter()}, Global(popup));
        // The rows are held only to the right edge of this viewport. Many tags may run past its
        // bottom, where they are reached by scrolling.
        const QRect assigned = Global(area->viewport());
        for (const QString& id : titles.keys()) {
            if (id == u"other"_qs)
                continue;
            const QString title = titles.value(id);
            // One to-do shows each carried tag as a label with a remove button; several show a
            // check box for each tag instead. The two forms have different object names and
            // different measures of the room a title needs.
            if (todos.size() == 1) {
                auto* label = picker->findChild<QLabel*>(u"AssignedTag_"_qs + id);
                auto* remove = picker->findChild<QToolButton*>(Controls::TagPicker::RemoveButtonId(id));
                if (!label || !remove) {
                    faults.append(kind + u": no row for "_qs + id);
                    continue;
                }
                const QString where = kind + u" "_qs + label->objectName();
                CheckApart(where, {label, remove}, Global(label->parentWidget()));
                if (Global(label->parentWidget()).right() > assigned.right())
                    faults.append(where + u": wider than the picker"_qs);
                CheckShown(where, title, picker->ShownTitle(id),
                           label->contentsRect().width() >= label->fontMetrics().horizontalAdvance(title),
                           label->toolTip(), Name(label));
            } else {
                auto* box = picker->findChild<QCheckBox*>(u"TagState_"_qs + id);
                if (!box) {
                    faults.append(kind + u": no box for "_qs + id);
                    continue;
                }
                const QString where = kind + u" "_qs + box->objectName();
                if (Global(box).right() > assigned.right())
                    faults.append(where + u": wider than the picker"_qs);
                CheckShown(where, title, picker->ShownTitle(id), box->width() >= box->sizeHint().width(),
                           box->toolTip(), Name(box));
            }
        }
        // The tag no row carries is offered in the list below.
        QListWidget* list = picker->Filter()->ChoiceList();
        bool offered = false;
        for (int i = 0; i < list->count(); ++i) {
            const QListWidgetItem* item = list->item(i);
            // Found by its id and not by its text, since the shown text may be cut.
            if (item->data(Controls::FilterList::AutomationIdRole).toString() != u"TagChoice_other"_qs)
                continue;
            offered = true;
            const std::optional<QString> tip =
                Quillmere::Testing::ShownToolTipAt(list->viewport(), list->visualItemRect(item).center());
            CheckShown(kind + u" offered row"_qs, titles.value(u"other"_qs), picker->Filter()->ShownText(i),
                       list->fontMetrics().horizontalAdvance(titles.value(u"other"_qs)) <= list->viewport()->width(),
                       tip.value_or(QString()), item->text());
        }
        if (!offered)
            faults.append(kind + u": the other tag is not offered"_qs);
        // The popup must be gone before the next call, which takes whichever popup is active as
        // its own.
        popup->hide();
        Settle();
        cutIn.append(cut > before);
    }

    QHash<QString, QString> titles;
    QStringList faults;
    // Runs on over all surfaces and is never reset. Each check remembers the count at its start
    // and records in cutIn whether it grew.
    int cut = 0;
    // For each surface checked in turn, whether it cut some title.
    QList<bool> cutIn;
};

// The bar, its More menu and the picker of one to-do and of two.
TEST_P(ShellLongTags, EachStaysInsideTheWindowAndCutsALongTitleAtItsEnd)
{
    // The order of the calls is the order of the entries in cutIn, which the comparison below
    // relies on.
    Open();
    CheckBar();
    CheckMoreMenu();
    CheckPicker({u"t1"_qs});
    CheckPicker({u"t1"_qs, u"t2"_qs});
    EXPECT_EQ(faults, QStringList()) << faults.join(u'\n').toStdString();
    // A case without MustCut may still cut a title, and each such cut is checked in full. It is
    // only not required, since ManyTags may or may not need one.
    if (GetParam().MustCut) {
        EXPECT_EQ(cutIn, (QList<bool>{true, true, true, true})) << "the bar, the menu, the picker of one, of two";
    }
}

INSTANTIATE_TEST_SUITE_P(TagLengths, ShellLongTags, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<LongTagsCase>& info) { return info.param.Name; });

} // namespace
