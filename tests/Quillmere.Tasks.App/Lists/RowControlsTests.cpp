/*
 * Checks the rows of the to-do lists, and the icons and view switcher used with them, by driving
 * real Qt widgets. A typical test builds a model item, hands it to a row by raw pointer, and reads
 * back the row's computed layout, accessible names and height. Rows listen to their model, so a
 * setter called after SetItem is enough to get a new layout. Clicks go straight to the child
 * widget, and the Container parent counts the presses the child leaves unhandled. Tests that call
 * Strings::Use reset it at the end, because that static state would otherwise carry over into
 * later tests.
 */
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.App/Controls/AreaIcon.h"
#include "Quillmere.Tasks.App/Controls/Glyphs.h"
#include "Quillmere.Tasks.App/Lists/GroupHeaderRow.h"
#include "Quillmere.Tasks.App/Lists/HeadingRow.h"
#include "Quillmere.Tasks.App/Controls/LinkButton.h"
#include "Quillmere.Tasks.App/Controls/ProjectProgressGlyph.h"
#include "Quillmere.Tasks.App/Lists/ProjectRow.h"
#include "Quillmere.Tasks.App/Cards/TodoCard.h"
#include "Quillmere.Tasks.App/Lists/TodoRow.h"
#include "Quillmere.Tasks.App/Shell/ViewSwitcher.h"
#include "Quillmere.Tasks.App/Lists/GroupHeader.h"
#include "Quillmere.Tasks.App/Lists/HeadingItem.h"
#include "Quillmere.Tasks.App/Keyboard/FocusContext.h"
#include "Quillmere.Tasks.App/Keyboard/FocusPath.h"
#include "Quillmere.Tasks.App/Motion/FakeMotionSettings.h"
#include "Quillmere.Tasks.App/Lists/ProjectItem.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.App/Lists/TemporaryViews.h"
#include "Quillmere.Tasks.App/Lists/TodoItem.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

using namespace Quillmere::Tasks::App;
using Controls::TodoRow;
using Part = TodoRow::Part;

namespace {

// A parent that stands for the list's row container: it is classified as a list row and counts the
// presses that reach it.
class Container final : public QWidget {
public:
    // The owner property is set here, before a row can be created as a child, so a row finds its
    // parent already classified. The size leaves room for the 480 pixel wide rows the tests place
    // inside.
    Container()
    {
        setProperty(Keyboard::FocusContext::OwnerProperty, static_cast<int>(Keyboard::FocusOwner::ListRow));
        resize(480, 120);
    }
    int Presses = 0;

protected:
    // Qt passes a mouse press on to the parent only when the child ignores it. A count that stays
    // at 0 therefore means the row handled the press, and a count of 1 means it let the press
    // through.
    void mousePressEvent(QMouseEvent*) override { ++Presses; }
};

// The values a to-do item is built from. The defaults give an open, enabled to-do with only a
// title, so a test sets just the fields it is about. An optional left empty means the part is
// absent, which differs from a text that is present but blank.
struct TodoSetup {
    bool Faint = false;
    bool CheckEnabled = true;
    TodoCheck Check = TodoCheck::Open;
    QString Title = QStringLiteral("Buy milk");
    std::optional<QString> Capsule;
    bool Tags = false;
    bool Today = false;
    std::optional<QString> Person;
    bool Notes = false;
    bool Checklist = false;
    bool Repeats = false;
    bool Reminder = false;
    std::optional<QString> Deadline;
    bool Urgent = false;
    std::optional<QString> Subtitle;
    std::optional<QString> Highlight;
    bool Expanded = false;
    bool NewMark = false;
};

// Copies each field through the item's own setter. The caller owns the result and must keep it
// alive while a row shows it, since rows are given only item.get(). The id matters where a test
// checks names derived from it or swaps one item for another.
std::unique_ptr<TodoItem> MakeItem(const TodoSetup& s, const QString& id = QStringLiteral("t1"))
{
    auto item = std::make_unique<TodoItem>(id);
    item->SetFaintCheck(s.Faint);
    item->SetCheckEnabled(s.CheckEnabled);
    item->SetCheck(s.Check);
    item->SetTitle(s.Title);
    item->SetCapsule(s.Capsule);
    item->SetHasTags(s.Tags);
    item->SetIsToday(s.Today);
    item->SetPersonName(s.Person);
    item->SetHasNotes(s.Notes);
    item->SetHasChecklist(s.Checklist);
    item->SetRepeats(s.Repeats);
    item->SetHasReminder(s.Reminder);
    item->SetDeadlineText(s.Deadline);
    item->SetDeadlineIsUrgent(s.Urgent);
    item->SetSubtitle(s.Subtitle);
    item->SetHighlight(s.Highlight);
    item->SetIsExpanded(s.Expanded);
    item->SetHasNewMark(s.NewMark);
    return item;
}

} // namespace

// ---- Describe and the title width rule

struct DescribeCase {
    const char* Name;
    TodoSetup Setup;
    // Read as UTF-8 and compared as a whole, so order and the single spaces between tokens count
    // too.
    const char* Expected;
};

// Describe is called without a row, straight on the item. The fixed order is capsule, tags, today,
// person, note, checklist, repeat, reminder, deadline, urgent, the check state, the subtitle as
// "in:", then expanded. An open check adds no token.
TEST(TodoRowDescribe, GivesTheStateTokensInTheirFixedOrder)
{
    TodoSetup eight;
    eight.Capsule = QStringLiteral("This Evening");
    eight.Tags = true;
    eight.Person = QStringLiteral("Ann Lee");
    eight.Notes = true;
    eight.Deadline = QStringLiteral("Fri 3");
    eight.Urgent = true;
    eight.Check = TodoCheck::Completed;
    eight.Subtitle = QStringLiteral("Home");
    eight.Expanded = true;

    // Starts from the eight-token setup and adds the rest. The check state holds one value at a
    // time, so completed is covered by the first setup and canceled by this one. Urgent is turned
    // off here to show a deadline without its urgent token.
    TodoSetup everything = eight;
    everything.Today = true;
    everything.Checklist = true;
    everything.Repeats = true;
    everything.Reminder = true;
    everything.Urgent = false;
    everything.Check = TodoCheck::Canceled;

    // Urgent qualifies a deadline. With no deadline text there is nothing to qualify, so the
    // expected description is empty.
    TodoSetup urgentWithoutText;
    urgentWithoutText.Urgent = true;
    TodoSetup canceled;
    canceled.Check = TodoCheck::Canceled;
    TodoSetup open;
    // The title is never part of the description: the open item titled "Buy milk" and this one
    // without a title both give an empty string.
    TodoSetup empty;
    empty.Title.clear();

    const DescribeCase cases[] = {
        {"eight tokens", eight,
         "capsule:This Evening tags person:Ann Lee note deadline:Fri 3 urgent completed in:Home expanded"},
        {"every token", everything,
         "capsule:This Evening tags today person:Ann Lee note checklist repeat reminder deadline:Fri 3 canceled "
         "in:Home expanded"},
        {"urgent without text", urgentWithoutText, ""},
        {"canceled", canceled, "canceled"},
        {"open", open, ""},
        {"empty", empty, ""},
    };
    for (const DescribeCase& c : cases) {
        const auto item = MakeItem(c.Setup);
        EXPECT_EQ(TodoRow::Describe(item.get()), QString::fromUtf8(c.Expected)) << c.Name;
    }
    // A null item is allowed and gives an empty string, so callers need no check of their own.
    EXPECT_EQ(TodoRow::Describe(nullptr), QString());
}

// The rule subtracts from the area each visible part's width plus one spacing, and stops at 0.
// With both parts, 300 - (50 + 6) - (40 + 6) = 198. In the narrow case 60 - 56 - 46 = -42, which
// becomes 0. A visible icons panel of width 0 takes no spacing either.
TEST(TodoRowTitleWidth, TakesThePrefixAndTheTrailingIconsWithTheirSpacing)
{
    struct Case {
        int Area;
        bool PrefixVisible;
        int Prefix;
        bool TrailingVisible;
        int Trailing;
        int Spacing;
        int Expected;
    };
    const Case cases[] = {
        {300, false, 0, false, 0, 6, 300},   // title alone
        {300, true, 50, false, 0, 6, 244},   // prefix and its spacing
        {300, false, 0, true, 40, 6, 254},   // icons and the spacing before them
        {300, true, 50, true, 40, 6, 198},   // both
        {300, false, 80, false, 40, 6, 300}, // hidden parts count nothing
        {300, false, 0, true, 0, 6, 300},    // an empty icons panel adds no spacing
        {60, true, 50, true, 40, 6, 0},      // never below 0
    };
    for (const Case& c : cases)
        EXPECT_EQ(TodoRow::TitleWidthRule(c.Area, c.PrefixVisible, c.Prefix, c.TrailingVisible, c.Trailing, c.Spacing),
                  c.Expected)
            << c.Area << " " << c.Prefix << " " << c.Trailing;
}

// ---- render

struct RenderCase {
    const char* Name;
    TodoSetup Setup;
    // Both lists are partial. A part named in neither is not checked, so a case states only what
    // it is about.
    QList<Part> Shown;
    QList<Part> Hidden;
};

TEST(TodoRowRender, PaintsThePartsTheModelAsksFor)
{
    TodoSetup faint;
    faint.Faint = true;
    TodoSetup completed;
    completed.Check = TodoCheck::Completed;
    TodoSetup canceled;
    canceled.Check = TodoCheck::Canceled;
    // An empty title swaps the Title part for the Placeholder part; the two are never expected
    // together.
    TodoSetup placeholder;
    placeholder.Title.clear();
    TodoSetup urgent;
    urgent.Deadline = QStringLiteral("Today");
    urgent.Urgent = true;
    TodoSetup normal;
    normal.Deadline = QStringLiteral("Mon 12");
    // The urgent flag alone must not bring up a badge, because there is no text to put in it.
    TodoSetup urgentWithoutText;
    urgentWithoutText.Urgent = true;
    TodoSetup decorated;
    decorated.Today = true;
    decorated.Capsule = QStringLiteral("Evening");
    decorated.Person = QStringLiteral("Ann");
    decorated.Tags = true;
    decorated.Notes = true;
    decorated.Checklist = true;
    decorated.Repeats = true;
    decorated.Reminder = true;
    decorated.Subtitle = QStringLiteral("Garden");
    decorated.NewMark = true;

    // The pairs to keep exclusive are the normal and faint check box, the title and placeholder,
    // and the normal and urgent badge. The cancel mark is different: it is drawn in addition to
    // the check box, so the canceled case expects both.
    const RenderCase cases[] = {
        {"normal check",
         {},
         {Part::CheckBox, Part::Title},
         {Part::FaintCheckBox, Part::CancelMark, Part::Placeholder, Part::UrgentDeadlineBadge, Part::DeadlineBadge,
          Part::Subtitle, Part::NewMark, Part::TagsIcon}},
        {"faint check", faint, {Part::FaintCheckBox}, {Part::CheckBox}},
        {"completed", completed, {Part::CheckBox}, {Part::CancelMark}},
        {"canceled", canceled, {Part::CheckBox, Part::CancelMark}, {}},
        {"placeholder", placeholder, {Part::Placeholder}, {Part::Title}},
        {"urgent badge", urgent, {Part::UrgentDeadlineBadge}, {Part::DeadlineBadge}},
        {"normal badge", normal, {Part::DeadlineBadge}, {Part::UrgentDeadlineBadge}},
        {"urgent without text", urgentWithoutText, {}, {Part::DeadlineBadge, Part::UrgentDeadlineBadge}},
        {"decorated",
         decorated,
         {Part::TodayMark, Part::Capsule, Part::PersonPrefix, Part::Title, Part::TagsIcon, Part::NotesIcon,
          Part::ChecklistIcon, Part::RepeatIcon, Part::ReminderIcon, Part::Subtitle, Part::NewMark},
         {}},
    };
    for (const RenderCase& c : cases) {
        // A new container and row for each case, so nothing carries over from the case before. The
        // container is never shown: the layout has to be ready after resize and SetItem alone. The
        // row belongs to the container and is deleted with it.
        Container container;
        auto* row = new TodoRow(&container);
        row->resize(480, 40);
        const auto item = MakeItem(c.Setup);
        row->SetItem(item.get());
        const TodoRow::Layout& layout = row->CurrentLayout();
        for (Part p : c.Shown)
            EXPECT_TRUE(layout.Shows(p)) << c.Name << " shows part " << static_cast<int>(p);
        for (Part p : c.Hidden)
            EXPECT_FALSE(layout.Shows(p)) << c.Name << " hides part " << static_cast<int>(p);
        // Checked is true for a completed item only. A canceled one shows its check box unchecked,
        // under the cancel mark.
        EXPECT_EQ(layout.Checked, c.Setup.Check == TodoCheck::Completed) << c.Name;
    }
}

TEST(TodoRowRender, SetsTextsNamesAndHighlightRanges)
{
    // Fixes the language, since the placeholder text is compared with its English wording further
    // down.
    Strings::Use(Strings::EmbeddedLookup(QStringLiteral("en-US")));
    TodoSetup s;
    s.Title = QStringLiteral("Milk and more milk");
    s.Person = QStringLiteral("Ann");
    s.Subtitle = QStringLiteral("Milky Way");
    // The search text has outer spaces and capitals on purpose: it is trimmed and matched without
    // regard to case.
    s.Highlight = QStringLiteral(" MILK ");
    s.Deadline = QStringLiteral("Fri 3");
    s.NewMark = true;
    s.CheckEnabled = false;
    Container container;
    auto* row = new TodoRow(&container);
    row->resize(480, 40);
    const auto item = MakeItem(s, QStringLiteral("abc"));
    row->SetItem(item.get());

    const TodoRow::Layout& l = row->CurrentLayout();
    EXPECT_EQ(l.Title, s.Title);
    // The prefix is the person's name with a colon added; the item itself holds the bare name.
    EXPECT_EQ(l.PersonPrefix, QStringLiteral("Ann:"));
    // Ranges are start and length. In "Milk and more milk" the word is found at 0 and again at 14,
    // each 4 characters long, so every match is marked and not just the first. In "Milky Way" the
    // match is the start of a longer word, so no word boundary is needed.
    EXPECT_EQ(l.TitleHighlights, (TodoRow::Ranges{{0, 4}, {14, 4}}));
    EXPECT_EQ(l.SubtitleHighlights, (TodoRow::Ranges{{0, 4}}));
    EXPECT_EQ(l.DeadlineText, QStringLiteral("Fri 3"));
    // The mark's id is built from the item's id, here "abc", so it differs between rows.
    EXPECT_EQ(l.NewMarkId, QStringLiteral("NewMark_abc"));
    EXPECT_FALSE(l.CheckEnabled);
    EXPECT_GT(row->heightForWidth(480), 40); // two lines with a subtitle
    EXPECT_EQ(row->accessibleName(), s.Title);
    // The row also names and describes its parent, the widget that stands for the list row.
    EXPECT_EQ(container.accessibleName(), s.Title);
    EXPECT_EQ(container.accessibleDescription(), TodoRow::Describe(item.get()));

    // every notification renders the whole row again
    item->SetTitle(QString());
    EXPECT_TRUE(row->CurrentLayout().Shows(Part::Placeholder));
    // With an empty title the row's own name becomes empty, while the parent gets the placeholder
    // text so that it still has a name.
    EXPECT_EQ(row->accessibleName(), QString());
    EXPECT_EQ(container.accessibleName(), Strings::Get(QStringLiteral("Todo_Placeholder")));
    EXPECT_EQ(container.accessibleName(), QStringLiteral("New To-Do"));
    // Drops the English table again, so that later tests do not depend on this one having run.
    Strings::ResetForTesting();
}

TEST(TodoRowRender, ElidesALongTitleWithinTheWidthRule)
{
    TodoSetup s;
    // 200 wide letters cannot fit into a row of 320 pixels, so the title has to be cut whatever
    // the font.
    s.Title = QString(200, u'w');
    s.Notes = true;
    s.Person = QStringLiteral("Bo");
    Container container;
    auto* row = new TodoRow(&container);
    row->resize(320, 40);
    // A visible widget gets its resize event at once, a hidden one only when it is shown. The
    // container is shown here so that the later resize takes effect immediately.
    container.show();
    const auto item = MakeItem(s);
    row->SetItem(item.get());
    const TodoRow::Layout& l = row->CurrentLayout();
    EXPECT_LT(l.TitleShown.size(), s.Title.size());
    // U+2026 is the single ellipsis character, not three dots. TitleShown holds the cut text,
    // while the item keeps the full title.
    EXPECT_TRUE(l.TitleShown.endsWith(QChar(0x2026)));
    EXPECT_LE(l.TitleRect.width(), l.TitleMaxWidth);
    // Notes is the only icon set, so there is exactly one entry. The assertion must stop the test
    // here, because front() on an empty list is undefined.
    ASSERT_EQ(l.TrailingIcons.size(), 1);
    // The icon must stay inside the title area even though the title wants all of it; the + 1
    // allows for one pixel at the edge.
    EXPECT_LE(l.TrailingIcons.front().second.right(), l.TitleArea.right() + 1);
    // a narrower row takes a narrower title
    const int wide = l.TitleMaxWidth;
    // The old width was copied into a plain int first, because l refers to the row's current
    // layout and would no longer hold the old value after this resize.
    row->resize(200, 40);
    EXPECT_LT(row->CurrentLayout().TitleMaxWidth, wide);
}

// ---- clicks

TEST(TodoRowClick, TheCheckRectangleRaisesToggledOnceAndNothingElseDoes)
{
    Container container;
    auto* row = new TodoRow(&container);
    row->setGeometry(0, 0, 480, 40);
    container.show();
    const auto item = MakeItem({});
    row->SetItem(item.get());
    QSignalSpy toggled(item.get(), &TodoItem::Toggled);

    // The position comes from the layout, so it can be read only after SetItem has given the row
    // something to lay out.
    const QPoint check = row->CurrentLayout().Check.center();
    QTest::mouseClick(row, Qt::LeftButton, {}, check);
    EXPECT_EQ(toggled.count(), 1);
    EXPECT_EQ(container.Presses, 0);

    // Neither the title nor the empty space at the right edge belongs to the check box. The row
    // ignores both presses, so they reach the container and bring its count to 2.
    QTest::mouseClick(row, Qt::LeftButton, {}, row->CurrentLayout().TitleRect.center());
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(470, 20));
    EXPECT_EQ(toggled.count(), 1);
    EXPECT_EQ(container.Presses, 2); // the list sees them

    // pressed on the box, released elsewhere: no toggle
    QTest::mousePress(row, Qt::LeftButton, {}, check);
    QTest::mouseRelease(row, Qt::LeftButton, {}, QPoint(300, 20));
    EXPECT_EQ(toggled.count(), 1);

    // The rectangle is the same as before, but a disabled check box must not raise the signal.
    item->SetCheckEnabled(false);
    QTest::mouseClick(row, Qt::LeftButton, {}, check);
    EXPECT_EQ(toggled.count(), 1);
}

TEST(TodoRowClick, ARowWithoutAModelPaintsNothingAndIgnoresClicks)
{
    Container container;
    auto* row = new TodoRow(&container);
    row->setGeometry(0, 0, 480, 40);
    container.show();
    const auto item = MakeItem({});
    row->SetItem(item.get());
    // Kept while the row still has a layout. After SetItem(nullptr) there are no parts left to
    // ask, yet the click has to land where the box used to be.
    const QPoint check = row->CurrentLayout().Check.center();
    QSignalSpy toggled(item.get(), &TodoItem::Toggled);
    // Clearing the model must also cut the link to the old one, or the click and the title change
    // below would still have an effect.
    row->SetItem(nullptr);
    EXPECT_TRUE(row->CurrentLayout().Parts.isEmpty());
    // A row without a model takes no space in the list, although the widget here still has its 40
    // pixel geometry.
    EXPECT_EQ(row->heightForWidth(480), 0);
    QTest::mouseClick(row, Qt::LeftButton, {}, check);
    EXPECT_EQ(toggled.count(), 0);
    // the old model no longer reaches the row
    item->SetTitle(QStringLiteral("changed"));
    EXPECT_TRUE(row->CurrentLayout().Parts.isEmpty());
    // Grabbing runs the paint code, which has to cope with a row that has no item.
    const QImage image = row->grab().toImage();
    EXPECT_FALSE(image.isNull());
}

// ---- the card host

namespace {

// Keeps a copy of each logged event in order, so a test can check how many there were as well as
// what they hold.
class Recorder final : public Quillmere::Foundation::ILogger {
public:
    void Log(const Quillmere::Foundation::LogEvent& e) override { Events.append(e); }
    QList<Quillmere::Foundation::LogEvent> Events;
};

} // namespace

TEST(TodoRowCard, ShowsTheCardOncePerChangeAndRebindsOnANewItemWithoutCommitting)
{
    // Declared before the container, so it is destroyed after the row that was given its address.
    Motion::FakeMotionSettings motion(false);
    auto logger = std::make_shared<Recorder>();
    Container container;
    auto* row = new TodoRow(&container, &motion, logger);
    row->setGeometry(0, 0, 480, 40);
    container.show();
    TodoSetup s;
    const auto first = MakeItem(s, QStringLiteral("a"));
    row->SetItem(first.get());
    // The card is not made along with the row. It first exists once an item is expanded, so code
    // that asks for it must expect null.
    EXPECT_EQ(row->Card(), nullptr);
    EXPECT_TRUE(logger->Events.isEmpty()); // no card, no rebound line

    // The notification works synchronously: the card can be read on the next line, with no event
    // loop in between.
    first->SetIsExpanded(true);
    ASSERT_NE(row->Card(), nullptr);
    // Remembered to compare identity later: collapsing and changing items must reuse this object
    // and not build a second card.
    Controls::TodoCard* card = row->Card();
    EXPECT_TRUE(row->ShowsCard());
    EXPECT_EQ(row->CardItem(), first.get());
    EXPECT_TRUE(row->CardHost()->isVisibleTo(row));
    EXPECT_TRUE(card->isEnabled());
    EXPECT_TRUE(row->CurrentLayout().Parts.contains(Part::Title)); // layout kept, content hidden

    // another property changes: the card stays bound, not bound again
    first->SetTitle(QStringLiteral("Other"));
    EXPECT_EQ(row->Card(), card);
    EXPECT_EQ(row->CardItem(), first.get());

    // Collapsing unbinds the item and disables the card but does not delete it, so card may still
    // be used on the lines that follow.
    first->SetIsExpanded(false);
    EXPECT_FALSE(row->ShowsCard());
    EXPECT_EQ(row->CardItem(), nullptr);
    EXPECT_FALSE(card->isEnabled());
    EXPECT_FALSE(row->CardHost()->isVisibleTo(row)); // animations off: collapsed at once

    // Both the old and the new item are expanded at the moment of the swap, so the card has to
    // move from one to the other while it is showing.
    first->SetIsExpanded(true);
    s.Expanded = true;
    const auto second = MakeItem(s, QStringLiteral("b"));
    row->SetItem(second.get());
    EXPECT_EQ(row->Card(), card); // one card for the row's life
    EXPECT_EQ(row->CardItem(), second.get());
    EXPECT_TRUE(row->ShowsCard());
    // Expanding, collapsing and expanding the same item again has logged nothing. Only replacing
    // the item while a card exists writes a line, so there is exactly one.
    ASSERT_EQ(logger->Events.size(), 1);
    EXPECT_EQ(logger->Events.front().EventId, 470);
    EXPECT_EQ(logger->Events.front().Values, (QVariantList{true, true, true}));

    row->SetItem(nullptr);
    EXPECT_EQ(row->CardItem(), nullptr);
    EXPECT_FALSE(row->CardHost()->isVisibleTo(row));
    ASSERT_EQ(logger->Events.size(), 2);
    // Clearing the item writes a second line. Compared with the swap to another item, only the
    // middle value changes, from true to false.
    EXPECT_EQ(logger->Events.back().Values, (QVariantList{true, false, true}));
}

// ---- heading rows

namespace {

struct HeadingFixture {
    Container container;
    Controls::HeadingRow* row;
    HeadingItem item{QStringLiteral("h1")};
    QStringList committed;
    int canceled = 0;

    HeadingFixture()
    {
        row = new Controls::HeadingRow(&container);
        row->setGeometry(0, 0, 480, 40);
        item.SetTitle(QStringLiteral("Errands"));
        // the list ends editing on either answer
        QObject::connect(&item, &HeadingItem::Committed, [this](const QString& title) {
            committed << title;
            item.SetIsEditing(false);
        });
        QObject::connect(&item, &HeadingItem::EditCanceled, [this] {
            ++canceled;
            item.SetIsEditing(false);
        });
        // The handlers are connected before the row gets the item, so no answer can be missed.
        row->SetItem(&item);
        container.show();
        // Only a widget in the active window can hold the keyboard focus, and the edit tests
        // depend on the editor getting it.
        container.activateWindow();
    }

    // Goes through a real click on the title, not through SetIsEditing, so it also covers the tap.
    // Pending events are processed so that focus has settled before the caller looks at the
    // editor.
    void StartEditing()
    {
        QTest::mouseClick(row, Qt::LeftButton, {}, row->TitleRect().center());
        QApplication::processEvents();
    }
};

} // namespace

TEST(HeadingRow, ATapOnTheTitleStartsEditingWithTheCaretAtTheEnd)
{
    HeadingFixture f;
    EXPECT_EQ(f.row->accessibleName(), QStringLiteral("Errands"));
    EXPECT_FALSE(f.row->Editor()->isVisibleTo(f.row));
    QTest::mouseClick(f.row, Qt::LeftButton, {}, QPoint(470, 20)); // beside the title: nothing
    EXPECT_FALSE(f.item.IsEditing());
    // The press beside the title was left to the list, so it counts. The tap on the title must
    // leave this number unchanged.
    EXPECT_EQ(f.container.Presses, 1);

    f.StartEditing();
    EXPECT_TRUE(f.item.IsEditing());
    EXPECT_EQ(f.container.Presses, 1); // the tap is handled
    EXPECT_TRUE(f.row->Editor()->isVisibleTo(f.row));
    EXPECT_EQ(f.row->Editor()->text(), QStringLiteral("Errands"));
    EXPECT_TRUE(f.row->Editor()->hasFocus());
    // "Errands" has 7 characters, so position 7 is behind the last one.
    EXPECT_EQ(f.row->Editor()->cursorPosition(), 7);
}

TEST(HeadingRow, EnterEscapeAndFocusLossFinishTheEdit)
{
    struct Case {
        const char* Name;
        QString Typed;
        // Performs the way of leaving the editor that the case is about; it runs after the text
        // has been set.
        std::function<void(HeadingFixture&)> End;
        QStringList Committed;
        int Canceled;
    };
    const auto enter = [](HeadingFixture& f) { QTest::keyClick(f.row->Editor(), Qt::Key_Return); };
    const auto escape = [](HeadingFixture& f) { QTest::keyClick(f.row->Editor(), Qt::Key_Escape); };
    // Focus moves to another field in the same window, so the editor loses it while the window
    // stays active. The field belongs to the container and goes away with it.
    const auto leave = [](HeadingFixture& f) {
        auto* other = new QLineEdit(&f.container);
        other->show();
        other->setFocus();
        QApplication::processEvents();
    };
    // Text is trimmed before it is judged. "  Calls  " commits as "Calls", while three spaces or
    // nothing at all cancel, whether the edit ends by Enter or by focus loss. Escape cancels even
    // with usable text.
    const Case cases[] = {
        {"enter commits trimmed", QStringLiteral("  Calls  "), enter, {QStringLiteral("Calls")}, 0},
        {"escape cancels", QStringLiteral("Calls"), escape, {}, 1},
        {"focus loss commits", QStringLiteral("Calls"), leave, {QStringLiteral("Calls")}, 0},
        {"blank enter cancels", QStringLiteral("   "), enter, {}, 1},
        {"blank focus loss cancels", QString(), leave, {}, 1},
    };
    for (const Case& c : cases) {
        // A new fixture for each case, so the recorded answers start empty.
        HeadingFixture f;
        f.StartEditing();
        // Without focus there would be none to lose, and the focus loss cases would prove nothing.
        ASSERT_TRUE(f.row->Editor()->hasFocus()) << c.Name;
        f.row->Editor()->setText(c.Typed);
        c.End(f);
        // The whole list and the exact count are compared, so one edit gives one answer. Ending
        // the edit hides the editor, which takes its focus away, and that must not commit a second
        // time after Enter or follow Escape with a commit.
        EXPECT_EQ(f.committed, c.Committed) << c.Name;
        EXPECT_EQ(f.canceled, c.Canceled) << c.Name;
        EXPECT_FALSE(f.item.IsEditing()) << c.Name;
        EXPECT_FALSE(f.row->Editor()->isVisibleTo(f.row)) << c.Name;
    }
}

// ---- group headers and project rows

TEST(GroupHeaderRow, MarginsFramingAndLinkFollowTheLink)
{
    struct Case {
        std::optional<QString> Link;
        QMargins Margins;
        bool Framing;
    };
    // QMargins takes left, top, right, bottom. A link turns the header into a plain "show more"
    // line: no space above it and no framing. Without a link it has 16 pixels above and 4 below.
    const Case cases[] = {
        {QStringLiteral("Show 3 more"), QMargins(0, 0, 0, 8), false},
        {std::nullopt, QMargins(0, 16, 0, 4), true},
    };
    for (const Case& c : cases) {
        Container container;
        auto* row = new Controls::GroupHeaderRow(&container);
        row->setGeometry(0, 0, 480, 48);
        GroupHeader header(QStringLiteral("more:g"), QStringLiteral("Garden"), std::nullopt);
        header.SetLink(c.Link);
        row->SetHeader(&header);
        container.show();
        const auto& l = row->CurrentLayout();
        EXPECT_EQ(l.Margins, c.Margins);
        EXPECT_EQ(l.FramingVisible, c.Framing);
        EXPECT_EQ(l.LinkVisible, c.Link.has_value());
        EXPECT_EQ(row->Link()->isVisibleTo(row), c.Link.has_value());
        // The content is 28 pixels high and the margins come on top: 0 + 8 + 28 = 36 with a link,
        // 16 + 4 + 28 = 48 without.
        EXPECT_EQ(row->heightForWidth(480), c.Margins.top() + c.Margins.bottom() + 28);
        if (c.Link) {
            EXPECT_EQ(row->Link()->text(), *c.Link);
            QSignalSpy invoked(&header, &GroupHeader::LinkInvoked);
            // The click goes to the link button itself, and the header model has to pass it on as
            // one LinkInvoked.
            QTest::mouseClick(row->Link(), Qt::LeftButton);
            EXPECT_EQ(invoked.count(), 1);
        }
    }
}

TEST(GroupHeaderRow, RendersIconProgressCaptionAndCount)
{
    Container container;
    auto* row = new Controls::GroupHeaderRow(&container);
    row->setGeometry(0, 0, 480, 48);
    GroupHeader header(QStringLiteral("area:1"), QStringLiteral("Home"),
                       Controls::Glyphs::Text(Controls::Glyphs::Area));
    header.SetIcon(QStringLiteral("\U0001F3E1"));
    header.SetCaption(QStringLiteral("Family"));
    header.SetCount(1234);
    row->SetHeader(&header);
    // A copy, not a reference, so it keeps the first state and has to be taken again after the
    // changes below.
    auto l = row->CurrentLayout();
    EXPECT_TRUE(l.IconVisible);
    EXPECT_FALSE(l.ProgressVisible);
    EXPECT_TRUE(l.Icon.IsEmoji);
    EXPECT_TRUE(l.CaptionVisible);
    EXPECT_TRUE(l.CountVisible);
    EXPECT_EQ(l.Count, 1234);
    // The help text is the count in plain digits, without a thousands separator.
    EXPECT_EQ(l.TitleHelpText, QStringLiteral("1234"));
    // The name joins title and caption with a space; the count is left out.
    EXPECT_EQ(row->accessibleName(), QStringLiteral("Home Family"));

    // A fraction takes precedence over an icon. The emoji set above is still in the header, yet
    // the progress glyph is shown in its place.
    header.SetFraction(0.5);
    header.SetCaption(std::nullopt);
    header.SetCount(std::nullopt);
    // An empty title hides the title part, and with the caption gone too nothing is left for the
    // accessible name.
    header.SetTitle(QString());
    l = row->CurrentLayout();
    EXPECT_FALSE(l.IconVisible);
    EXPECT_TRUE(l.ProgressVisible);
    EXPECT_DOUBLE_EQ(l.Fraction, 0.5);
    EXPECT_FALSE(l.CaptionVisible);
    EXPECT_FALSE(l.CountVisible);
    EXPECT_FALSE(l.TitleVisible);
    EXPECT_EQ(l.TitleHelpText, QString());
    EXPECT_EQ(row->accessibleName(), QString());
}

TEST(GroupHeaderRow, ATitleTapOpensOnlyAProjectHeader)
{
    // The same tap is tried with and without a project id. The id alone decides whether the header
    // opens something and handles the press or leaves it to the list.
    for (const bool project : {false, true}) {
        Container container;
        auto* row = new Controls::GroupHeaderRow(&container);
        row->setGeometry(0, 0, 480, 48);
        GroupHeader header(QStringLiteral("project:p"), QStringLiteral("Garden"), std::nullopt);
        if (project)
            header.SetProjectId(QStringLiteral("p"));
        row->SetHeader(&header);
        container.show();
        QSignalSpy invoked(&header, &GroupHeader::Invoked);
        QTest::mouseClick(row, Qt::LeftButton, {}, row->CurrentLayout().TitleRect.center());
        EXPECT_EQ(invoked.count(), project ? 1 : 0);
        EXPECT_EQ(container.Presses, project ? 0 : 1) << "handled only for a project";
    }
}

TEST(ProjectRow, RendersAndATapAnywhereOpensTheProjectWithoutHandlingIt)
{
    Container container;
    auto* row = new Controls::ProjectRow(&container);
    row->setGeometry(0, 0, 480, 36);
    ProjectItem item(QStringLiteral("p"));
    item.SetTitle(QStringLiteral("Garden"));
    item.SetFraction(0.25);
    row->SetItem(&item);
    container.show();
    auto l = row->CurrentLayout();
    EXPECT_EQ(l.Title, QStringLiteral("Garden"));
    EXPECT_DOUBLE_EQ(l.Fraction, 0.25);
    EXPECT_FALSE(l.SubtitleVisible);
    EXPECT_FALSE(l.CountVisible);
    EXPECT_EQ(row->accessibleName(), QStringLiteral("Garden"));

    item.SetSubtitle(QStringLiteral("Home"));
    item.SetCount(7);
    l = row->CurrentLayout();
    EXPECT_TRUE(l.SubtitleVisible);
    EXPECT_TRUE(l.CountVisible);
    // Here the count is formatted for the current locale, so the expected text is built the same
    // way and not written out.
    EXPECT_EQ(l.CountText, QLocale().toString(7));

    QSignalSpy invoked(&item, &ProjectItem::Invoked);
    // The point is far to the right of the short title, to show that the whole row reacts. Unlike
    // a project header, the row raises Invoked and still lets the press through, so the container
    // counts it as well.
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(400, 18));
    EXPECT_EQ(invoked.count(), 1);
    EXPECT_EQ(container.Presses, 1);
}

// ---- icons

TEST(ProjectProgressGlyph, FractionOf)
{
    // The first number is the part done and the second the total: 3 of 4 gives 0.75. A total of 0
    // gives 0 whatever the first number is, so an empty project never divides by zero.
    EXPECT_DOUBLE_EQ(Controls::ProjectProgressGlyph::FractionOf(3, 4), 0.75);
    EXPECT_DOUBLE_EQ(Controls::ProjectProgressGlyph::FractionOf(0, 0), 0.0);
    EXPECT_DOUBLE_EQ(Controls::ProjectProgressGlyph::FractionOf(5, 0), 0.0);
    EXPECT_DOUBLE_EQ(Controls::ProjectProgressGlyph::FractionOf(2, 2), 1.0);
}

TEST(AreaIcon, ShowsTheFirstWholeEmojiOrTheFallbackGlyph)
{
    const QString fallback = Controls::Glyphs::Text(Controls::Glyphs::Area);
    struct Case {
        std::optional<QString> Emoji;
        QString Shown;
        bool IsEmoji;
    };
    const QString flag = QStringLiteral("\U0001F1EB\U0001F1F7");                         // a flag: two code points
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"); // joined by ZWJ
    const QString skin = QStringLiteral("\U0001F44D\U0001F3FD");                         // with a skin tone
    // What is cut off is the first character as a reader sees it, not the first code point. Two
    // flags in a row give the first pair, the joined family stays in one piece without the "x",
    // and the skin tone stays with its hand. Any non-empty text counts as an emoji, so "ab" gives
    // "a"; an empty or absent one gives the fallback.
    const Case cases[] = {
        {flag + QStringLiteral("\U0001F1E9\U0001F1EA"), flag, true},
        {family + QStringLiteral("x"), family, true},
        {skin, skin, true},
        {QStringLiteral("ab"), QStringLiteral("a"), true},
        {QString(), fallback, false},
        {std::nullopt, fallback, false},
    };
    for (const Case& c : cases) {
        const auto content = Controls::AreaIcon::Resolve(fallback, c.Emoji);
        EXPECT_EQ(content.Glyph, c.Shown);
        EXPECT_EQ(content.IsEmoji, c.IsEmoji);
    }
    // Created without a parent, so the unique_ptr is its only owner.
    std::unique_ptr<Controls::AreaIcon> icon(
        Controls::AreaIcon::Create(fallback, family, QStringLiteral("AreaIcon_1")));
    EXPECT_EQ(icon->objectName(), QStringLiteral("AreaIcon_1"));
    EXPECT_EQ(icon->accessibleName(), family);
    EXPECT_EQ(icon->width(), icon->IconSize());
    EXPECT_EQ(icon->height(), icon->IconSize());
    // The emoji font must come first in the list to be preferred. value(0) gives an empty string
    // for an empty list, so a missing family fails the comparison and does not crash.
    EXPECT_EQ(Controls::AreaIcon::EmojiFont(QFont()).families().value(0), QStringLiteral("Noto Color Emoji"));
    // Changes the existing icon in place from the emoji to the fallback.
    Controls::AreaIcon::Apply(icon.get(), fallback, std::nullopt);
    EXPECT_EQ(icon->accessibleName(), QString()); // an icon-font glyph is never a name
    EXPECT_FALSE(icon->Shown().IsEmoji);
}

TEST(Glyphs, EveryNamedCodePointHasADrawing)
{
    using G = Controls::Glyphs;
    for (const char16_t glyph : {G::Inbox, G::Today, G::Upcoming, G::Anytime, G::Someday, G::Logbook, G::Trash,
                                 G::AllProjects, G::Deadlines, G::Repeating, G::LoggedProjects, G::Project, G::Area,
                                 G::Heading, G::Tag, G::Note, G::Checklist, G::Reminder, G::Cancel}) {
        const QPixmap pixmap = G::Pixmap(G::Text(glyph), 16, Qt::black);
        ASSERT_FALSE(pixmap.isNull()) << std::hex << static_cast<int>(glyph);
        // the drawing leaves ink
        const QImage image = pixmap.toImage();
        // A pixmap can be valid and still fully transparent, so the pixels with any opacity are
        // counted. More than 10 are needed, which a stray dot would not reach.
        int inked = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                inked += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
        EXPECT_GT(inked, 10) << std::hex << static_cast<int>(glyph);
    }
    // A code point without a drawing and a text of two characters are both refused. Pixmap answers
    // such a glyph with a null pixmap, which callers have to expect.
    EXPECT_FALSE(G::Has(u"\uE000"));
    EXPECT_FALSE(G::Has(u"ab"));
    EXPECT_TRUE(G::Pixmap(u"\uE000", 16, Qt::black).isNull());
}

// ---- the view switcher

TEST(ViewSwitcher, ListsTheFourTemporaryViewsAndOpensTheChosenOne)
{
    Controls::ViewSwitcher switcher;
    EXPECT_THROW(switcher.Attach({}), Quillmere::Foundation::ArgumentNullException);
    // The check above covers only the exception's type; catching it here allows its parameter name
    // to be read. The refused calls leave nothing behind, so the Attach below still works.
    try {
        switcher.Attach({});
    } catch (const Quillmere::Foundation::ArgumentNullException& e) {
        EXPECT_EQ(e.ParamName(), QStringLiteral("open"));
    }
    QStringList opened;
    switcher.Attach([&](const ListDescriptor& view) { opened << view.Key; });
    // The first callback stays in force. If this second one replaced it or was added to it, an
    // "again:" entry would turn up in opened when the action is triggered.
    switcher.Attach([&](const ListDescriptor& view) { opened << QStringLiteral("again:") + view.Key; });
    const QList<QAction*> actions = switcher.Menu()->actions();
    ASSERT_EQ(actions.size(), 4);
    // Each name is "SwitchTo_" followed by the view's key, in the order of TemporaryViews::All().
    // The loop below relies on the same order for the titles.
    const QStringList ids{QStringLiteral("SwitchTo_all-projects"), QStringLiteral("SwitchTo_deadlines"),
                          QStringLiteral("SwitchTo_repeating"), QStringLiteral("SwitchTo_logged-projects")};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(actions[i]->objectName(), ids[i]);
        EXPECT_EQ(actions[i]->text(), TemporaryViews::All()[i].Title);
        EXPECT_FALSE(actions[i]->icon().isNull());
    }
    actions[1]->trigger();
    EXPECT_EQ(opened, QStringList{QStringLiteral("deadlines")});

    // The switcher starts hidden and appears only while it has a title. Show with no value hides
    // it again and also clears its accessible name, so no old title remains.
    EXPECT_TRUE(switcher.isHidden());
    switcher.Show(QStringLiteral("Deadlines"));
    EXPECT_FALSE(switcher.isHidden());
    EXPECT_EQ(switcher.accessibleName(), QStringLiteral("Deadlines"));
    switcher.Show(std::nullopt);
    EXPECT_TRUE(switcher.isHidden());
    EXPECT_EQ(switcher.accessibleName(), QString());
}

// The menu's entries exist by the time anyone can reach them: the button shown, or the menu about to
// open (looked up as a child, past the accessor).
TEST(ViewSwitcher, TheMenuHasItsEntriesOnceShownOrOpening)
{
    for (const bool byShow : {true, false}) {
        SCOPED_TRACE(byShow ? "shown" : "opening");
        // The window itself is never shown. In the first round the entries must therefore come
        // from the Show call, not from the button appearing on screen.
        QWidget window;
        auto* switcher = new Controls::ViewSwitcher(&window);
        QStringList opened;
        switcher->Attach([&](const ListDescriptor& view) { opened << view.Key; });
        auto* menu = switcher->findChild<QMenu*>();
        ASSERT_NE(menu, nullptr);
        // Emitting aboutToShow takes the place of opening the menu, which would otherwise pop up
        // and wait for input.
        if (byShow)
            switcher->Show(QStringLiteral("Deadlines"));
        else
            Q_EMIT menu->aboutToShow();
        const QList<QAction*> actions = menu->actions();
        ASSERT_EQ(actions.size(), 4);
        EXPECT_EQ(actions[3]->objectName(), QStringLiteral("SwitchTo_logged-projects"));
        EXPECT_FALSE(actions[3]->icon().isNull());
        actions[3]->trigger();
        EXPECT_EQ(opened, QStringList{QStringLiteral("logged-projects")});
        Q_EMIT menu->aboutToShow(); // a second opening adds nothing
        EXPECT_EQ(menu->actions().size(), 4);
    }
}

// ---- a sample list as a whole

TEST(RowLook, ASampleListPaintsEveryKindOfRow)
{
    Strings::Use(Strings::EmbeddedLookup(QStringLiteral("en-US")));
    QWidget list;
    list.setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(&list);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(0);
    // Only the width counts for now. The height is set once the rows exist, since it depends on
    // them.
    list.resize(520, 10);

    GroupHeader area(QStringLiteral("area:1"), QStringLiteral("Home"), Controls::Glyphs::Text(Controls::Glyphs::Area));
    area.SetIcon(QStringLiteral("\U0001F3E1"));
    area.SetCaption(QStringLiteral("3 to-dos"));
    area.SetCount(3);
    GroupHeader project(QStringLiteral("project:p"), QStringLiteral("Garden"), std::nullopt);
    project.SetProjectId(QStringLiteral("p"));
    project.SetFraction(0.6);
    // A header with a link and an empty title, the "show more" form.
    GroupHeader more(QStringLiteral("more:p"), QString(), std::nullopt);
    more.SetLink(QStringLiteral("Show 4 more"));
    HeadingItem heading(QStringLiteral("h"));
    heading.SetTitle(QStringLiteral("Before spring"));
    ProjectItem projectRow(QStringLiteral("p2"));
    projectRow.SetTitle(QStringLiteral("Kitchen"));
    projectRow.SetSubtitle(QStringLiteral("Home"));
    projectRow.SetFraction(0.25);
    projectRow.SetCount(5);

    // The five to-dos cover an urgent one with a highlight, a long title with person and subtitle,
    // a completed one, a canceled one with the faint check, and an untitled one with the new mark.
    TodoSetup a;
    a.Title = QStringLiteral("Buy milk and fresh bread");
    a.Today = true;
    a.Tags = true;
    a.Notes = true;
    a.Deadline = QStringLiteral("Today");
    a.Urgent = true;
    a.Highlight = QStringLiteral("milk");
    TodoSetup b;
    b.Title = QStringLiteral("Call the plumber about the kitchen sink that keeps dripping every night");
    b.Person = QStringLiteral("Ann");
    b.Checklist = true;
    b.Repeats = true;
    b.Reminder = true;
    b.Subtitle = QStringLiteral("Kitchen");
    b.Deadline = QStringLiteral("Fri 3");
    TodoSetup c;
    c.Title = QStringLiteral("Water the plants");
    c.Check = TodoCheck::Completed;
    c.Capsule = QStringLiteral("Evening");
    TodoSetup d;
    d.Title = QStringLiteral("Old idea");
    d.Check = TodoCheck::Canceled;
    d.Faint = true;
    TodoSetup e;
    e.Title.clear();
    e.NewMark = true;
    // Owns the items for the rest of the test. The rows keep pointers to the items themselves,
    // which do not move when the vector grows.
    std::vector<std::unique_ptr<TodoItem>> items;
    // The id uses the size before the new item is added, so the items become t0 to t4.
    for (const TodoSetup* s : {&a, &b, &c, &d, &e})
        items.push_back(MakeItem(*s, QStringLiteral("t%1").arg(items.size())));

    const auto addHeader = [&](GroupHeader& h) {
        auto* row = new Controls::GroupHeaderRow(&list);
        row->SetHeader(&h);
        layout->addWidget(row);
    };
    // Returns the row so that the urgent one can be examined after painting.
    const auto addTodo = [&](TodoItem* item) {
        auto* row = new TodoRow(&list);
        row->SetItem(item);
        layout->addWidget(row);
        return row;
    };
    addHeader(area);
    TodoRow* urgentRow = addTodo(items[0].get());
    addTodo(items[1].get());
    addHeader(project);
    auto* headingRow = new Controls::HeadingRow(&list);
    headingRow->SetItem(&heading);
    layout->addWidget(headingRow);
    addTodo(items[2].get());
    addTodo(items[3].get());
    addTodo(items[4].get());
    addHeader(more);
    auto* projectWidget = new Controls::ProjectRow(&list);
    projectWidget->SetItem(&projectRow);
    layout->addWidget(projectWidget);
    // Rows get their height from their width, so the layout is asked for the height at 520. A
    // layout without such a rule answers -1, and then the size hint is used.
    list.resize(520, layout->heightForWidth(520) > 0 ? layout->heightForWidth(520) : list.sizeHint().height());
    list.show();
    // Lets the layout place the rows before the image is taken; positions and heights read below
    // depend on it.
    QApplication::processEvents();

    const QImage image = list.grab().toImage();
    ASSERT_FALSE(image.isNull());
    // When the variable is set the picture is written to that path; without it no file is touched.
    if (const QByteArray path = qgetenv("QUILLMERE_ROW_SCREENSHOT"); !path.isEmpty())
        image.save(QString::fromLocal8Bit(path));

    // the urgent badge is painted in its red over the row's background
    const QRect badge = urgentRow->CurrentLayout().BadgeRect.translated(urgentRow->pos());
    ASSERT_TRUE(badge.isValid());
    int reddish = 0;
    // right() and bottom() of a QRect are the last pixels inside it, hence <= in both loops.
    for (int y = badge.top(); y <= badge.bottom(); ++y)
        for (int x = badge.left(); x <= badge.right(); ++x) {
            // On a scaled display the image has more pixels than the widget. At a factor of 2 it
            // is 1040 wide for a width of 520, so x = 100 has to be read at 200.
            const QColor px = image.pixelColor(x * image.width() / list.width(), y * image.height() / list.height());
            // A pixel counts when its red is more than 40 above its green. White and grey have
            // both equal, so background and plain text do not count.
            reddish += px.red() > px.green() + 40 ? 1 : 0;
        }
    EXPECT_GT(reddish, 20);
    // the rows were laid out one under another with their own heights
    EXPECT_GT(urgentRow->height(), 20);
    // The heading row must have exactly the height it asks for at its final width, neither
    // stretched nor squeezed by the layout.
    EXPECT_EQ(headingRow->height(), headingRow->heightForWidth(headingRow->width()));
    Strings::ResetForTesting();
}
