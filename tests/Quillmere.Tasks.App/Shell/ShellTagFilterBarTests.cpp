// The tag filter bar as the user meets it above a shown list over a real store: it stands there while
// a row of the list carries a tag, its chips filter the rows (a click picks one tag, Ctrl+click adds
// one, Escape in the bar clears them), the filter outlives refreshes, a tag shortcut's filter shows on
// it, Shift+Tab from the rows reaches it, and a filter that leaves no row shows no mascot. Every chip
// shows its whole title at any window size and reads as a toggle button; a filtered Anytime links to
// no row the filter hides; the chips follow moves out of tagged projects and areas and deleted tags.
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.App/Lists/GroupHeader.h"
#include "Quillmere.Tasks.App/Lists/Items.h"
#include "Quillmere.Tasks.App/Lists/ListDefinition.h"
#include "Quillmere.Tasks.App/Lists/ListRows.h"
#include "Quillmere.Tasks.App/Lists/TagFilterBar.h"
#include "Quillmere.Tasks.App/Lists/TodoItem.h"
#include "Quillmere.Tasks.App/Lists/TodoListView.h"
#include "Quillmere.Tasks.App/Mascot/MascotImage.h"
#include "Quillmere.Tasks.Sync.Client/FieldJson.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Client/Placements.h"
#include "Quillmere.Tasks.Sync.Client/TagTree.h"

#include "tests/Quillmere.Tasks.App/Controls/AccessibilityBus.h"
#include "tests/Quillmere.Tasks.App/Controls/AtSpiClient.h"
#include "tests/Quillmere.Tasks.App/Shell/ShownShellFixture.h"
#include "tests/support/SqliteStatementCount.h"

#include <QAccessible>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <utility>

using namespace Quillmere::Tasks::App;
using Quillmere::Tasks::Sync::Client::FieldJson;
using Quillmere::Tasks::Sync::Client::TagNode;
using Quillmere::Tasks::Sync::Client::TagTree;
using Quillmere::Tasks::Sync::Client::TodoPlacement;
using Quillmere::Testing::RunUntil;

namespace {

class ShellTagFilterBar : public Quillmere::Testing::ShownShellFixture {
protected:
    void SetUp() override
    {
        ShownShellFixture::SetUp();
        // Tag-tree order: Garden, Errands, Shop (under Errands), Unused; the ids sort otherwise.
        Tag(u"g-garden"_qs, u"Garden"_qs, u"A"_qs);
        Tag(u"g-errands"_qs, u"Errands"_qs, u"B"_qs);
        Set(u"tag"_qs, u"g-errands"_qs, u"shortcut"_qs, Text(u"e"_qs));
        Tag(u"g-shop"_qs, u"Shop"_qs, u"A"_qs);
        Set(u"tag"_qs, u"g-shop"_qs, u"parent_id"_qs, Text(u"g-errands"_qs));
        Tag(u"g-unused"_qs, u"Unused"_qs, u"C"_qs);
        Project(u"p1"_qs, u"Home"_qs);
        // Today (and Anytime, and the project)
        Todo(u"t1"_qs, u"Buy milk"_qs, u"2024-05-01"_qs, std::nullopt, u"p1"_qs);
        Tags(u"t1"_qs, u"[\"g-shop\"]"_qs);
        Todo(u"t2"_qs, u"Plant roses"_qs, u"2024-05-01"_qs, std::nullopt, u"p1"_qs);
        Tags(u"t2"_qs, u"[\"g-garden\"]"_qs);
        Todo(u"t3"_qs, u"Call Ana"_qs, u"2024-05-01"_qs, std::nullopt, u"p1"_qs);
        // Upcoming
        Todo(u"t4"_qs, u"Mow the lawn"_qs, u"2024-05-10"_qs);
        Tags(u"t4"_qs, u"[\"g-garden\"]"_qs);
        Todo(u"t5"_qs, u"Renew passport"_qs, u"2024-05-10"_qs);
        // Logbook
        Todo(u"t6"_qs, u"Bought bread"_qs);
        Tags(u"t6"_qs, u"[\"g-shop\"]"_qs);
        Complete(u"t6"_qs);
        Todo(u"t7"_qs, u"Paid rent"_qs);
        Complete(u"t7"_qs);
        // Trash
        Todo(u"t8"_qs, u"Old seeds"_qs);
        Tags(u"t8"_qs, u"[\"g-garden\"]"_qs);
        Set(u"todo"_qs, u"t8"_qs, u"trashed"_qs, u"true"_qs);
        Todo(u"t9"_qs, u"Old note"_qs);
        Set(u"todo"_qs, u"t9"_qs, u"trashed"_qs, u"true"_qs);
        // Inbox, which filters by no tag
        InboxTodo(u"t10"_qs, u"Sort receipts"_qs);
        Tags(u"t10"_qs, u"[\"g-shop\"]"_qs);
    }

    void Tag(const QString& id, const QString& title, const QString& rank)
    {
        Write({{u"tag"_qs, id, u"title"_qs, Text(title)}, {u"tag"_qs, id, u"rank"_qs, Text(rank)}});
    }
    void Tags(const QString& todo, const QString& json) { Set(u"todo"_qs, todo, u"tags"_qs, json); }
    void Place(const QString& todo, const std::optional<QString>& project, const std::optional<QString>& area)
    {
        Set(u"todo"_qs, todo, u"placement"_qs,
            FieldJson::Of(TodoPlacement{project, std::nullopt, area, u"M"_qs + todo}));
    }

    Views::TodoListView* List() const { return page->TodoList(); }
    Controls::TagFilterBar* Bar() const { return List()->TagFilter(); }
    QToolButton* Chip(const QString& name) const { return Bar()->findChild<QToolButton*>(name); }
    void Open(const QString& key)
    {
        page->Select(key);
        Settle();
        ASSERT_EQ(page->CurrentKey(), key);
    }
    // The to-dos the list shows, by id, in their order.
    QStringList Shown() const
    {
        QStringList ids;
        for (QObject* row : List()->Items().Rows())
            if (const auto* todo = qobject_cast<const TodoItem*>(row))
                ids.append(todo->Id());
        return ids;
    }
    static QStringList TagsOf(const QString& todo)
    {
        const auto row = AppData::Store()->TodoById(todo);
        return row ? TagTree::ParseIds(row->Tags) : QStringList();
    }
    // The chips' names, the All chip first.
    QStringList ChipNames() const
    {
        QStringList names;
        for (const QToolButton* chip : Bar()->Chips())
            names.append(chip->objectName());
        return names;
    }
    QStringList MoreNames() const
    {
        QStringList names;
        if (Bar()->MoreMenu())
            for (const QAction* action : Bar()->MoreMenu()->actions())
                names.append(action->objectName());
        return names;
    }
    void Click(const QString& chip, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QToolButton* button = Chip(chip);
        ASSERT_NE(button, nullptr) << chip.toStdString();
        ASSERT_TRUE(button->isVisible()) << chip.toStdString();
        held.clear();
        if (modifiers & Qt::ControlModifier)
            held.insert(17);
        QTest::mouseClick(button, Qt::LeftButton, modifiers);
        held.clear();
        Settle();
    }
    QSet<QString> Filter() const { return List()->Definition()->SelectedTagIds(); }
};

// Each list that filters by tag shows the tags of its rows as chips in tag-tree order (the others in
// the More menu), and a chip leaves exactly the rows that carry its tag; the Inbox shows no bar.
TEST_F(ShellTagFilterBar, EveryTagListShowsItsTagsAndAChipLeavesTheRowsCarryingIt)
{
    Show();
    const QList<TagNode> order = TagTree::Order(AppData::Store()->Tags());
    for (const QString& key : {u"list:today"_qs, u"list:anytime"_qs, u"list:upcoming"_qs, u"project:p1"_qs,
                               u"list:logbook"_qs, u"list:trash"_qs}) {
        SCOPED_TRACE(key.toStdString());
        Open(key);
        const QStringList before = Shown();
        QSet<QString> carried;
        for (const QString& id : before)
            for (const QString& tag : TagsOf(id))
                carried.insert(tag);
        ASSERT_FALSE(carried.isEmpty()) << "the fixture gives every list a tagged row";
        ASSERT_TRUE(Bar()->isVisible());

        QStringList chips{u"TagAll"_qs};
        QStringList more;
        for (const TagNode& node : order) {
            if (carried.contains(node.Tag.Id))
                chips.append(u"Tag_"_qs + node.Tag.Id);
            else
                more.append(u"TagMenu_"_qs + node.Tag.Id);
        }
        EXPECT_EQ(ChipNames(), chips);
        EXPECT_EQ(MoreNames(), more);
        EXPECT_TRUE(Chip(u"TagAll"_qs)->isChecked());

        const QString tag = chips.at(1).mid(4);
        Click(chips.at(1));
        QStringList expected;
        for (const QString& id : before)
            if (TagsOf(id).contains(tag))
                expected.append(id);
        ASSERT_FALSE(expected.isEmpty());
        ASSERT_LT(expected.size(), before.size()) << "the fixture gives every list an untagged row too";
        EXPECT_EQ(Shown(), expected);
        EXPECT_EQ(Filter(), QSet<QString>{tag});
        EXPECT_TRUE(Chip(chips.at(1))->isChecked());
        EXPECT_FALSE(Chip(u"TagAll"_qs)->isChecked());

        // the All chip shows every row again
        Click(u"TagAll"_qs);
        EXPECT_EQ(Shown(), before);
        EXPECT_TRUE(Filter().isEmpty());
    }

    Open(u"list:inbox"_qs);
    ASSERT_TRUE(Shown().contains(u"t10"_qs));
    EXPECT_FALSE(Bar()->isVisible());
}

// A click picks one tag, a second click on it picks none, Ctrl+click adds a tag (here leaving no row:
// no mascot then, the list's empty text instead), and Escape in the bar clears the filter.
TEST_F(ShellTagFilterBar, ClickCtrlClickAndEscapeInTheBar)
{
    Show();
    Open(u"list:today"_qs);
    ASSERT_EQ(ChipNames(), (QStringList{u"TagAll"_qs, u"Tag_g-garden"_qs, u"Tag_g-shop"_qs}));
    const QStringList all = Shown();
    ASSERT_EQ(all.size(), 3);

    Click(u"Tag_g-shop"_qs);
    EXPECT_EQ(Shown(), QStringList{u"t1"_qs});
    Click(u"Tag_g-shop"_qs);
    EXPECT_EQ(Shown(), all);
    EXPECT_TRUE(Chip(u"TagAll"_qs)->isChecked());

    Click(u"Tag_g-garden"_qs);
    EXPECT_EQ(Shown(), QStringList{u"t2"_qs});
    Click(u"Tag_g-shop"_qs, Qt::ControlModifier);
    EXPECT_EQ(Filter(), (QSet<QString>{u"g-garden"_qs, u"g-shop"_qs}));
    EXPECT_TRUE(Chip(u"Tag_g-garden"_qs)->isChecked());
    EXPECT_TRUE(Chip(u"Tag_g-shop"_qs)->isChecked());
    EXPECT_TRUE(Shown().isEmpty()) << "no row carries both tags";
    EXPECT_TRUE(Bar()->isVisible());
    auto* mascot = page->findChild<Mascot::MascotImage*>();
    ASSERT_NE(mascot, nullptr);
    EXPECT_FALSE(mascot->IsShown());
    const auto* text = page->findChild<QLabel*>(u"MascotText"_qs);
    const auto* glyph = page->findChild<QLabel*>(u"MascotGlyph"_qs);
    EXPECT_TRUE((text && text->isVisible()) || (glyph && glyph->isVisible()));

    // Ctrl+click takes one away again
    Click(u"Tag_g-garden"_qs, Qt::ControlModifier);
    EXPECT_EQ(Shown(), QStringList{u"t1"_qs});

    Chip(u"Tag_g-shop"_qs)->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(RunUntil(nullptr, [&] { return Chip(u"Tag_g-shop"_qs)->hasFocus(); }));
    Press(Qt::Key_Escape);
    Settle();
    EXPECT_TRUE(Filter().isEmpty());
    EXPECT_EQ(Shown(), all);
    EXPECT_TRUE(Chip(u"TagAll"_qs)->isChecked());
    // the keyboard stays in the bar, on the chip that took the old one's place
    EXPECT_TRUE(Chip(u"Tag_g-shop"_qs)->hasFocus());
    EXPECT_EQ(page->CurrentKey(), u"list:today"_qs);
}

// The filter outlives refreshes; it goes when its tag leaves the list, and the bar collapses when no
// row carries a tag any more. A row that takes a tag, or takes the last carrier of one out, changes
// the chips, also when the list would only put the written row in place.
TEST_F(ShellTagFilterBar, TheBarFollowsTheTagsOfTheRows)
{
    Show();
    Open(u"list:today"_qs);
    Click(u"Tag_g-shop"_qs);
    ASSERT_EQ(Shown(), QStringList{u"t1"_qs});

    // another row's title changes: the filter and its chip stay
    Set(u"todo"_qs, u"t3"_qs, u"title"_qs, Text(u"Call Ana back"_qs));
    Settle();
    EXPECT_EQ(Shown(), QStringList{u"t1"_qs});
    EXPECT_TRUE(Chip(u"Tag_g-shop"_qs)->isChecked());

    // a row takes a tag no row of the list had: a chip of its own, the filter unchanged
    Tags(u"t3"_qs, u"[\"g-unused\"]"_qs);
    Settle();
    EXPECT_EQ(ChipNames(), (QStringList{u"TagAll"_qs, u"Tag_g-garden"_qs, u"Tag_g-shop"_qs, u"Tag_g-unused"_qs}));
    EXPECT_EQ(Shown(), QStringList{u"t1"_qs});

    // the only row with the selected tag loses it: the filter goes, every row shows
    Tags(u"t1"_qs, u"[]"_qs);
    Settle();
    EXPECT_TRUE(Filter().isEmpty());
    EXPECT_EQ(Shown().size(), 3);
    EXPECT_EQ(ChipNames(), (QStringList{u"TagAll"_qs, u"Tag_g-garden"_qs, u"Tag_g-unused"_qs}));
    EXPECT_TRUE(Chip(u"TagAll"_qs)->isChecked());

    // the last row with Garden leaves Today (a write the list would put in place)
    Set(u"todo"_qs, u"t2"_qs, u"when_date"_qs, Text(u"2024-05-20"_qs));
    Settle();
    EXPECT_FALSE(Shown().contains(u"t2"_qs));
    EXPECT_EQ(ChipNames(), (QStringList{u"TagAll"_qs, u"Tag_g-unused"_qs}));
    // and an untagged row coming in changes nothing
    Todo(u"t11"_qs, u"Water plants"_qs, u"2024-05-01"_qs);
    Settle();
    EXPECT_TRUE(Shown().contains(u"t11"_qs));
    EXPECT_EQ(ChipNames(), (QStringList{u"TagAll"_qs, u"Tag_g-unused"_qs}));

    // no row carries a tag: the bar collapses
    Tags(u"t3"_qs, u"[]"_qs);
    Settle();
    EXPECT_FALSE(Bar()->isVisible());
    // and a tagged row brings it back
    Tags(u"t11"_qs, u"[\"g-garden\"]"_qs);
    Settle();
    EXPECT_TRUE(Bar()->isVisible());
    EXPECT_EQ(ChipNames(), (QStringList{u"TagAll"_qs, u"Tag_g-garden"_qs}));
}

// Ctrl+Alt and a tag's shortcut filters the list by that tag, and the bar shows it picked; Shift+Tab
// from the rows puts the keyboard on the picked chip, Left and Right walk the chips and the More button
// without wrapping, Escape clears.
TEST_F(ShellTagFilterBar, AShortcutFilterShowsOnTheBarAndTheKeyboardReachesIt)
{
    Tags(u"t3"_qs, u"[\"g-errands\"]"_qs);
    Show();
    Open(u"list:today"_qs);
    ASSERT_EQ(ChipNames(),
              (QStringList{u"TagAll"_qs, u"Tag_g-garden"_qs, u"Tag_g-errands"_qs, u"Tag_g-shop"_qs}));
    ASSERT_TRUE(List()->FocusFirstRow());

    Press(Qt::Key_E, Qt::ControlModifier | Qt::AltModifier);
    Settle();
    EXPECT_EQ(Filter(), QSet<QString>{u"g-errands"_qs});
    // Errands takes its descendant Shop along
    EXPECT_EQ(Shown(), (QStringList{u"t1"_qs, u"t3"_qs}));
    EXPECT_TRUE(Chip(u"Tag_g-errands"_qs)->isChecked());
    EXPECT_FALSE(Chip(u"TagAll"_qs)->isChecked());

    ASSERT_TRUE(List()->FocusHome(u"test"_qs));
    Press(Qt::Key_Tab, Qt::ShiftModifier);
    ASSERT_TRUE(RunUntil(nullptr, [&] { return Chip(u"Tag_g-errands"_qs)->hasFocus(); }));
    Press(Qt::Key_Right);
    EXPECT_TRUE(Chip(u"Tag_g-shop"_qs)->hasFocus());
    Press(Qt::Key_Right); // the More button (Unused is no row's tag) stands after the chips
    EXPECT_TRUE(Bar()->MoreButton()->hasFocus());
    Press(Qt::Key_Right); // the last one: the keyboard stays
    EXPECT_TRUE(Bar()->MoreButton()->hasFocus());
    for (int i = 0; i < 3; ++i)
        Press(Qt::Key_Left);
    EXPECT_TRUE(Chip(u"Tag_g-garden"_qs)->hasFocus());
    Press(Qt::Key_Escape);
    Settle();
    EXPECT_TRUE(Filter().isEmpty());
    EXPECT_EQ(Shown().size(), 3);
    EXPECT_TRUE(Chip(u"TagAll"_qs)->isChecked());
}

// With a row selected, a tag picked on the bar that hides the row (a click, Space or Enter on its chip)
// moves the selection to the nearest row left (not the first one) and leaves the keyboard in the bar, on
// the picked chip: a second tag is added by keys, leaving no row and no selection, and taken away again,
// and the keyboard never leaves the bar.
TEST_F(ShellTagFilterBar, APickThatHidesTheSelectedRowLeavesTheKeyboardInTheBar)
{
    for (const auto& [id, tags] : {std::pair{u"t11"_qs, u"[\"g-garden\"]"_qs}, std::pair{u"t12"_qs, u"[\"g-shop\"]"_qs},
                                   std::pair{u"t13"_qs, u"[]"_qs}, std::pair{u"t14"_qs, u"[\"g-garden\"]"_qs}}) {
        Todo(id, u"To-do "_qs + id, u"2024-05-01"_qs, std::nullopt, u"p1"_qs);
        Tags(id, tags);
    }
    Show();
    Open(u"list:today"_qs);
    const QStringList all = Shown();
    QStringList garden;
    for (const QString& id : all)
        if (TagsOf(id).contains(u"g-garden"_qs))
            garden.append(id);
    // The Garden row that takes a gone row's place: the next one below it, else the one above.
    const auto nearest = [&](const QString& gone) {
        const qsizetype at = all.indexOf(gone);
        for (qsizetype i = at + 1; i < all.size(); ++i)
            if (garden.contains(all.at(i)))
                return all.at(i);
        for (qsizetype i = at - 1; i >= 0; --i)
            if (garden.contains(all.at(i)))
                return all.at(i);
        return QString();
    };
    QString selected;
    for (const QString& id : all)
        if (selected.isEmpty() && !garden.contains(id) && !nearest(id).isEmpty() && nearest(id) != garden.first())
            selected = id;
    ASSERT_FALSE(selected.isEmpty()) << "no row whose nearest Garden row is not the first: "
                                     << all.join(u' ').toStdString();
    const auto selectedIds = [&] {
        QStringList ids;
        for (const TodoItem* todo : List()->SelectedTodos())
            ids.append(todo->Id());
        return ids;
    };
    // Where the keyboard is in the window (the offscreen platform leaves no window active once a popup
    // closed).
    const auto keyboard = [&] {
        QWidget* focused = QApplication::focusWidget();
        return focused ? focused : window->focusWidget();
    };
    const auto inBar = [&] {
        QWidget* focused = keyboard();
        return focused && Bar()->isAncestorOf(focused);
    };
    const auto focusChip = [&] {
        Chip(u"Tag_g-garden"_qs)->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(RunUntil(nullptr, [&] { return Chip(u"Tag_g-garden"_qs)->hasFocus(); }));
    };

    struct Way {
        const char* Name;
        std::function<void()> Pick;
    };
    const Way ways[] = {
        {"a click on the chip", [&] { QTest::mouseClick(Chip(u"Tag_g-garden"_qs), Qt::LeftButton); }},
        {"Space on the chip",
         [&] {
             focusChip();
             Press(Qt::Key_Space);
         }},
        {"Enter on the chip",
         [&] {
             focusChip();
             Press(Qt::Key_Return);
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.Name);
        if (!Filter().isEmpty())
            Click(u"TagAll"_qs);
        ASSERT_EQ(Shown(), all);
        List()->SelectOnly(ShownTodo(selected));
        ASSERT_TRUE(List()->FocusHome(u"test"_qs));
        ASSERT_EQ(selectedIds(), QStringList{selected});

        way.Pick();
        Settle();
        EXPECT_EQ(Filter(), QSet<QString>{u"g-garden"_qs});
        EXPECT_EQ(Shown(), garden);
        EXPECT_EQ(selectedIds(), QStringList{nearest(selected)}) << "not the nearest row left";
        EXPECT_EQ(keyboard(), Chip(u"Tag_g-garden"_qs))
            << "the keyboard went to " << (keyboard() ? keyboard()->objectName().toStdString() : "nowhere");
    }

    // A second tag by keys: Ctrl+Enter on the Shop chip adds it, leaving no row and no selection, and
    // takes it away again; the keyboard stays on the chip.
    Press(Qt::Key_Right);
    ASSERT_TRUE(Chip(u"Tag_g-shop"_qs)->hasFocus());
    held = {17};
    Press(Qt::Key_Return, Qt::ControlModifier);
    held.clear();
    Settle();
    EXPECT_EQ(Filter(), (QSet<QString>{u"g-garden"_qs, u"g-shop"_qs}));
    EXPECT_TRUE(Shown().isEmpty());
    EXPECT_TRUE(selectedIds().isEmpty());
    EXPECT_EQ(keyboard(), Chip(u"Tag_g-shop"_qs))
        << "the keyboard went to " << (keyboard() ? keyboard()->objectName().toStdString() : "nowhere");
    held = {17};
    Press(Qt::Key_Return, Qt::ControlModifier);
    held.clear();
    Settle();
    EXPECT_EQ(Filter(), QSet<QString>{u"g-garden"_qs});
    EXPECT_EQ(Shown(), garden);
    EXPECT_EQ(keyboard(), Chip(u"Tag_g-shop"_qs));

    // Escape drops Garden too
    Press(Qt::Key_Escape);
    Settle();
    EXPECT_TRUE(Filter().isEmpty());
    EXPECT_EQ(Shown(), all);
    EXPECT_TRUE(inBar());
}

// With the thirteen tags of an ordinary store, every chip shows its whole title at the default window
// size, a larger one and a narrow one: the chips wrap onto more lines inside the bar, none narrower than
// its text, none over another, and the rows start below them.
TEST_F(ShellTagFilterBar, EveryChipShowsItsWholeTitleAtEveryWindowSize)
{
    const QStringList titles{u"Contacts"_qs,        u"Errands outside"_qs, u"Priority"_qs,    u"Someday maybe"_qs,
                             u"Finance & bills"_qs, u"Deep work"_qs,       u"Waiting for"_qs, u"Read later"_qs,
                             u"Phone"_qs,           u"Office"_qs,          u"High"_qs,        u"Low energy"_qs,
                             u"Weekend"_qs};
    QStringList ids;
    for (qsizetype i = 0; i < titles.size(); ++i) {
        ids.append(u"x"_qs + QString::number(i));
        Tag(ids.last(), titles.at(i), u"D"_qs + QString::number(i + 10));
    }
    Todo(u"t20"_qs, u"Everything at once"_qs, u"2024-05-01"_qs);
    Tags(u"t20"_qs, u"[\""_qs + ids.join(u"\",\""_qs) + u"\"]"_qs);
    Show();
    Open(u"list:today"_qs);
    ASSERT_EQ(Bar()->Chips().size(), titles.size() + 3) << "All, Garden, Shop and the thirteen";

    for (const QSize size : {QSize(1000, 700), QSize(1400, 900), QSize(760, 600)}) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        window->resize(size);
        QCoreApplication::processEvents();
        ASSERT_TRUE(
            RunUntil(nullptr, [&] { return window->size() == size || window->minimumSize().width() > size.width(); }));
        QCoreApplication::processEvents();
        const QRect bar = Bar()->rect();
        QList<QWidget*> buttons(Bar()->Chips().cbegin(), Bar()->Chips().cend());
        buttons.append(Bar()->MoreButton());
        for (qsizetype i = 0; i < buttons.size(); ++i) {
            QWidget* button = buttons.at(i);
            SCOPED_TRACE(button->objectName().toStdString());
            ASSERT_TRUE(button->isVisible());
            EXPECT_GE(button->width(), button->sizeHint().width()) << "narrower than its text";
            if (auto* chip = qobject_cast<QToolButton*>(button); chip && chip != Bar()->MoreButton()) {
                EXPECT_GT(button->width(),
                          chip->fontMetrics().horizontalAdvance(chip->text().replace(u"&&"_qs, u"&"_qs)));
            }
            EXPECT_TRUE(bar.contains(button->geometry())) << "cut off by the bar's edge";
            for (qsizetype j = 0; j < i; ++j)
                EXPECT_FALSE(button->geometry().intersects(buttons.at(j)->geometry()))
                    << buttons.at(j)->objectName().toStdString();
        }
        const QWidget* rows = List()->findChild<QWidget*>(u"ListControl"_qs);
        ASSERT_NE(rows, nullptr);
        EXPECT_GE(rows->geometry().top(), Bar()->geometry().bottom()) << "the rows stand over the chips";
    }
}

// Each chip reads as a toggle button named by its title, pressed while picked; pressing it as
// assistive technology does picks its tag. The More button shows its glyph and a name.
TEST_F(ShellTagFilterBar, ChipsReadAsToggleButtonsPressedWhilePicked)
{
    Show();
    Open(u"list:today"_qs);
    const auto face = [&](const QString& name) {
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(Chip(name));
        EXPECT_NE(element, nullptr) << name.toStdString();
        return element;
    };
    const auto expectChip = [&](const QString& name, const QString& title, bool picked) {
        SCOPED_TRACE(name.toStdString());
        QAccessibleInterface* element = face(name);
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->role(), QAccessible::Button) << "not a check box";
        EXPECT_EQ(element->text(QAccessible::Name), title);
        EXPECT_TRUE(element->state().checkable);
        EXPECT_EQ(element->state().pressed, picked);
        EXPECT_EQ(element->state().checked, picked);
    };
    expectChip(u"TagAll"_qs, Strings::Get(u"TagFilter_All"_qs), true);
    expectChip(u"Tag_g-garden"_qs, u"Garden"_qs, false);
    expectChip(u"Tag_g-shop"_qs, u"Shop"_qs, false);

    QAccessibleActionInterface* actions = face(u"Tag_g-shop"_qs)->actionInterface();
    ASSERT_NE(actions, nullptr);
    EXPECT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
    EXPECT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    actions->doAction(QAccessibleActionInterface::pressAction());
    Settle();
    EXPECT_EQ(Filter(), QSet<QString>{u"g-shop"_qs});
    EXPECT_EQ(Shown(), QStringList{u"t1"_qs});
    expectChip(u"TagAll"_qs, Strings::Get(u"TagFilter_All"_qs), false);
    expectChip(u"Tag_g-shop"_qs, u"Shop"_qs, true);

    QToolButton* more = Bar()->MoreButton();
    ASSERT_NE(more, nullptr);
    EXPECT_FALSE(more->icon().isNull()) << "the More button draws an empty box";
    QAccessibleInterface* moreFace = QAccessible::queryAccessibleInterface(more);
    ASSERT_NE(moreFace, nullptr);
    EXPECT_EQ(moreFace->text(QAccessible::Name), Strings::Get(u"TagFilter_MoreTags"_qs));
}

// The same read by a screen reader over the accessibility bus: a button, never a check box, pressed and
// checked while its tag is picked; picking one announces its new state. (This Qt's bridge has neither a
// toggle-button role nor the checkable state to give: a pressed push button is what it reads.)
TEST_F(ShellTagFilterBar, OverAtSpiChipsReadAsButtonsPressedWhilePicked)
{
    if (!Quillmere::Testing::InsideAccessibilityBus())
        return Quillmere::Testing::RunInsideAccessibilityBus();
    Quillmere::Testing::AtSpiClient reader;
    QString why;
    ASSERT_TRUE(reader.Start(&why)) << why.toStdString();
    using Read = Quillmere::Testing::AtSpiClient;
    Show();
    Open(u"list:today"_qs);
    const auto expectChip = [&](const QString& name, const QString& title, bool picked) {
        SCOPED_TRACE(name.toStdString());
        const Read::Element read = reader.Read(Chip(name));
        ASSERT_TRUE(read.Found);
        EXPECT_TRUE(read.Role == u"toggle button"_qs || read.Role == u"push button"_qs) << read.Role.toStdString();
        EXPECT_EQ(read.Name, title);
        EXPECT_EQ(read.Has(Read::Pressed), picked);
        EXPECT_EQ(read.Has(Read::Checked), picked);
    };
    expectChip(u"TagAll"_qs, Strings::Get(u"TagFilter_All"_qs), true);
    expectChip(u"Tag_g-shop"_qs, u"Shop"_qs, false);

    reader.Clear();
    QTest::mouseClick(Chip(u"Tag_g-shop"_qs), Qt::LeftButton);
    Settle();
    ASSERT_EQ(Filter(), QSet<QString>{u"g-shop"_qs});
    EXPECT_TRUE(reader.WaitEvent(Chip(u"Tag_g-shop"_qs), u"state-changed"_qs, u"checked"_qs, 1));
    expectChip(u"TagAll"_qs, Strings::Get(u"TagFilter_All"_qs), false);
    expectChip(u"Tag_g-shop"_qs, u"Shop"_qs, true);
}

// Anytime filtered to two tags shows the rows carrying both, each group cut to its first three of them
// with a link counting only the rest of them: no link under a group the filter emptied, none with no
// header above it, none counting rows the filter hides.
TEST_F(ShellTagFilterBar, AFilteredAnytimeLinksToNoRowTheFilterHides)
{
    const QString both = u"[\"g-garden\",\"g-shop\"]"_qs;
    for (const auto& [area, rank] :
         {std::pair{u"home"_qs, u"A"_qs}, std::pair{u"work"_qs, u"B"_qs}, std::pair{u"yard"_qs, u"C"_qs}}) {
        Area(area, area.toUpper(), rank);
        for (int i = 1; i <= 5; ++i) {
            const QString id = area + QString::number(i);
            Todo(id, u"To-do "_qs + id);
            Place(id, std::nullopt, area);
            // home: only its held-back rows carry both tags; work: none; yard: all of them
            if ((area == u"home" && i >= 4) || area == u"yard")
                Tags(id, both);
        }
    }
    Show();
    Open(u"list:anytime"_qs);
    const auto links = [&] {
        QStringList keys;
        for (QObject* row : List()->Items().Rows())
            if (const auto* header = qobject_cast<const GroupHeader*>(row); header && header->Link())
                keys.append(header->Key() + u' ' + *header->Link());
        return keys;
    };
    const QString twoMore = Strings::Format(u"Anytime_ShowMore"_qs, {QVariant::fromValue(qint64(2))});
    ASSERT_EQ(links(), (QStringList{u"more:area:home "_qs + twoMore, u"more:area:work "_qs + twoMore,
                                    u"more:area:yard "_qs + twoMore}));

    Click(u"Tag_g-garden"_qs);
    Click(u"Tag_g-shop"_qs, Qt::ControlModifier);
    ASSERT_EQ(Filter(), (QSet<QString>{u"g-garden"_qs, u"g-shop"_qs}));
    EXPECT_EQ(Shown(), (QStringList{u"home4"_qs, u"home5"_qs, u"yard1"_qs, u"yard2"_qs, u"yard3"_qs}));
    EXPECT_EQ(links(), QStringList{u"more:area:yard "_qs + twoMore});
    // every row and link stands under its own group's header
    QString group;
    for (QObject* row : List()->Items().Rows()) {
        if (const auto* header = qobject_cast<const GroupHeader*>(row)) {
            if (!header->Link())
                group = header->Key();
            else
                EXPECT_EQ(header->Key(), u"more:"_qs + group);
        } else if (const auto* todo = qobject_cast<const TodoItem*>(row)) {
            EXPECT_TRUE(group.startsWith(u"area:"_qs) && todo->Id().startsWith(group.mid(5)))
                << todo->Id().toStdString();
        }
    }
}

// Anytime offers a chip for every tag of its rows, as the area and project lists do: also for a tag only
// rows past a group's cut carry. A picked tag stays picked while any row of the list carries it, also
// when only a row past the cut is left with it, and the filter then shows that row under its group. A
// write the list puts in place brings and takes away the chip of a tag only a row past the cut carries.
TEST_F(ShellTagFilterBar, AnytimeOffersTheTagsOfRowsPastAGroupsCut)
{
    Tag(u"g-late"_qs, u"Late"_qs, u"D"_qs);
    Area(u"home"_qs, u"HOME"_qs, u"A"_qs);
    for (int i = 1; i <= 5; ++i) {
        const QString id = u"home"_qs + QString::number(i);
        Todo(id, u"To-do "_qs + id);
        Place(id, std::nullopt, u"home"_qs);
    }
    Tags(u"home2"_qs, u"[\"g-late\"]"_qs);
    Tags(u"home5"_qs, u"[\"g-late\"]"_qs);
    Tags(u"home4"_qs, u"[\"g-unused\"]"_qs);
    Show();
    Open(u"list:anytime"_qs);
    // Every row with its group: "key" for a header, "key>" for a link, the id for a to-do.
    const auto rows = [&] {
        QStringList lines;
        for (QObject* row : List()->Items().Rows()) {
            if (const auto* header = qobject_cast<const GroupHeader*>(row))
                lines.append(header->Link() ? header->Key() + u'>' : header->Key());
            else if (const auto* todo = qobject_cast<const TodoItem*>(row))
                lines.append(todo->Id());
        }
        return lines;
    };
    const QStringList unfiltered = rows();
    ASSERT_EQ(unfiltered, (QStringList{u"area:home"_qs, u"home1"_qs, u"home2"_qs, u"home3"_qs, u"more:area:home>"_qs,
                                       u"project:p1"_qs, u"t1"_qs, u"t2"_qs, u"t3"_qs}))
        << "home4 and home5 stand past the cut: " << unfiltered.join(u' ').toStdString();
    EXPECT_EQ(ChipNames(),
              (QStringList{u"TagAll"_qs, u"Tag_g-garden"_qs, u"Tag_g-shop"_qs, u"Tag_g-unused"_qs, u"Tag_g-late"_qs}));

    Click(u"Tag_g-unused"_qs);
    EXPECT_EQ(rows(), (QStringList{u"area:home"_qs, u"home4"_qs}));
    Click(u"Tag_g-late"_qs);
    EXPECT_EQ(rows(), (QStringList{u"area:home"_qs, u"home2"_qs, u"home5"_qs}));

    // the row in sight loses the tag: only home5, past the cut, carries it
    Tags(u"home2"_qs, u"[]"_qs);
    Settle();
    EXPECT_EQ(Filter(), QSet<QString>{u"g-late"_qs});
    ASSERT_NE(Chip(u"Tag_g-late"_qs), nullptr);
    EXPECT_TRUE(Chip(u"Tag_g-late"_qs)->isChecked());
    EXPECT_EQ(rows(), (QStringList{u"area:home"_qs, u"home5"_qs}));

    // and then home5 too: the filter goes, every row shows again
    Tags(u"home5"_qs, u"[]"_qs);
    Settle();
    EXPECT_TRUE(Filter().isEmpty());
    EXPECT_EQ(rows(), unfiltered);
    EXPECT_FALSE(ChipNames().contains(u"Tag_g-late"_qs));

    // unfiltered, a row past the cut takes the tag and gives it up again, each put in place
    Tags(u"home5"_qs, u"[\"g-late\"]"_qs);
    Settle();
    EXPECT_TRUE(List()->Rows().LastReadPatched()) << "the write should have been put in place";
    EXPECT_TRUE(ChipNames().contains(u"Tag_g-late"_qs));
    Tags(u"home5"_qs, u"[]"_qs);
    Settle();
    EXPECT_TRUE(List()->Rows().LastReadPatched());
    EXPECT_FALSE(ChipNames().contains(u"Tag_g-late"_qs));
    EXPECT_EQ(rows(), unfiltered);
}

// One refresh of a list reads the store's tag links once, however many steps of it need them: a click,
// a Ctrl+click and Escape in Anytime. A tagging write the list puts in place reads none: the tags are
// counted again from the written rows alone.
TEST_F(ShellTagFilterBar, ARefreshReadsTheTagLinksOnce)
{
    Show();
    Open(u"list:anytime"_qs);
    const Quillmere::Testing::SqliteStatementCount count(Quillmere::Tasks::Sync::Client::LocalStore::EntityTagsSql());
    std::uint64_t reads = 0;
    const auto readsSince = [&] {
        const std::uint64_t now = count.Runs();
        return now - std::exchange(reads, now);
    };

    Click(u"Tag_g-garden"_qs);
    ASSERT_EQ(Shown(), QStringList{u"t2"_qs});
    EXPECT_EQ(readsSince(), 1u) << "click";
    Click(u"Tag_g-shop"_qs, Qt::ControlModifier);
    ASSERT_EQ(Filter(), (QSet<QString>{u"g-garden"_qs, u"g-shop"_qs}));
    EXPECT_EQ(readsSince(), 1u) << "Ctrl+click";
    Chip(u"Tag_g-shop"_qs)->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(RunUntil(nullptr, [&] { return Chip(u"Tag_g-shop"_qs)->hasFocus(); }));
    Press(Qt::Key_Escape);
    Settle();
    ASSERT_TRUE(Filter().isEmpty());
    EXPECT_EQ(readsSince(), 1u) << "Escape";

    Tags(u"t3"_qs, u"[\"g-unused\"]"_qs);
    Settle();
    ASSERT_TRUE(List()->Rows().LastReadPatched());
    ASSERT_TRUE(ChipNames().contains(u"Tag_g-unused"_qs));
    EXPECT_EQ(readsSince(), 0u) << "a tagging write put in place";
}

// A write the list puts in place without reading itself whole takes a tag's chip away with the last
// row that carried the tag through its project or area; a tag deleted while picked leaves the list
// unfiltered, the bar showing every row's tags (or collapsed when no tag is left).
TEST_F(ShellTagFilterBar, TheChipsFollowMovesOutOfTaggedPlacesAndDeletedTags)
{
    Tag(u"g-office"_qs, u"Office"_qs, u"D"_qs);
    Area(u"w"_qs, u"Work"_qs);
    Set(u"area"_qs, u"w"_qs, u"tags"_qs, u"[\"g-office\"]"_qs);
    Project(u"p2"_qs, u"Reports"_qs);
    Set(u"project"_qs, u"p2"_qs, u"tags"_qs, u"[\"g-office\"]"_qs);
    Todo(u"o1"_qs, u"Book the room"_qs, u"2024-05-01"_qs);
    Place(u"o1"_qs, std::nullopt, u"w"_qs);
    Show();
    Open(u"list:today"_qs);
    ASSERT_TRUE(ChipNames().contains(u"Tag_g-office"_qs));

    // the only Office row leaves its area, staying in Today
    Place(u"o1"_qs, std::nullopt, std::nullopt);
    Settle();
    EXPECT_TRUE(List()->Rows().LastReadPatched()) << "the write should have been put in place";
    EXPECT_TRUE(Shown().contains(u"o1"_qs));
    EXPECT_FALSE(ChipNames().contains(u"Tag_g-office"_qs));

    // into the tagged project and out again
    Place(u"o1"_qs, u"p2"_qs, std::nullopt);
    Settle();
    EXPECT_TRUE(ChipNames().contains(u"Tag_g-office"_qs));
    Place(u"o1"_qs, std::nullopt, std::nullopt);
    Settle();
    EXPECT_TRUE(List()->Rows().LastReadPatched());
    EXPECT_FALSE(ChipNames().contains(u"Tag_g-office"_qs));

    // Shop picked, then deleted (as a sync from another device does: its rows still name it)
    Click(u"Tag_g-shop"_qs);
    ASSERT_EQ(Shown(), QStringList{u"t1"_qs});
    Set(u"tag"_qs, u"g-shop"_qs, u"deleted"_qs, u"true"_qs);
    Settle();
    EXPECT_TRUE(Filter().isEmpty());
    EXPECT_EQ(Shown().size(), 4);
    EXPECT_TRUE(Bar()->isVisible());
    EXPECT_EQ(ChipNames(), (QStringList{u"TagAll"_qs, u"Tag_g-garden"_qs}));
    EXPECT_TRUE(Chip(u"TagAll"_qs)->isChecked());

    // the last tag of the list picked and deleted: the bar collapses over every row
    Click(u"Tag_g-garden"_qs);
    ASSERT_EQ(Shown(), QStringList{u"t2"_qs});
    Set(u"tag"_qs, u"g-garden"_qs, u"deleted"_qs, u"true"_qs);
    Settle();
    EXPECT_TRUE(Filter().isEmpty());
    EXPECT_EQ(Shown().size(), 4);
    EXPECT_FALSE(Bar()->isVisible());
}

} // namespace
