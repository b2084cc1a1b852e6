// The tag and Move pickers' lists are as tall as their rows: a single match leaves no empty area under
// it, in the popup the picker opens in; a popup too tall for either side of its anchor's window
// gives up height to stay inside it; and the tag picker's assigned tags are what it gives up.

#include "Quillmere.Tasks.App/Controls/FilterList.h"
#include "Quillmere.Tasks.App/Controls/FittingList.h"
#include "Quillmere.Tasks.App/Controls/PopupHost.h"
#include "Quillmere.Tasks.App/Controls/ThemeService.h"
#include "Quillmere.Tasks.App/Controls/ToolTipText.h"
#include "Quillmere.Tasks.App/Lists/MovePicker.h"
#include "Quillmere.Tasks.App/Lists/PersonPicker.h"
#include "Quillmere.Tasks.App/Lists/TagPicker.h"
#include "Quillmere.Tasks.Sync.Client/StoreWriter.h"

#include "tests/Quillmere.Tasks.App/Controls/PickerTestSupport.h"
#include "tests/Quillmere.Tasks.App/EventLoopWait.h"
#include "tests/Quillmere.Tasks.App/Keyboard/TagsFakeLayouts.h"
#include "tests/Quillmere.Tasks.App/Lists/ListTestSupport.h"
#include "tests/Quillmere.Tasks.Sync.Client/WorkingListTestSupport.h"
#include "Quillmere.Tasks.Sync.Client/DeviceClock.h"

#include <QAccessible>
#include <QApplication>
#include <QCursor>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>

using namespace Quillmere::Tasks::App;
using Controls::MovePicker;
using Controls::PopupHost;
using MoveTarget = MovePicker::MoveTarget;
using MoveKind = MovePicker::MoveKind;
using Quillmere::Testing::WaitUntil;

namespace {

// The height the list's shown rows take, with its frame.
int RowsHeight(QListWidget* list)
{
    list->doItemsLayout(); // the rows as they are laid out now, not at the list's next turn
    int height = 2 * list->frameWidth();
    for (int i = 0; i < list->count(); ++i)
        if (!list->isRowHidden(i))
            height += list->visualItemRect(list->item(i)).height();
    return height;
}

// The list and what stands under it down to the popup's own bottom edge.
void ExpectListFitsItsRows(QListWidget* list, const PopupHost& popup, int rows)
{
    ASSERT_EQ(list->count(), rows);
    // (A few pixels' give: the Move picker's list shares its place with a no-match line a little
    // taller than one row.)
    EXPECT_GE(list->height(), RowsHeight(list)) << "rows cut";
    EXPECT_LE(list->height(), RowsHeight(list) + 6) << "an empty area under the rows";
    const int under = popup.height() - (list->mapTo(&popup, QPoint(0, list->height())).y());
    EXPECT_LE(under, 16) << "the popup reaches " << under << " px below its list";
}

} // namespace

TEST(PickerListFit, TheMovePickersListShrinksToItsMatchesAndGrowsBack)
{
    PickerTestSupport::UiLanguage language(QStringLiteral("en-US"));
    QList<MoveTarget> targets{{MoveKind::Inbox, std::nullopt, u"Inbox"_qs, std::nullopt},
                              {MoveKind::Today, std::nullopt, u"Today"_qs, std::nullopt},
                              {MoveKind::Someday, std::nullopt, u"Someday"_qs, std::nullopt}};
    for (int i = 0; i < 20; ++i)
        targets.append({MoveKind::Heading, u"h"_qs + QString::number(i), u"Heading "_qs + QString::number(i), u"p"_qs});
    QWidget window;
    window.resize(600, 700);
    auto* anchor = new QLabel(u"row"_qs, &window);
    anchor->setGeometry(10, 10, 200, 30);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    PopupHost popup;
    auto* picker = new MovePicker();
    picker->Bind(&targets, 1);
    popup.SetContent(picker);
    popup.ShowAt(anchor);
    ASSERT_TRUE(WaitUntil([&] { return popup.isVisible(); }));
    QListWidget* list = picker->TargetList();
    const int full = list->height();
    EXPECT_LT(full, RowsHeight(list)) << "a long list keeps its usual height and scrolls";

    QTest::keyClicks(picker->SearchBox(), "someday");
    QCoreApplication::processEvents();
    ExpectListFitsItsRows(list, popup, 1);
    EXPECT_LT(list->height(), full);

    // Emptied again, the list takes its usual height back.
    QTest::keyClick(picker->SearchBox(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(picker->SearchBox(), Qt::Key_Backspace);
    QCoreApplication::processEvents();
    EXPECT_EQ(list->height(), full);
    popup.close();
}

namespace {

class TagPickerFitTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (writer)
            writer->Dispose();
    }
    void Tag(const QString& id, const QString& title, const QString& rank)
    {
        q.Put(u"tag"_qs, id, u"title"_qs, Quillmere::Testing::QueryStore::Text(title));
        q.Put(u"tag"_qs, id, u"rank"_qs, Quillmere::Testing::QueryStore::Text(Quillmere::Testing::Key(rank)));
    }

    Quillmere::Testing::LanguageScope language;
    Quillmere::Testing::LayoutsScope layouts{Quillmere::Testing::FakeKeyboardLayoutSystem::UsRu()};
    Quillmere::Testing::QueryStore q;
    std::shared_ptr<Quillmere::Tasks::Sync::Client::StoreWriter> writer;
};

} // namespace

TEST_F(TagPickerFitTest, TheTagPickersListHoldsItsFewMatchesWithNoEmptyAreaUnderThem)
{
    Tag(u"a"_qs, u"Errands"_qs, u"M"_qs);
    Tag(u"b"_qs, u"Home"_qs, u"N"_qs);
    Tag(u"c"_qs, u"Work"_qs, u"P"_qs);
    writer = std::make_shared<Quillmere::Tasks::Sync::Client::StoreWriter>(q.store);
    QWidget window;
    window.resize(600, 700);
    auto* anchor = new QLabel(u"row"_qs, &window);
    anchor->setGeometry(10, 10, 200, 30);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    PopupHost popup;
    auto* picker = new Controls::TagPicker();
    picker->SetWriter(writer);
    picker->Bind(q.store, q.store->Clock(), u"todo"_qs, u"t"_qs, {});
    popup.SetContent(picker);
    popup.ShowAt(anchor);
    ASSERT_TRUE(WaitUntil([&] { return popup.isVisible(); }));
    QListWidget* list = picker->Filter()->ChoiceList();
    ExpectListFitsItsRows(list, popup, 3);

    // Home and the row that offers a new tag of the typed title.
    QTest::keyClicks(picker->Filter()->FilterBox(), "hom");
    QCoreApplication::processEvents();
    ExpectListFitsItsRows(list, popup, 2);

    // A whole title: its tag alone, no new tag offered.
    picker->Filter()->FilterBox()->clear();
    QTest::keyClicks(picker->Filter()->FilterBox(), "errands");
    QCoreApplication::processEvents();
    ExpectListFitsItsRows(list, popup, 1);
    popup.close();
}

TEST(PickerListFit, APopupTallerThanEitherSideOfItsWindowGivesUpHeightToStayInside)
{
    QWidget window;
    window.resize(500, 400);
    auto* card = new QLabel(u"a tall card"_qs, &window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QRect inside(window.mapToGlobal(QPoint(0, 0)), window.size());

    struct Case {
        const char* name;
        QRect card;
        bool below;
    };
    // Room under and over the card, neither enough for the 30 rows the list would show.
    const Case cases[] = {{"more room below", {10, 60, 300, 180}, true}, {"more room above", {10, 170, 300, 180}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        card->setGeometry(c.card);
        PopupHost popup;
        auto* list = new Controls::FittingList();
        for (int i = 0; i < 30; ++i)
            list->addItem(u"Tag "_qs + QString::number(i));
        list->setFixedWidth(200);
        list->FitRows();
        popup.SetContent(list);
        popup.ShowAt(card);
        ASSERT_TRUE(popup.IsOpen());
        ASSERT_GT(list->sizeHint().height(), 240) << "the list must want more than either side's room";
        const QRect cardRect(card->mapToGlobal(QPoint(0, 0)), card->size());
        // (The offscreen platform gives a popup a frame the real one has not.)
        const int slack = popup.windowHandle() ? popup.windowHandle()->frameMargins().top() : 0;
        const QRect got = popup.geometry();
        EXPECT_TRUE(inside.adjusted(-slack, -slack, slack, slack).contains(got))
            << "popup " << got.top() << ".." << got.bottom() << " in window " << inside.top() << ".." << inside.bottom();
        EXPECT_FALSE(got.adjusted(slack, slack, -slack, -slack).intersects(cardRect));
        if (c.below)
            EXPECT_GE(got.top(), cardRect.bottom() - slack);
        else
            EXPECT_LE(got.bottom(), cardRect.top() + slack);
        // The list scrolls for what it cannot show.
        EXPECT_LT(list->height(), list->sizeHint().height());
        popup.close();
    }
}

// A to-do with a dozen tags: its picker, opened where neither side of the anchor has room for every
// assigned tag, stays inside the window and scrolls the assigned tags; with room, it shows them all
// and grows with a tag added while it is open.
TEST_F(TagPickerFitTest, ManyAssignedTagsScrollInsideTheWindowAndATagAddedGrowsThePopup)
{
    QStringList ids;
    for (int i = 0; i < 13; ++i) {
        const QString id = u"t"_qs + QString::number(i);
        Tag(id, u"Tag number "_qs + QString::number(i), u"M"_qs + QChar(u'a' + i));
        ids.append(id);
    }
    Tag(u"extra"_qs, u"Extra"_qs, u"Z"_qs);
    // The to-do holds the tags its picker opens with: a pick adds to what is stored.
    q.Field(u"t"_qs, u"tags"_qs, Quillmere::Tasks::Sync::Client::FieldJson::Of(ids));
    writer = std::make_shared<Quillmere::Tasks::Sync::Client::StoreWriter>(q.store);
    QWidget window;
    window.resize(500, 400);
    auto* anchor = new QLabel(u"a card"_qs, &window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QRect inside(window.mapToGlobal(QPoint(0, 0)), window.size());

    struct Case {
        const char* name;
        QRect anchor;
        bool roomy;
    };
    const Case cases[] = {{"little room on either side", {10, 170, 300, 60}, false},
                          {"room below", {10, 4, 300, 24}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window.resize(500, c.roomy ? 780 : 400);
        anchor->setGeometry(c.anchor);
        QCoreApplication::processEvents();
        const QRect windowRect(window.mapToGlobal(QPoint(0, 0)), window.size());
        PopupHost popup;
        auto* picker = new Controls::TagPicker();
        picker->SetWriter(writer);
        picker->Bind(q.store, q.store->Clock(), u"todo"_qs, u"t"_qs, ids);
        popup.SetContent(picker);
        popup.ShowAt(anchor);
        ASSERT_TRUE(WaitUntil([&] { return popup.isVisible(); }));
        auto* area = picker->findChild<QScrollArea*>();
        ASSERT_NE(area, nullptr);
        const int slack = popup.windowHandle() ? popup.windowHandle()->frameMargins().top() : 0;
        const QRect got = popup.geometry();
        EXPECT_TRUE(windowRect.adjusted(-slack, -slack, slack, slack).contains(got))
            << "popup " << got.top() << ".." << got.bottom() << " in window " << windowRect.top() << ".."
            << windowRect.bottom();
        const QRect anchorRect(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
        EXPECT_FALSE(got.adjusted(slack, slack, -slack, -slack).intersects(anchorRect));
        if (!c.roomy) {
            EXPECT_LT(area->height(), area->sizeHint().height()) << "the assigned tags scroll";
            EXPECT_GE(area->height(), area->minimumSizeHint().height());
            popup.close();
            continue;
        }
        EXPECT_EQ(area->height(), area->sizeHint().height()) << "every assigned tag shows";
        const int before = popup.height();
        QSignalSpy rendered(picker, &Controls::TagPicker::Rendered);
        QTest::keyClicks(picker->Filter()->FilterBox(), "extra");
        QTest::keyClick(picker->Filter()->FilterBox(), Qt::Key_Return);
        ASSERT_TRUE(WaitUntil([&] { return !rendered.isEmpty(); }));
        QCoreApplication::processEvents();
        EXPECT_EQ(picker->TagIds().size(), 14);
        EXPECT_EQ(area->height(), area->sizeHint().height()) << "the added tag shows without scrolling";
        EXPECT_GT(popup.height(), before);
        popup.close();
    }
}

// A long typed name: the row that offers the new tag is cut with an ellipsis inside the list, which
// never scrolls sideways, and it stands wholly in sight, whatever the name's length, the theme and the
// window; its whole text is its accessible name and, while cut, its tooltip. Return creates the tag and
// assigns it.
TEST_F(TagPickerFitTest, ALongNewTagNameIsCutInARowWhollyInSightAndReturnStillCreatesIt)
{
    using Quillmere::Tasks::Sync::Client::StoreWriter;
    const QString longName = u"volunteer work at the community centre"_qs;
    QString veryLong;
    while (veryLong.size() < 240)
        veryLong += u"and the long walk home through the park "_qs;
    veryLong = veryLong.trimmed();

    struct Case {
        const char* name;
        QString typed;
        QSize window;
        ElementTheme theme;
        bool cut;
    };
    const Case cases[] = {
        {"short", u"garden"_qs, {1000, 700}, ElementTheme::Light, false},
        {"long", longName, {1000, 700}, ElementTheme::Light, true},
        {"long, dark", longName, {1000, 700}, ElementTheme::Dark, true},
        {"long, 800x520", longName, {800, 520}, ElementTheme::Light, true},
        {"long, 800x520, dark", longName, {800, 520}, ElementTheme::Dark, true},
        {"very long, 800x520", veryLong, {800, 520}, ElementTheme::Dark, true},
        {"very long, narrow window", veryLong, {360, 520}, ElementTheme::Light, true},
        {"markup", u"<b>bold</b> plans for the community centre garden"_qs, {800, 520}, ElementTheme::Light, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A store of its own: the tag the case before made would match the name typed now. A tag whose
        // title is longer than the typed name matches it too: a second long row.
        Quillmere::Testing::QueryStore store;
        const auto tag = [&store](const QString& id, const QString& title, const QString& rank) {
            store.Put(u"tag"_qs, id, u"title"_qs, Quillmere::Testing::QueryStore::Text(title));
            store.Put(u"tag"_qs, id, u"rank"_qs,
                      Quillmere::Testing::QueryStore::Text(Quillmere::Testing::Key(rank)));
        };
        tag(u"v"_qs, longName + u" on Saturday mornings"_qs, u"M"_qs);
        tag(u"w"_qs, u"Work"_qs, u"N"_qs);
        store.Todo(u"t"_qs, u"Sort the donations"_qs);
        const auto storeWriter = std::make_shared<StoreWriter>(store.store);
        const auto dispose = qScopeGuard([&] { storeWriter->Dispose(); });

        QWidget window;
        ThemeService::Apply(&window, c.theme);
        window.resize(c.window);
        auto* anchor = new QLabel(u"Sort the donations"_qs, &window);
        anchor->setGeometry(10, 40, std::min(300, c.window.width() - 20), 30);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

        PopupHost popup;
        auto* picker = new Controls::TagPicker();
        picker->SetWriter(storeWriter);
        picker->Bind(store.store, store.store->Clock(), u"todo"_qs, u"t"_qs, {});
        popup.SetContent(picker);
        popup.ShowAt(anchor);
        ASSERT_TRUE(WaitUntil([&] { return popup.isVisible(); }));
        Controls::FilterList* filter = picker->Filter();
        QListWidget* list = filter->ChoiceList();
        QTest::keyClicks(filter->FilterBox(), c.typed);
        QCoreApplication::processEvents();

        const QString title = u"New Tag \u201C"_qs + c.typed + u"\u201D"_qs;
        QListWidgetItem* create = filter->ItemById(u"TagChoice_new"_qs);
        ASSERT_NE(create, nullptr);
        ASSERT_EQ(create->text(), title);
        const int row = list->row(create);
        EXPECT_EQ(filter->SelectedIndex(), 0);
        ExpectListFitsItsRows(list, popup, list->count());

        // Never sideways: no bar across the rows, and nothing to scroll to.
        EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
        EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);
        const QRect rect = list->visualItemRect(create);
        EXPECT_TRUE(list->viewport()->rect().contains(rect))
            << "the row " << rect.x() << "," << rect.y() << " " << rect.width() << "x" << rect.height()
            << " in the list's " << list->viewport()->width() << "x" << list->viewport()->height();
        const QRect inPopup(list->viewport()->mapTo(&popup, rect.topLeft()), rect.size());
        EXPECT_TRUE(popup.rect().contains(inPopup)) << "the row reaches past the popup";

        // Shown cut where it is too long, whole where it fits.
        const QString shown = filter->ShownText(row);
        if (c.cut) {
            EXPECT_TRUE(shown.endsWith(u'\u2026')) << shown.toStdString();
            EXPECT_LT(shown.size(), title.size());
            EXPECT_TRUE(title.startsWith(shown.chopped(1))) << shown.toStdString();
        } else {
            EXPECT_EQ(shown, title);
        }
        EXPECT_LE(list->fontMetrics().horizontalAdvance(shown), rect.width());

        // The whole text as its accessible name, and as its tooltip while cut (shown as typed).
        QAccessibleInterface* access = QAccessible::queryAccessibleInterface(list);
        ASSERT_NE(access, nullptr);
        QStringList names;
        for (int i = 0; i < access->childCount(); ++i)
            if (QAccessibleInterface* child = access->child(i))
                names.append(child->text(QAccessible::Name));
        EXPECT_TRUE(names.contains(title)) << names.join(u" | "_qs).toStdString();
        EXPECT_EQ(create->data(Qt::ToolTipRole).toString(), Controls::ToolTipText::Plain(title));
        QToolTip::hideText();
        QHelpEvent help(QEvent::ToolTip, rect.center(), list->viewport()->mapToGlobal(rect.center()));
        QApplication::sendEvent(list->viewport(), &help);
        EXPECT_EQ(QToolTip::text(), c.cut ? Controls::ToolTipText::Plain(title) : QString());
        QToolTip::hideText();

        // The tag whose title holds the typed name is a long row too, cut the same way.
        if (list->count() > 1) {
            ASSERT_EQ(list->item(0)->text(), longName + u" on Saturday mornings"_qs);
            EXPECT_TRUE(filter->ShownText(0).endsWith(u'\u2026')) << filter->ShownText(0).toStdString();
            EXPECT_TRUE(list->viewport()->rect().contains(list->visualItemRect(list->item(0))));
        }

        // Down to the create row, and Return makes the tag of the typed name and gives it to the to-do.
        while (filter->SelectedIndex() < row)
            QTest::keyClick(filter->FilterBox(), Qt::Key_Down);
        QSignalSpy rendered(picker, &Controls::TagPicker::Rendered);
        QTest::keyClick(filter->FilterBox(), Qt::Key_Return);
        ASSERT_TRUE(WaitUntil([&] { return !rendered.isEmpty(); }));
        QString made;
        for (const auto& madeTag : store.store->Tags())
            if (madeTag.Title == c.typed)
                made = madeTag.Id;
        ASSERT_FALSE(made.isEmpty()) << "no tag of the typed name";
        EXPECT_EQ(picker->TagIds(), QStringList{made});
        QStringList carried;
        for (const auto& assignment : store.store->EntityTags())
            if (assignment.EntityId == u"t"_qs)
                carried.append(assignment.TagId);
        EXPECT_EQ(carried, QStringList{made});
        popup.close();
    }
}

// The pointer rests on a row cut too short for its long title, whose tooltip shows, and the row is
// picked with Return: the tag picker (a to-do's, and a new to-do's as Quick Entry opens it) empties its
// box and shows its rows anew, the person picker closes. The tooltip goes with the row, and none shows
// while the pointer rests on.
TEST_F(TagPickerFitTest, ARowsTooltipGoesWithTheRowWhenARowIsPicked)
{
    using Controls::FilterList;
    const QString longName = u"volunteer work at the community centre on Saturday mornings"_qs;
    Tag(u"v"_qs, longName, u"M"_qs);
    Tag(u"w"_qs, u"Work"_qs, u"N"_qs);
    q.Put(u"contact"_qs, u"c1"_qs, u"title"_qs, Quillmere::Testing::QueryStore::Text(u"Ada"_qs));
    writer = std::make_shared<Quillmere::Tasks::Sync::Client::StoreWriter>(q.store);
    QWidget window;
    window.resize(800, 520);
    auto* anchor = new QLabel(u"Sort the donations"_qs, &window);
    anchor->setGeometry(10, 40, 300, 30);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    struct Case {
        const char* Name;
        std::function<PopupHost*()> Open; // answers the popup, shown, its filter list within
        QString Typed;
        QString Row; // the automation id of the row picked
    };
    const auto tagPicker = [&](bool draft) {
        return [&, draft]() -> PopupHost* {
            auto* popup = new PopupHost();
            popup->setAttribute(Qt::WA_DeleteOnClose);
            auto* picker = new Controls::TagPicker();
            picker->SetWriter(writer);
            if (draft)
                picker->BindDraft(q.store, q.store->Clock(), {});
            else
                picker->Bind(q.store, q.store->Clock(), u"todo"_qs, u"t"_qs, {});
            popup->SetContent(picker);
            popup->ShowAt(anchor);
            return popup;
        };
    };
    // (Each create row of a name of its own: the name a case before made is a tag's row now.)
    const Case cases[] = {
        {"a to-do's tag picker, the create row", tagPicker(false), longName + u" and evenings"_qs, u"TagChoice_new"_qs},
        {"a to-do's tag picker, a tag's row", tagPicker(false), u"volunteer"_qs, u"TagChoice_v"_qs},
        {"a new to-do's tag picker, the create row", tagPicker(true), longName + u" and Sundays"_qs,
         u"TagChoice_new"_qs},
        {"the person picker, the create row",
         [&] { return Controls::PersonPicker::Open(q.store, q.store->Clock(), anchor, {}, {}, {}, writer); }, longName,
         u"PersonChoice_new"_qs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        QToolTip::hideText();
        ASSERT_TRUE(WaitUntil([] { return !QToolTip::isVisible(); }));
        QPointer<PopupHost> popup = c.Open();
        const auto close = qScopeGuard([&] {
            if (popup)
                popup->close();
        });
        ASSERT_TRUE(WaitUntil([&] { return popup && popup->isVisible(); }));
        auto* filter = popup->findChild<FilterList*>();
        ASSERT_NE(filter, nullptr);
        QTest::keyClicks(filter->FilterBox(), c.Typed);
        QCoreApplication::processEvents();
        QListWidget* list = filter->ChoiceList();
        QListWidgetItem* item = filter->ItemById(c.Row);
        ASSERT_NE(item, nullptr);
        const int row = list->row(item);
        ASSERT_TRUE(filter->ShownText(row).endsWith(u'\u2026')) << "the row is not cut: no tooltip to show";
        while (filter->SelectedIndex() < row)
            QTest::keyClick(filter->FilterBox(), Qt::Key_Down);
        ASSERT_EQ(filter->SelectedIndex(), row);

        // The pointer rests on the row, and its tooltip shows.
        const QPoint at = list->visualItemRect(item).center();
        QCursor::setPos(list->viewport()->mapToGlobal(at));
        QTest::mouseMove(list->viewport(), at);
        QHelpEvent help(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
        QApplication::sendEvent(list->viewport(), &help);
        const QString tip = item->data(Qt::ToolTipRole).toString();
        ASSERT_TRUE(QToolTip::isVisible());
        ASSERT_EQ(QToolTip::text(), tip);

        QTest::keyClick(filter->FilterBox(), Qt::Key_Return);
        EXPECT_TRUE(WaitUntil([] { return !QToolTip::isVisible(); }, 1000))
            << "the tooltip \"" << QToolTip::text().toStdString() << "\" stays after the pick";
        QTest::qWait(300);
        EXPECT_FALSE(QToolTip::isVisible() && QToolTip::text() == tip) << "the tooltip shows again";
        writer->Flush().waitForFinished();
    }
}
