/*
 * Checks what Quick Entry keeps of a to-do before it is stored: the chosen date, reminder,
 * deadline, tags and destination, and the rows of its draft checklist. The choices tests open the
 * real pickers but emit the picker's signal themselves, then read the result from the choices or
 * from the draft built from them. The checklist tests send real key events to a small active
 * window and follow rows, focus and undo entries. The choices tests pass the current day into each
 * call that needs it, so their results do not depend on the calendar.
 */
#include "Quillmere.Foundation/TimeProvider.h"
#include "Quillmere.Navigation/KeyState.h"
#include "Quillmere.Tasks.App/Cards/ChecklistItemRow.h"
#include "Quillmere.Tasks.App/Controls/DeadlinePicker.h"
#include "Quillmere.Tasks.App/Lists/MovePicker.h"
#include "Quillmere.Tasks.App/Controls/PopupHost.h"
#include "Quillmere.Tasks.App/Lists/TagPicker.h"
#include "Quillmere.Tasks.App/Controls/WhenPicker.h"
#include "Quillmere.Tasks.App/QuickEntry/DraftChecklist.h"
#include "Quillmere.Tasks.App/Lists/Lists.h"
#include "Quillmere.Tasks.App/QuickEntry/QuickEntryChoices.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.Sync.Client/DeviceClock.h"

#include "tests/Quillmere.Tasks.App/Lists/ListTestSupport.h"
#include "tests/Quillmere.Tasks.Sync.Client/WorkingListTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace Quillmere::Tasks::App;
using Quillmere::Foundation::Date;
using Quillmere::Navigation::KeyState;
using Quillmere::Tasks::Core::WhenValue;
using Quillmere::Tasks::Sync::Client::Commands::MoveKind;
using Quillmere::Tasks::Sync::Client::Commands::MoveTarget;
using Quillmere::Tasks::Sync::Client::Commands::QuickEntryPlace;
using Quillmere::Testing::QueryStore;

namespace {

// ---- the choices ----

class QuickEntryChoicesTest : public ::testing::Test {
protected:
    // The store, its clock and the time all come from the query store, which therefore has to be
    // built before the choices.
    QuickEntryChoicesTest()
        : choices(q.store, std::shared_ptr<Quillmere::Tasks::Sync::Client::DeviceClock>(q.store->Clock()), q.time)
    {
    }
    ~QuickEntryChoicesTest() override
    {
        // A popup that was closed has deleted itself, which leaves its QPointer null, and deleting
        // null does nothing. Only the popups still open are freed here, while the choices are
        // still alive.
        for (const QPointer<Controls::PopupHost>& popup : popups)
            delete popup.data();
    }

    // Chooses in the When picker as a click would.
    void ChooseWhen(const std::optional<WhenValue>& when, const std::optional<QString>& reminder)
    {
        Controls::PopupHost* popup = choices.ChooseWhen(nullptr, today);
        // Noted before the check below, so the popup is freed even if the content is not the
        // expected picker. A failed ASSERT leaves only this helper, and the calling test runs on.
        popups.append(popup);
        auto* picker = qobject_cast<Controls::WhenPicker*>(popup->Content());
        ASSERT_NE(picker, nullptr);
        Q_EMIT picker->Chosen(Controls::WhenChoice{when, reminder});
    }
    void ChooseDestination(const MoveTarget& target)
    {
        Controls::PopupHost* popup = choices.ChooseDestination(nullptr);
        popups.append(popup);
        auto* picker = qobject_cast<Controls::MovePicker*>(popup->Content());
        ASSERT_NE(picker, nullptr);
        Q_EMIT picker->Chosen(target);
    }
    // Writes the tag field by field. A tag without a parent gets no parent_id at all, not an empty
    // one.
    void Tag(const QString& id, const QString& title, const QString& rank, const QString& parent = QString())
    {
        q.Put(QStringLiteral("tag"), id, QStringLiteral("title"), QueryStore::Text(title));
        q.Put(QStringLiteral("tag"), id, QStringLiteral("rank"), QueryStore::Text(rank));
        if (!parent.isEmpty())
            q.Put(QStringLiteral("tag"), id, QStringLiteral("parent_id"), QueryStore::Text(parent));
    }

    // The order of these members matters. They are built from top to bottom and destroyed in
    // reverse, so the language is set before anything else is made, and the store outlives the
    // choices that use it.
    Quillmere::Testing::LanguageScope language;
    QueryStore q;
    QuickEntryChoices choices;
    QList<QPointer<Controls::PopupHost>> popups;
    // A Wednesday, which is why the badge test expects "Thu, 2 May" for the next day and "Tue, 30
    // Apr" for the one before.
    const Date today = Date::FromYmd(2024, 5, 1);
};

TEST_F(QuickEntryChoicesTest, AFreshInstanceDraftsToTheInboxWithNothingChosen)
{
    EXPECT_EQ(choices.Destination().Kind, MoveKind::Inbox);
    EXPECT_EQ(choices.Destination().Title, Lists::Inbox().Title);
    // The last argument is the checklist, each item a title with its checked state. Everything
    // else in the draft comes from the choices, which are untouched here.
    const auto draft = choices.Draft(QStringLiteral("Call"), QStringLiteral("n"), {{QStringLiteral("a"), true}});
    EXPECT_EQ(draft.Title, QStringLiteral("Call"));
    EXPECT_EQ(draft.Notes, QStringLiteral("n"));
    EXPECT_EQ(draft.Place, QuickEntryPlace::Inbox);
    EXPECT_FALSE(draft.PlaceId.has_value());
    EXPECT_FALSE(draft.WhenDate.has_value());
    EXPECT_FALSE(draft.WhenEvening);
    EXPECT_FALSE(draft.Reminder.has_value());
    EXPECT_FALSE(draft.Deadline.has_value());
    EXPECT_TRUE(draft.Tags.isEmpty());
    ASSERT_EQ(draft.Checklist.size(), 1);
    EXPECT_TRUE(draft.Checklist.first().Checked);
    EXPECT_FALSE(choices.When(today).Shown);
}

TEST_F(QuickEntryChoicesTest, AnytimeClearsTheWhenAndTheReminderAndASecondPressChangesNothing)
{
    ChooseWhen(WhenValue::OnDate(today), QStringLiteral("09:30"));
    ASSERT_EQ(choices.Reminder(), QStringLiteral("09:30"));
    QSignalSpy changed(&choices, &QuickEntryChoices::Changed);
    // In these tests shortcut 4 sets today, 5 this evening, 6 no date and 7 someday. Clearing the
    // date and the reminder together raises Changed once, not once for each.
    choices.SetWhenShortcut(6, today);
    EXPECT_FALSE(choices.ChosenWhen().has_value());
    EXPECT_FALSE(choices.Reminder().has_value());
    EXPECT_EQ(changed.count(), 1);
    choices.SetWhenShortcut(6, today);
    EXPECT_EQ(changed.count(), 1) << "nothing left to clear";
}

TEST_F(QuickEntryChoicesTest, ShortcutsSetTodayEveningAndSomedayAndSomedayDropsTheReminder)
{
    choices.SetWhenShortcut(5, today);
    EXPECT_EQ(choices.ChosenWhen(), WhenValue::EveningOf(today));
    // The evening travels in the draft as a flag of its own beside the date.
    EXPECT_EQ(choices.Draft(QStringLiteral("t"), {}, {}).WhenEvening, true);
    ChooseWhen(WhenValue::OnDate(today), QStringLiteral("08:00"));
    choices.SetWhenShortcut(7, today);
    EXPECT_EQ(choices.ChosenWhen(), WhenValue::SomedayValue());
    EXPECT_FALSE(choices.Reminder().has_value());
    // Someday has no date, so the draft carries the word itself in the date field.
    EXPECT_EQ(choices.Draft(QStringLiteral("t"), {}, {}).WhenDate, QStringLiteral("someday"));

    // the picker's answer: Someday with a reminder keeps no reminder
    ChooseWhen(WhenValue::OnDate(today), QStringLiteral("08:00"));
    // The reminder comes in with the picker's answer this time, so it has to be dropped on the way
    // in and not only when an older one is replaced.
    ChooseWhen(WhenValue::SomedayValue(), QStringLiteral("08:00"));
    EXPECT_FALSE(choices.Reminder().has_value());
}

TEST_F(QuickEntryChoicesTest, TheSamePickerChoiceStillRaisesChanged)
{
    ChooseWhen(WhenValue::OnDate(today), std::nullopt);
    // Created after the first choice, so it counts only the repeated one. A picker's answer is
    // announced even when equal, unlike the second Anytime shortcut above, which stays silent.
    QSignalSpy changed(&choices, &QuickEntryChoices::Changed);
    ChooseWhen(WhenValue::OnDate(today), std::nullopt);
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(QuickEntryChoicesTest, DeadlineShiftsStartFromTodayOnlyForward)
{
    QSignalSpy changed(&choices, &QuickEntryChoices::Changed);
    // With no deadline set the count starts from today, so this would land on 30 April. A day
    // before today is not taken: the deadline stays unset and nothing is announced.
    choices.ShiftDeadline(-1, today);
    EXPECT_FALSE(choices.Deadline().has_value());
    EXPECT_EQ(changed.count(), 0);
    choices.ShiftDeadline(1, today);
    EXPECT_EQ(choices.Deadline(), today.AddDays(1));
    EXPECT_EQ(changed.count(), 1);
    // From 2 May back to 1 May. Today itself is still allowed as a deadline.
    choices.ShiftDeadline(-1, today);
    EXPECT_EQ(choices.Deadline(), today);
    EXPECT_EQ(choices.Draft(QStringLiteral("t"), {}, {}).Deadline, QStringLiteral("2024-05-01"));
    choices.ClearDeadline();
    EXPECT_FALSE(choices.Deadline().has_value());
}

TEST_F(QuickEntryChoicesTest, ShiftsPastTheLastDayChangeNothing)
{
    const Date last = Date::FromYmd(9999, 12, 31);
    // The day passed as today is 30 December 9999, so an unset deadline shifted by one lands
    // exactly on the last day.
    choices.ShiftDeadline(1, last.AddDays(-1));
    ASSERT_EQ(choices.Deadline(), last);
    choices.SetWhenShortcut(4, last);
    ASSERT_EQ(choices.ChosenWhen(), WhenValue::OnDate(last));
    QSignalSpy changed(&choices, &QuickEntryChoices::Changed);
    // One more day would leave the range of dates. The shift has to absorb that: no exception, the
    // old value kept, and no Changed for a value that did not move.
    EXPECT_NO_THROW(choices.ShiftDeadline(1, last));
    EXPECT_NO_THROW(choices.ShiftDeadline(7, last));
    EXPECT_NO_THROW(choices.ShiftWhen(1, last));
    EXPECT_EQ(choices.Deadline(), last);
    EXPECT_EQ(choices.ChosenWhen(), WhenValue::OnDate(last));
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(QuickEntryChoicesTest, WhenShiftsStartFromTodayAndNeverGoBeforeIt)
{
    choices.ShiftWhen(-1, today);
    EXPECT_FALSE(choices.ChosenWhen().has_value());
    choices.ShiftWhen(7, today);
    EXPECT_EQ(choices.ChosenWhen(), WhenValue::OnDate(today.AddDays(7)));
    // From 8 May, 30 days back is 8 April, which is pulled up to today. With a date already chosen
    // the shift is limited, whereas the first call above, with none chosen, left it unset.
    choices.ShiftWhen(-30, today);
    EXPECT_EQ(choices.ChosenWhen(), WhenValue::OnDate(today));
}

TEST_F(QuickEntryChoicesTest, BadgesOfTheWhenValue)
{
    // The culture is passed explicitly so that the day and month names do not follow the machine's
    // settings.
    const auto* culture = Quillmere::Foundation::Culture::Find(u"en-US");
    ASSERT_NE(culture, nullptr);
    struct Case {
        std::optional<WhenValue> when;
        bool shown;
        char16_t glyph;
        QString text;
    };
    const Date tomorrow = today.AddDays(1);
    // Evening has its own badge only for today: the evening of tomorrow looks just like tomorrow.
    // A date already past is shown as a plain date as well.
    const Case cases[] = {
        {std::nullopt, false, 0, QString()},
        {WhenValue::OnDate(today), true, 0xE734, Strings::Get(QStringLiteral("Lists_Today"))},
        {WhenValue::EveningOf(today), true, 0xE708, Strings::Get(QStringLiteral("Card_ThisEvening"))},
        {WhenValue::OnDate(tomorrow), true, 0xE787, QStringLiteral("Thu, 2 May")},
        {WhenValue::EveningOf(tomorrow), true, 0xE787, QStringLiteral("Thu, 2 May")},
        {WhenValue::OnDate(today.AddDays(-1)), true, 0xE787, QStringLiteral("Tue, 30 Apr")},
        {WhenValue::SomedayValue(), true, 0xE7B8, Strings::Get(QStringLiteral("Lists_Someday"))},
    };
    for (const Case& c : cases) {
        // All cases go through the same choices, one after another, so each answer must fully
        // replace the one before.
        ChooseWhen(c.when, std::nullopt);
        const QuickEntryChoices::WhenBadge badge = choices.When(today, *culture);
        EXPECT_EQ(badge.Shown, c.shown) << c.text.toStdString();
        if (c.shown) {
            EXPECT_EQ(badge.Glyph, QString(QChar(c.glyph))) << c.text.toStdString();
            EXPECT_EQ(badge.Text, c.text);
        }
    }
}

TEST_F(QuickEntryChoicesTest, TagTitlesFollowTheTagTreeAndSkipDeletedTags)
{
    // Ranks order tags among their siblings. Work (a1) comes before Home (a2), and Desk, also a1,
    // is placed under its parent Work, which gives Work, Desk, Home.
    Tag(QStringLiteral("work"), QStringLiteral("Work"), QStringLiteral("a1"));
    Tag(QStringLiteral("home"), QStringLiteral("Home"), QStringLiteral("a2"));
    Tag(QStringLiteral("desk"), QStringLiteral("Desk"), QStringLiteral("a1"), QStringLiteral("work"));
    Tag(QStringLiteral("gone"), QStringLiteral("Gone"), QStringLiteral("a3"));
    q.Flag(QStringLiteral("tag"), QStringLiteral("gone"), QStringLiteral("deleted"));

    Controls::PopupHost* popup = choices.ChooseTags(nullptr);
    popups.append(popup);
    auto* picker = qobject_cast<Controls::TagPicker*>(popup->Content());
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE(picker->IsDraft());
    // the picker's ids as chosen, in the order of choosing
    picker->BindDraft(q.store, q.store->Clock(),
                      {QStringLiteral("home"), QStringLiteral("gone"), QStringLiteral("desk"), QStringLiteral("work")});
    QSignalSpy changed(&choices, &QuickEntryChoices::Changed);
    // The signal carries no ids, so the choices have to take them from the picker when it fires.
    Q_EMIT picker->TagsChanged();
    EXPECT_EQ(changed.count(), 1);
    // The deleted tag keeps its id among the chosen ones and in the draft. Only the titles leave
    // it out, so four ids give three titles.
    EXPECT_EQ(choices.TagIds().size(), 4);
    EXPECT_EQ(choices.TagTitles(), (QStringList{QStringLiteral("Work"), QStringLiteral("Desk"), QStringLiteral("Home")}));
    EXPECT_EQ(choices.Draft(QStringLiteral("t"), {}, {}).Tags, choices.TagIds());
}

TEST_F(QuickEntryChoicesTest, DestinationsAndTheirPlaces)
{
    // Ranks alone do not give the order expected below. Loose has the later rank a2, but it
    // belongs to no area and so comes ahead of Garden, which is followed by its own project Fence.
    q.Area(QStringLiteral("ar"), QStringLiteral("Garden"), QStringLiteral("a1"));
    q.Project(QStringLiteral("pr"), QStringLiteral("Fence"), QStringLiteral("ar"), QStringLiteral("a1"));
    q.Project(QStringLiteral("loose"), QStringLiteral("Loose"), std::nullopt, QStringLiteral("a2"));
    QStringList keys;
    for (const MoveTarget& target : QuickEntryChoices::Destinations(q.store.get()))
        keys.append(target.Key());
    EXPECT_EQ(keys, (QStringList{QStringLiteral("inbox"), QStringLiteral("today"), QStringLiteral("project:loose"),
                                 QStringLiteral("area:ar"), QStringLiteral("project:pr")}));

    QSignalSpy moved(&choices, &QuickEntryChoices::DestinationChanged);
    const MoveTarget area{MoveKind::Area, QStringLiteral("ar"), QStringLiteral("Garden"), std::nullopt};
    ChooseDestination(area);
    auto draft = choices.Draft(QStringLiteral("t"), {}, {});
    EXPECT_EQ(draft.Place, QuickEntryPlace::Area);
    EXPECT_EQ(draft.PlaceId, QStringLiteral("ar"));
    EXPECT_EQ(choices.DestinationGlyph(), Controls::MovePicker::GlyphOf(MoveKind::Area));
    ChooseDestination(area);
    EXPECT_EQ(moved.count(), 2) << "the same destination again still tells the owner";

    // Chosen right after an area, so the check on the id also shows that the area's id does not
    // linger in the draft.
    ChooseDestination({MoveKind::Today, std::nullopt, QStringLiteral("Today"), std::nullopt});
    draft = choices.Draft(QStringLiteral("t"), {}, {});
    EXPECT_EQ(draft.Place, QuickEntryPlace::Today);
    EXPECT_FALSE(draft.PlaceId.has_value());
    ChooseDestination({MoveKind::Project, QStringLiteral("pr"), QStringLiteral("Fence"), std::nullopt});
    draft = choices.Draft(QStringLiteral("t"), {}, {});
    EXPECT_EQ(draft.Place, QuickEntryPlace::Project);
    EXPECT_EQ(draft.PlaceId, QStringLiteral("pr"));
}

TEST_F(QuickEntryChoicesTest, PickersOpenInTheirOwnPopupFocusedOnTheirTextBox)
{
    QWidget window;
    auto* anchor = new QPushButton(QStringLiteral("When"), &window);
    window.show();
    window.activateWindow();
    // Keyboard focus goes only to an active window, so the focus checks below depend on this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    Controls::PopupHost* popup = choices.ChooseWhen(anchor, today);
    popups.append(popup);
    EXPECT_TRUE(popup->IsOpen());
    EXPECT_TRUE(popup->testAttribute(Qt::WA_DeleteOnClose));
    auto* picker = qobject_cast<Controls::WhenPicker*>(popup->Content());
    ASSERT_NE(picker, nullptr);
    // Focus may arrive only once events have been processed, hence a wait of up to a second and
    // not a direct check.
    EXPECT_TRUE(QTest::qWaitFor([&] { return picker->TextBox()->hasFocus(); }, 1000));
    // The plain pointer dangles once the popup has deleted itself. This guard turns null instead,
    // which is how the deletion is seen.
    QPointer<Controls::PopupHost> guard(popup);
    QSignalSpy changed(&choices, &QuickEntryChoices::Changed);
    Q_EMIT picker->Dismissed();
    EXPECT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }, 1000)) << "a closed popup is not kept";
    EXPECT_EQ(changed.count(), 0) << "a dismissed picker changes nothing";

    popup = choices.ChooseDeadline(anchor, today);
    popups.append(popup);
    auto* deadline = qobject_cast<Controls::DeadlinePicker*>(popup->Content());
    ASSERT_NE(deadline, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return deadline->TextBox()->hasFocus(); }, 1000));
    Q_EMIT deadline->Chosen(today.AddDays(3));
    EXPECT_EQ(choices.Deadline(), today.AddDays(3));
    // The spy has been counting since before the first picker was dismissed, so the single signal
    // belongs to the deadline.
    EXPECT_EQ(changed.count(), 1);
}

TEST(QuickEntryChoicesWithoutStore, TheTagAndDestinationPickersNeedTheStore)
{
    Quillmere::Testing::LanguageScope language;
    // Neither a store nor a clock is given. Opening a picker that reads the store must then throw,
    // while asking for the tag titles with none chosen gives an empty list.
    QuickEntryChoices choices(nullptr, nullptr, std::make_shared<Quillmere::Foundation::FakeTimeProvider>());
    EXPECT_ANY_THROW(choices.ChooseTags(nullptr));
    EXPECT_ANY_THROW(choices.ChooseDestination(nullptr));
    EXPECT_TRUE(choices.TagTitles().isEmpty());
}

// ---- the draft checklist ----

class DraftChecklistTest : public ::testing::Test {
protected:
    // Builds the parts the checklist works with: a notes box to leave for, a section holding the
    // row panel, and a button to start. The checklist gets a callback for moving the focus to the
    // notes, so it needs to know nothing about that box.
    DraftChecklistTest()
    {
        // Answers questions about held keys from the test's own set, so the real keyboard has no
        // say.
        KeyState::Override([this](int key) { return held.contains(key); });
        auto* layout = new QVBoxLayout(&window);
        notes = new QPlainTextEdit(&window);
        section = new QWidget(&window);
        auto* sectionLayout = new QVBoxLayout(section);
        panel = new QWidget(section);
        sectionLayout->addWidget(panel);
        add = new QPushButton(QStringLiteral("Checklist"), &window);
        layout->addWidget(notes);
        layout->addWidget(section);
        layout->addWidget(add);
        checklist = new DraftChecklist(panel, section, add, [this] { notes->setFocus(); }, &window);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    ~DraftChecklistTest() override
    {
        // the chords leave the application's modifier state behind them: a plain key clears it
        QTest::keyClick(&window, Qt::Key_Shift);
        QTest::keyRelease(&window, Qt::Key_Control);
        KeyState::ClearNoted();
        // The override captures this fixture, so it has to be gone before the fixture's members
        // are.
        KeyState::ResetForTesting();
    }

    // Reads the text boxes as they stand, in row order, without the trimming that Items applies.
    QStringList Texts() const
    {
        QStringList texts;
        for (Controls::ChecklistItemRow* row : checklist->Rows())
            texts.append(row->TitleBox()->text());
        return texts;
    }
    QLineEdit* Box(int index) const { return checklist->Rows().at(index)->TitleBox(); }
    // Presses a key with Control held. Control is reported twice, in the event's modifiers and as
    // key number 17 in the held set, so both ways of asking agree. It is removed afterwards, or
    // the plain keys that follow would still look like part of a chord.
    void Chord(QWidget* target, Qt::Key key)
    {
        held.insert(17);
        QTest::keyClick(target, key, Qt::ControlModifier);
        held.remove(17);
    }

    QSet<int> held;
    // Owns the widgets below through Qt's parent links, so the plain pointers need no deletes.
    QWidget window;
    QPlainTextEdit* notes = nullptr;
    QWidget* section = nullptr;
    QWidget* panel = nullptr;
    QPushButton* add = nullptr;
    DraftChecklist* checklist = nullptr;
};

TEST_F(DraftChecklistTest, EnterOnTheOnlyEmptyRowLeavesForTheNotes)
{
    // The section and the start button take turns: with no rows only the button shows, and with at
    // least one row only the section does. Start adds the first empty row and focuses it; removing
    // the last row swaps them back.
    EXPECT_FALSE(section->isVisibleTo(&window));
    EXPECT_TRUE(add->isVisibleTo(&window));
    checklist->Start();
    ASSERT_EQ(checklist->Rows().size(), 1);
    EXPECT_TRUE(section->isVisibleTo(&window));
    EXPECT_FALSE(add->isVisibleTo(&window));
    EXPECT_TRUE(Box(0)->hasFocus());
    QTest::keyClick(Box(0), Qt::Key_Return);
    EXPECT_TRUE(checklist->Rows().isEmpty());
    EXPECT_TRUE(add->isVisibleTo(&window));
    EXPECT_FALSE(section->isVisibleTo(&window));
    EXPECT_TRUE(notes->hasFocus());
}

TEST_F(DraftChecklistTest, EnterAfterTextAddsTheNextRowAndBackspaceInEmptyRowsRemovesThem)
{
    checklist->Start();
    QTest::keyClicks(Box(0), QStringLiteral("one"));
    QTest::keyClick(Box(0), Qt::Key_Return);
    ASSERT_EQ(Texts(), (QStringList{QStringLiteral("one"), QString()}));
    EXPECT_TRUE(Box(1)->hasFocus());
    // Enter in an empty row ends the list. The row goes and the focus moves to the notes, not back
    // to the row before.
    QTest::keyClick(Box(1), Qt::Key_Return);
    ASSERT_EQ(checklist->Rows().size(), 1) << "Enter on an empty row removes it";
    EXPECT_TRUE(notes->hasFocus());

    // a later empty row: the caret goes to the end of the one before
    checklist->Append(QString());
    QTest::keyClick(Box(1), Qt::Key_Backspace);
    ASSERT_EQ(Texts(), QStringList{QStringLiteral("one")});
    EXPECT_TRUE(Box(0)->hasFocus());
    // The caret stands after the third letter of "one", ready to go on typing.
    EXPECT_EQ(Box(0)->cursorPosition(), 3);

    // a first row that is empty, of several: the focus leaves for the notes
    Box(0)->clear();
    checklist->Append(QStringLiteral("two"));
    Box(0)->setFocus();
    // No row comes before this one to take the caret, so the focus goes to the notes even though
    // "two" remains.
    QTest::keyClick(Box(0), Qt::Key_Backspace);
    EXPECT_EQ(Texts(), QStringList{QStringLiteral("two")});
    EXPECT_TRUE(notes->hasFocus());
    // Backspace at the start of a non-empty row does nothing
    Box(0)->setFocus();
    Box(0)->setCursorPosition(0);
    QTest::keyClick(Box(0), Qt::Key_Backspace);
    EXPECT_EQ(Texts(), QStringList{QStringLiteral("two")});
}

TEST_F(DraftChecklistTest, ThreePastedLinesMakeThreeRowsAndOneUndoEntry)
{
    checklist->Start();
    // The first pasted line goes into the row that receives the paste, and each further line makes
    // a row after it. The marker "- [x] " is cut off the text and checks the row instead.
    ASSERT_TRUE(checklist->Rows().first()->PasteText(QStringLiteral("one\n- [x] two\nthree")));
    EXPECT_EQ(Texts(), (QStringList{QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}));
    EXPECT_TRUE(checklist->Rows().at(1)->Checked()) << "a line with a checked box";
    EXPECT_FALSE(checklist->Rows().at(2)->Checked());
    EXPECT_TRUE(Box(2)->hasFocus());
    EXPECT_EQ(Box(2)->cursorPosition(), 5);
    ASSERT_EQ(checklist->UndoStack().size(), 1);
    // An undo entry holds the whole list before and after the paste: here one empty row, then
    // three.
    EXPECT_EQ(checklist->UndoStack().first().Before.size(), 1);
    EXPECT_EQ(checklist->UndoStack().first().Before.first().Text, QString());
    EXPECT_EQ(checklist->UndoStack().first().After.size(), 3);

    // a single line is recorded too
    checklist->Rows().at(2)->PasteText(QStringLiteral(" four"));
    // The caret still stands after "three". The pasted line loses its leading space and is
    // inserted there, which gives "threefour".
    EXPECT_EQ(checklist->UndoStack().size(), 2);
    EXPECT_EQ(Texts().last(), QStringLiteral("threefour")) << "pasted lines come trimmed";
}

TEST_F(DraftChecklistTest, UndoAndRedoOfAPasteUseTheSameRowControls)
{
    checklist->Start();
    QTest::keyClicks(Box(0), QStringLiteral("ab"));
    // Pasted at the caret after "ab", so the first line joins the typed text to make "abc", and
    // the other two become rows of their own.
    checklist->Rows().first()->PasteText(QStringLiteral("c\n[x] d\ne"));
    // Keeps the row pointers themselves, to show later that undo and redo return the same controls
    // and not new ones with equal text.
    const QList<Controls::ChecklistItemRow*> pasted = checklist->Rows();
    ASSERT_EQ(Texts(), (QStringList{QStringLiteral("abc"), QStringLiteral("d"), QStringLiteral("e")}));

    Chord(Box(2), Qt::Key_Z);
    EXPECT_EQ(Texts(), QStringList{QStringLiteral("ab")});
    // The first row stays and only its text goes back to "ab". The other two leave the list but
    // must stay alive, because redo puts these very controls back.
    EXPECT_EQ(checklist->Rows().first(), pasted.first());
    EXPECT_TRUE(Box(0)->hasFocus());
    EXPECT_TRUE(checklist->UndoStack().isEmpty());
    ASSERT_EQ(checklist->RedoStack().size(), 1);

    Chord(Box(0), Qt::Key_Y);
    EXPECT_EQ(checklist->Rows(), pasted) << "the same controls come back at their places";
    EXPECT_EQ(Texts(), (QStringList{QStringLiteral("abc"), QStringLiteral("d"), QStringLiteral("e")}));
    EXPECT_TRUE(checklist->Rows().at(1)->Checked());
    // Redo also restores the place after the paste: the last row, with the caret behind its single
    // letter.
    EXPECT_TRUE(Box(2)->hasFocus());
    EXPECT_EQ(Box(2)->cursorPosition(), 1);
    EXPECT_EQ(checklist->UndoStack().size(), 1);
    EXPECT_TRUE(checklist->RedoStack().isEmpty());
    EXPECT_EQ(checklist->Items().size(), 3);
}

TEST_F(DraftChecklistTest, TypingAfterAnUndoEmptiesTheRedoStack)
{
    checklist->Start();
    checklist->Rows().first()->PasteText(QStringLiteral("a\nb"));
    // Undoing the paste goes back to one empty row, which is why the typed "x" is the whole text
    // afterwards.
    Chord(Box(1), Qt::Key_Z);
    ASSERT_EQ(checklist->RedoStack().size(), 1);
    QTest::keyClicks(Box(0), QStringLiteral("x"));
    EXPECT_TRUE(checklist->RedoStack().isEmpty());
    // With an empty redo stack the checklist leaves the chord to the text box, which has nothing
    // to redo either, so "x" stays.
    Chord(Box(0), Qt::Key_Y);
    EXPECT_EQ(Texts(), QStringList{QStringLiteral("x")}) << "the chord reached the text box";
}

TEST_F(DraftChecklistTest, AnUndoWhoseSnapshotNoLongerMatchesIsLeftToTheTextBox)
{
    checklist->Start();
    checklist->Rows().first()->PasteText(QStringLiteral("a\nb"));
    // The entry recorded "a" and "b" as its result, but the second row now reads "bz". Replaying
    // it would throw away the typed letter.
    QTest::keyClicks(Box(1), QStringLiteral("z"));
    // the snapshot no longer matches: no replay, the box takes back its own typing
    Chord(Box(1), Qt::Key_Z);
    EXPECT_EQ(Texts(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    // The entry was passed over, not used up, so it is still on the stack.
    EXPECT_EQ(checklist->UndoStack().size(), 1);
}

TEST_F(DraftChecklistTest, ItemsTrimAndKeepEmptyRows)
{
    // Rows can be appended without calling Start first.
    checklist->Append(QStringLiteral("  word "));
    checklist->Append(QString());
    checklist->Append(QStringLiteral("done"), true);
    // Outer spaces are trimmed from each title, but a row without text still counts as an item, so
    // three rows give three items.
    const auto items = checklist->Items();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0].Title, QStringLiteral("word"));
    EXPECT_FALSE(items[0].Checked);
    EXPECT_EQ(items[1].Title, QString());
    EXPECT_EQ(items[2].Title, QStringLiteral("done"));
    EXPECT_TRUE(items[2].Checked);
}

} // namespace
