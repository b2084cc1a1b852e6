/*
 * Checks the to-do card from its pure decision rules up to the real widget in a window. The rule
 * tests call static functions with tables of cases, so they need no window. The card tests open a
 * card on a test host, drive it with real key presses, clicks and pastes, then compare three
 * things: what the host was asked to write, what the card shows, and where focus and caret ended
 * up. Later tests put the card inside its list row, where expanding binds it and collapsing
 * commits and unbinds it. The last tests check how arrow keys find neighbouring controls by object
 * name in Quick Entry and settings. Tests that open several cards in a loop must tear each window
 * down before opening the next.
 */
#include "tests/Quillmere.Tasks.App/Cards/CardHostDouble.h"
#include "tests/Quillmere.Tasks.App/Cards/CardTestSupport.h"
#include "tests/Quillmere.Tasks.App/Controls/ToolTipShown.h"
#include "tests/Quillmere.Tasks.App/Keyboard/TagsFakeLayouts.h"

#include "Quillmere.Foundation/Culture.h"
#include "Quillmere.Tasks.App/Cards/CardCursorNavigation.h"
#include "Quillmere.Tasks.App/Cards/CardChecklist.h"
#include "Quillmere.Tasks.App/Cards/CardFieldFind.h"
#include "Quillmere.Tasks.App/Cards/CardRules.h"
#include "Quillmere.Tasks.App/Cards/ChecklistItemRow.h"
#include "Quillmere.Tasks.App/Cards/NotesEditor.h"
#include "Quillmere.Tasks.App/Cards/NotesTextBox.h"
#include "Quillmere.Tasks.App/Controls/PopupHost.h"
#include "Quillmere.Tasks.App/Controls/TagChip.h"
#include "Quillmere.Tasks.App/Cards/TodoCard.h"
#include "Quillmere.Tasks.App/Lists/TodoRow.h"
#include "Quillmere.Tasks.App/Keyboard/KeyDispatcher.h"
#include "Quillmere.Tasks.App/QuickEntry/QuickEntryCursorNavigation.h"
#include "Quillmere.Tasks.App/Settings/SettingsNeighbours.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.App/Lists/TodoItem.h"

#include <QAbstractButton>
#include <QFrame>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace Quillmere::Tasks::App;
using Controls::CardRules;
using Quillmere::Foundation::Culture;
using Quillmere::Foundation::Date;
using Quillmere::Testing::CardHostDouble;
using Quillmere::Testing::WaitUntil;
using Flavour = CardHostDouble::Flavour;

namespace {

// ---- the pure rules ----

TEST(CardRulesTest, WhenShowsSomedayTodayEveningAndDates)
{
    // The expected labels below come from Strings::Get, so the English table has to be in place
    // before the case list is built.
    Strings::Use(Strings::EmbeddedLookup(QStringLiteral("en-US")));
    const Culture& culture = *Culture::Find(u"en-US");
    const Date today = Date::FromYmd(2026, 3, 5); // a Thursday
    // The name is printed with each failed check. Glyph and text are compared for cases with has
    // set, so the others can carry 0 and an empty string.
    struct Case {
        const char* name;
        std::optional<QString> when;
        bool evening;
        bool has;
        char16_t glyph;
        QString text;
    };
    // The evening flag changes the result for today and for past dates, but not for later ones. 1
    // March with evening set reads as Today, without it as "Sun, 1 Mar"; 10 March keeps its date
    // although the flag is set. "2026-3-5" lacks the zero padding and counts as no date, just like
    // nullopt.
    const QList<Case> cases = {
        {"someday", QStringLiteral("someday"), false, true, 0xE7B8, Strings::Get(QStringLiteral("Lists_Someday"))},
        {"today evening", QStringLiteral("2026-03-05"), true, true, 0xE708, QStringLiteral("This Evening")},
        {"today", QStringLiteral("2026-03-05"), false, true, 0xE734, Strings::Get(QStringLiteral("Lists_Today"))},
        {"past evening", QStringLiteral("2026-03-01"), true, true, 0xE734, Strings::Get(QStringLiteral("Lists_Today"))},
        {"past", QStringLiteral("2026-03-01"), false, true, 0xE787, QStringLiteral("Sun, 1 Mar")},
        {"future", QStringLiteral("2026-03-10"), true, true, 0xE787, QStringLiteral("Tue, 10 Mar")},
        {"none", std::nullopt, false, false, 0, QString()},
        {"unreadable", QStringLiteral("2026-3-5"), false, false, 0, QString()},
    };
    for (const Case& c : cases) {
        const CardRules::When when = CardRules::WhenOf(c.when, c.evening, today, culture);
        EXPECT_EQ(when.HasWhen, c.has) << c.name;
        if (c.has) {
            EXPECT_EQ(when.Glyph, QString(QChar(c.glyph))) << c.name;
            EXPECT_EQ(when.Text, c.text) << c.name;
        }
    }
}

// The decision compares three texts: what the box holds, the baseline it was loaded with, and the
// title the model has now. Box against baseline tells whether the user typed; baseline against
// model tells whether the title changed elsewhere.
TEST(CardRulesTest, TitleCommitNeverWritesABlankStoredTitleAndRevertsAnUntouchedBox)
{
    using Kind = CardRules::TitleCommit::Kind;
    struct Case {
        const char* name;
        bool dropEdits, isNew;
        QString box, baseline, model;
        Kind kind;
        QString title;
    };
    // " New " is trimmed and written as "New". Spaces alone give nothing to write for a stored
    // item, while a draft may store an empty title. With box and baseline both "Old" and the model
    // at "Newer", the user typed nothing, so the box reverts to "Newer". A box reading "Same"
    // differs from its baseline but already matches the model, so no write is needed.
    const QList<Case> cases = {
        {"typed", false, false, QStringLiteral(" New "), QStringLiteral("Old"), QStringLiteral("Old"), Kind::Write,
         QStringLiteral("New")},
        {"cleared stored",
         false,
         false,
         QStringLiteral("  "),
         QStringLiteral("Old"),
         QStringLiteral("Old"),
         Kind::Nothing,
         {}},
        {"cleared draft", false, true, QString(), QStringLiteral("Old"), QStringLiteral("Old"), Kind::Write, QString()},
        {"unchanged",
         false,
         false,
         QStringLiteral("Old"),
         QStringLiteral("Old"),
         QStringLiteral("Old"),
         Kind::Nothing,
         {}},
        {"model moved on", false, false, QStringLiteral("Old"), QStringLiteral("Old"), QStringLiteral("Newer"),
         Kind::Revert, QStringLiteral("Newer")},
        {"equal to model",
         false,
         false,
         QStringLiteral("Same"),
         QStringLiteral("Old"),
         QStringLiteral("Same"),
         Kind::Nothing,
         {}},
        {"dropped",
         true,
         false,
         QStringLiteral("New"),
         QStringLiteral("Old"),
         QStringLiteral("Old"),
         Kind::Nothing,
         {}},
    };
    for (const Case& c : cases) {
        const auto decision = CardRules::DecideTitle(c.dropEdits, c.isNew, c.box, c.baseline, c.model);
        EXPECT_EQ(decision.Action, c.kind) << c.name;
        // A title comes with Write and Revert; for Nothing there is no text to compare.
        if (c.kind != Kind::Nothing) {
            EXPECT_EQ(decision.Title, c.title) << c.name;
        }
    }
}

// The texts passed are the box, its baseline and the model's notes, in that order. They are
// compared with line ends made equal, since otherwise opening notes stored with "\r\n" and leaving
// them would count as an edit.
TEST(CardRulesTest, NotesDifferingOnlyInLineEndsAreNotWritten)
{
    using Kind = CardRules::NotesCommit::Kind;
    EXPECT_EQ(CardRules::DecideNotes(true, false, u"a\nb"_qs, u"a\r\nb"_qs, u"a\r\nb"_qs).Action, Kind::Nothing);
    // A lone "\r" counts as a line end too, and a model without notes does not turn an unedited
    // box into a change.
    EXPECT_EQ(CardRules::DecideNotes(true, false, u"a\nb"_qs, u"a\rb"_qs, std::nullopt).Action, Kind::Nothing);
    // A real edit, "b" to "c", is written with plain "\n" line ends, whatever form the box text
    // had.
    const auto write = CardRules::DecideNotes(true, false, u"a\r\nc"_qs, u"a\nb"_qs, std::nullopt);
    EXPECT_EQ(write.Action, Kind::Write);
    EXPECT_EQ(write.Notes, u"a\nc"_qs);
    // The box still equals its baseline "a" while the model holds "b", so the newer text is loaded
    // instead of the old one being written over it.
    const auto reload = CardRules::DecideNotes(true, false, u"a"_qs, u"a"_qs, u"b"_qs);
    EXPECT_EQ(reload.Action, Kind::Reload);
    EXPECT_EQ(reload.Notes, u"b"_qs);
    // Here "x" differs from the baseline "a", which would be a write with the flags true and
    // false. Changing either flag is enough to stop it.
    EXPECT_EQ(CardRules::DecideNotes(true, true, u"x"_qs, u"a"_qs, std::nullopt).Action, Kind::Nothing);
    EXPECT_EQ(CardRules::DecideNotes(false, false, u"x"_qs, u"a"_qs, std::nullopt).Action, Kind::Nothing);
}

TEST(CardRulesTest, FieldRowsAndActionButtonsAreEachOthersReverse)
{
    // With a date as the single fact, the When row replaces the When button, and the other five
    // properties keep their buttons and show no row or field.
    CardRules::Facts facts;
    facts.HasWhen = true;
    const CardRules::Shown shown = CardRules::ShownFor(facts);
    EXPECT_TRUE(shown.WhenRow && shown.FieldRows && !shown.WhenButton);
    EXPECT_TRUE(shown.TagsButton && shown.PersonButton && shown.ChecklistButton && shown.RepeatButton &&
                shown.DeadlineButton);
    EXPECT_FALSE(shown.DeadlineRow || shown.PersonRow || shown.RepeatField || shown.TagsField);
    // Facts start out all unset, and a card without any has no reason to show the block of field
    // rows.
    EXPECT_FALSE(CardRules::ShownFor({}).FieldRows);
    CardRules::Facts tagged;
    tagged.HasTags = true;
    tagged.HasChecklist = true;
    EXPECT_FALSE(CardRules::ShownFor(tagged).FieldRows); // tags live in their own button
    EXPECT_FALSE(CardRules::ShownFor(tagged).ChecklistButton);
}

// ---- the card in a routed window ----

class CardTest : public Quillmere::Testing::CardWindowTest {
protected:
    // Reads the rows afresh on each call. Splits, merges and moves change the list, so an index
    // from before a key press may name another line after it.
    QList<Controls::ChecklistItemRow*> Rows() const { return card->Checklist()->Rows(); }

    // The focused checklist line and its caret, or (-1, -1).
    std::pair<int, int> FocusedLine() const
    {
        // Looks at the title boxes alone, so focus on a line's check box also gives (-1, -1).
        const QList<Controls::ChecklistItemRow*> rows = Rows();
        for (int i = 0; i < rows.size(); ++i)
            if (rows[i]->TitleBox()->hasFocus())
                return {i, rows[i]->TitleBox()->cursorPosition()};
        return {-1, -1};
    }

};

TEST_F(CardTest, ActionBarHoldsSixButtonsInOrderWithNamesAndRendersTheFields)
{
    Open(Flavour::Stored);
    QStringList names;
    for (QAbstractButton* button : card->ActionButtons())
        names << button->objectName() + QStringLiteral("=") + button->accessibleName();
    // Other tests pick buttons by this order: 0 is When, 1 Tags, 3 Checklist and 4 Repeat.
    // Reordering the bar means changing those indexes as well.
    EXPECT_EQ(names, (QStringList{u"AddWhen=When"_qs, u"AddTags=Tags"_qs, u"AddPerson=Person"_qs,
                                  u"AddChecklist=Checklist"_qs, u"AddRepeat=Repeat"_qs, u"AddDeadline=Deadline"_qs}));
    EXPECT_TRUE(card->FieldRows()->isHidden());

    // The tags go in first, so that the render set off by the item changes below picks them up.
    host->tags = {u"Work"_qs, u"Home"_qs};
    item->SetWhenDate(QStringLiteral("someday"));
    Quillmere::Tasks::Sync::Client::Commands::SeriesSnapshot series;
    series.Role = QStringLiteral("copy");
    series.Rule = u"{\"mode\":\"schedule\",\"unit\":\"week\",\"every\":1,\"start\":\"2025-03-05\"}"_qs;
    item->SetSeries(series);
    EXPECT_FALSE(card->FieldRows()->isHidden());
    EXPECT_FALSE(card->WhenRow()->isHidden());
    // Each property that has a value gives up its button: When at 0, Tags at 1 and Repeat at 4.
    // The deadline and person rows stay hidden because nothing set them.
    EXPECT_TRUE(card->ActionButtons()[0]->isHidden());
    EXPECT_TRUE(card->DeadlineRow()->isHidden() && card->PersonRow()->isHidden());
    EXPECT_EQ(card->WhenText()->text(), Strings::Get(QStringLiteral("Lists_Someday")));
    // The role "copy" gives this prefix. The wording that follows it is left unchecked, and the
    // whole name is printed on failure.
    EXPECT_TRUE(card->RepeatField()->accessibleName().startsWith(u"Repeating copy, "_qs))
        << card->RepeatField()->accessibleName().toStdString();
    EXPECT_TRUE(card->ActionButtons()[4]->isHidden());
    EXPECT_EQ(card->TagsField()->accessibleName(), u"Tags: Work, Home"_qs);
    EXPECT_FALSE(card->TagsField()->isHidden());
    EXPECT_TRUE(card->ActionButtons()[1]->isHidden());
}

// A tag added while the card shows its tags: the field grows to hold every chip (it kept the size of
// the chips before, since it measured the new ones before they were shown).
TEST_F(CardTest, ATagAddedToAShownCardShowsItsChipWhole)
{
    Open(Flavour::Stored);
    host->tags = {u"Home"_qs};
    item->SetWhenDate(QStringLiteral("someday")); // any change of the item renders the card again
    // Lets pending layout and show events run, so that visibility and sizes are final when they
    // are read.
    QCoreApplication::processEvents();
    ASSERT_TRUE(card->TagsField()->isVisible());
    host->tags = {u"Home"_qs, u"Errands"_qs};
    // The value differs from the "someday" set above, so the item really changes and the card
    // renders a second time, now with two tags.
    item->SetWhenDate(QStringLiteral("anytime"));
    QCoreApplication::processEvents();
    const QList<QFrame*> chips = card->TagsField()->findChildren<QFrame*>(QStringLiteral("TagChip"));
    ASSERT_EQ(chips.size(), 2);
    // Sums the chips' own widths without the gaps between them, which makes it a lower bound for
    // the field's width.
    int wanted = 0;
    for (QFrame* chip : chips) {
        EXPECT_TRUE(chip->isVisible());
        wanted += chip->sizeHint().width();
        EXPECT_GE(card->TagsField()->height(), chip->sizeHint().height());
        EXPECT_GE(chip->width(), chip->sizeHint().width());
    }
    EXPECT_GE(card->TagsField()->width(), wanted);
}

// Eleven tags are wider than the card: the chips wrap onto more lines inside the card's width, each
// whole, and the field grows to hold every line, above the action bar.
TEST_F(CardTest, TagChipsWiderThanTheCardWrapInsideIt)
{
    Open(Flavour::Stored);
    QStringList tags;
    for (int i = 1; i <= 11; ++i)
        tags.append(u"Errand number "_qs + QString::number(i));
    host->tags = tags;
    item->SetWhenDate(QStringLiteral("someday")); // any change of the item renders the card again
    QCoreApplication::processEvents();
    ASSERT_TRUE(card->TagsField()->isVisible());
    // Checked before the chips, since a window that had grown would let them all fit on one line
    // and prove nothing about wrapping.
    EXPECT_EQ(window->width(), 420) << "the chips widened the window instead of wrapping";

    const QList<QFrame*> chips = card->TagsField()->findChildren<QFrame*>(QStringLiteral("TagChip"));
    ASSERT_EQ(chips.size(), 11);
    // The field and the chips are both mapped into the card's coordinates, because a widget's own
    // geometry is relative to its parent and could not be compared across levels.
    const QRect field(card->TagsField()->mapTo(card, QPoint(0, 0)), card->TagsField()->size());
    // Collects the distinct top edges. Chips on one line share a top, so the size of the set is
    // the number of lines.
    QSet<int> lines;
    for (QFrame* chip : chips) {
        SCOPED_TRACE(chip->accessibleName().toStdString());
        const QRect at(chip->mapTo(card, QPoint(0, 0)), chip->size());
        EXPECT_TRUE(chip->isVisible());
        EXPECT_GE(chip->width(), chip->sizeHint().width()) << "a chip is cut";
        EXPECT_TRUE(card->rect().contains(at)) << "chip at " << at.left() << ".." << at.right() << ", card 0.."
                                               << card->width();
        EXPECT_TRUE(field.contains(at)) << "chip at " << at.top() << ".." << at.bottom() << ", field "
                                        << field.top() << ".." << field.bottom();
        lines.insert(at.top());
    }
    EXPECT_GE(lines.size(), 2);
    // The chips of one line do not overlap.
    for (QFrame* a : chips) {
        // Every pair is compared, including chips on different lines, so lines that run into each
        // other would fail here too.
        for (QFrame* b : chips) {
            if (a != b) {
                EXPECT_FALSE(a->geometry().intersects(b->geometry()));
            }
        }
    }
    // The When button itself is hidden, as the item has a date, so its parent, which holds the
    // buttons, is measured instead.
    const QRect actions(card->ActionButtons()[0]->parentWidget()->mapTo(card, QPoint(0, 0)),
                        card->ActionButtons()[0]->parentWidget()->size());
    // QRect::bottom() is the last pixel row inside the field: a bar starting directly beneath it
    // gives a bottom one less than the bar's top.
    EXPECT_LE(field.bottom(), actions.top());
}

// A tag wider than the card: its chip is cut with "…" to the card's width, inside the field, with its
// whole title as its tooltip (shown where the pointer rests on it) and as its accessible name; the short
// tag beside it shows whole, without a tooltip.
TEST_F(CardTest, ATagWiderThanTheCardIsCutWithAnEllipsisInsideIt)
{
    Open(Flavour::Stored);
    const QString longTitle =
        u"collect every receipt for the annual tax return and file them before the end of the month"_qs;
    host->tags = {longTitle, u"Home"_qs};
    item->SetWhenDate(QStringLiteral("someday")); // any change of the item renders the card again
    QCoreApplication::processEvents();
    ASSERT_TRUE(card->TagsField()->isVisible());
    EXPECT_EQ(window->width(), 420) << "the chip widened the window";

    // Window coordinates here, not the card's, because childAt below is asked on the window.
    const QRect field(card->TagsField()->mapTo(window, QPoint(0, 0)), card->TagsField()->size());
    const QList<Controls::TagChip*> chips = card->TagChips()->findChildren<Controls::TagChip*>();
    ASSERT_EQ(chips.size(), 2);
    for (Controls::TagChip* chip : chips) {
        SCOPED_TRACE(chip->Title().toStdString());
        const QRect at(chip->mapTo(window, QPoint(0, 0)), chip->size());
        EXPECT_TRUE(field.contains(at)) << "chip " << at.left() << ".." << at.right() << ", field " << field.left()
                                        << ".." << field.right();
        EXPECT_EQ(chip->accessibleName(), chip->Title());
        // the widget a pointer resting on the chip's middle asks for a tooltip
        ASSERT_TRUE(Quillmere::Testing::NoToolTipShown()) << "the tooltip asked for before stays";
        // childAt returns the innermost widget at that point, which may be a child of the chip.
        // The point is therefore mapped into that widget before the tooltip is asked for.
        QWidget* under = window->childAt(at.center());
        ASSERT_NE(under, nullptr);
        const std::optional<QString> tip =
            Quillmere::Testing::ShownToolTipAt(under, under->mapFrom(window, at.center()));
        // The shown title is the shortened text on the chip, while Title() keeps the whole tag. A
        // tooltip appears when the two differ; nullopt stands for none.
        if (chip->Title() == longTitle) {
            EXPECT_TRUE(chip->ShownTitle().endsWith(u"…"_qs)) << chip->ShownTitle().toStdString();
            EXPECT_LT(chip->ShownTitle().size(), longTitle.size());
            EXPECT_EQ(tip, std::optional<QString>(longTitle));
        } else {
            EXPECT_EQ(chip->ShownTitle(), chip->Title());
            EXPECT_GE(chip->width(), chip->sizeHint().width());
            EXPECT_EQ(tip, std::nullopt);
        }
    }
}

// Follows one edit through the card: Enter commits the title through the host, the item takes it
// over, and focus moves on.
TEST_F(CardTest, EnterInAStoredTitleWritesOnceAndMovesToTheNotes)
{
    Open(Flavour::Stored, {}, u"Old"_qs);
    card->FocusTitle();
    // The caret stands at the end after FocusTitle, so "er" turns "Old" into "Older".
    QTest::keyClicks(card->TitleBox(), u"er"_qs);
    Press(Qt::Key_Return);
    EXPECT_EQ(host->titleWrites, QStringList{u"Older"_qs});
    EXPECT_TRUE(card->NotesBox()->hasFocus());
    EXPECT_EQ(item->Title(), u"Older"_qs);
    // The first write has made "Older" the stored title, so a second commit finds no difference.
    // Without that, each way of leaving the card would write the title again.
    card->Commit();
    EXPECT_EQ(host->titleWrites.size(), 1);
}

// Commit decides on Nothing for a blank stored title. It does not put the old text back either, so
// box and item differ afterwards.
TEST_F(CardTest, AClearedStoredTitleIsNotWrittenAndStaysEmpty)
{
    Open(Flavour::Stored, {}, u"Old"_qs);
    card->TitleBox()->SetText(QString());
    card->Commit();
    EXPECT_TRUE(host->titleWrites.isEmpty());
    EXPECT_EQ(card->TitleBox()->Text(), QString());
    EXPECT_EQ(item->Title(), u"Old"_qs);
}

TEST_F(CardTest, EnterInADraftTitleClosesTheCardAndAnEmptyDraftTitleIsKept)
{
    Open(Flavour::Draft, {}, u"Draft"_qs);
    card->FocusTitle();
    Press(Qt::Key_Return);
    // Enter in a draft asks the host to collapse the card, where a stored item would move on to
    // the notes. The host counts the request and the card stays usable, so the test can go on with
    // it.
    EXPECT_EQ(host->collapses, 1);
    card->TitleBox()->SetText(QString());
    card->Commit();
    // The list holds exactly one write, the empty title. The Enter above therefore wrote nothing
    // for the unchanged "Draft".
    EXPECT_EQ(host->titleWrites, QStringList{QString()});
}

TEST_F(CardTest, NotesInAnotherLineEndFormAndDroppedEditsWriteNothing)
{
    Open(Flavour::Stored, {}, u"T"_qs, u"a\r\nb"_qs);
    EXPECT_TRUE(card->NotesBox()->isReadOnly());
    // The box gives its text back with "\n" while the item holds "\r\n". The commit has to see
    // these as equal, or just opening and closing a card would rewrite its notes.
    card->Commit();
    EXPECT_TRUE(host->notesWrites.isEmpty());

    card->TitleBox()->SetText(u"Changed"_qs);
    card->Notes()->SetText(u"changed"_qs);
    // Both boxes now hold real edits, so the flag is the one thing that keeps this commit from
    // writing them.
    item->SetDropEdits(true);
    card->Commit();
    EXPECT_TRUE(host->titleWrites.isEmpty());
    EXPECT_TRUE(host->notesWrites.isEmpty());
    // Unbinding clears the flag, so dropping edits does not outlast the binding it was set for.
    card->Bind(nullptr);
    EXPECT_FALSE(item->DropEdits());
}

TEST_F(CardTest, ARefreshKeepsTypingInTheFocusedTitleAndReloadsItOtherwise)
{
    Open(Flavour::Stored, {}, u"Old"_qs);
    card->FocusTitle();
    QTest::keyClicks(card->TitleBox(), u"!"_qs);
    // Changing the model's title and raising the refresh are separate steps. The focused box
    // ignores both and keeps "Old!", since replacing its text would lose what the user is typing.
    item->SetTitle(u"Remote"_qs);
    item->RaiseRefreshed();
    EXPECT_EQ(card->TitleBox()->Text(), u"Old!"_qs);
    card->Notes()->FocusForEditingAtEnd(); // leaving the title writes it
    EXPECT_EQ(host->titleWrites, QStringList{u"Old!"_qs});
    // Writing "Old!" replaced the earlier "Remote" in the item, so it is set again. The box is now
    // unfocused and equal to its baseline, which lets the refresh load the new title.
    item->SetTitle(u"Remote"_qs);
    item->RaiseRefreshed();
    EXPECT_EQ(card->TitleBox()->Text(), u"Remote"_qs);
    // The baseline has to move together with the box. If it stayed at "Old!", an untouched box
    // would look edited at the next commit.
    EXPECT_EQ(card->TitleBaseline(), u"Remote"_qs);
}

// A title typed while the card's window was the active one, and then left for another window (no commit:
// that focus change is the window system's), stays in its box through a refresh, and so does one typed
// into a window Qt does not count active (the window system still sends it the keys); the commit then
// writes it. A draft has nothing else that holds its title.
TEST_F(CardTest, ARefreshKeepsATitleTypedButNotCommittedWhileTheWindowIsNotActive)
{
    struct Case {
        const char* name;
        Flavour flavour;
        bool typedWhileInactive;
    };
    const Case cases[] = {
        {"draft, typed then another window", Flavour::Draft, false},
        {"stored, typed then another window", Flavour::Stored, false},
        {"draft, typed into an inactive window", Flavour::Draft, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open(c.flavour, {}, c.flavour == Flavour::Draft ? QString() : u"Old"_qs);
        card->FocusTitle();
        ASSERT_TRUE(card->TitleBox()->hasFocus());
        QWidget elsewhere;
        // Returns nothing, as gtest's ASSERT macros need in a function they may leave early.
        const auto activateElsewhere = [&] {
            elsewhere.show();
            elsewhere.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
        };
        if (c.typedWhileInactive)
            activateElsewhere();
        // Puts the caret at the end so that the keys append: the draft box ends as " New", the
        // stored one as "Old New".
        card->TitleBox()->moveCursor(QTextCursor::End);
        // as the window system sends keys: to the window, which hands them to its focused control
        for (const char key : {' ', 'N', 'e', 'w'})
            QTest::keyClick(window->windowHandle(), key);
        const QString typed = card->TitleBox()->Text();
        ASSERT_TRUE(typed.endsWith(u" New"_qs)) << typed.toStdString();
        if (!c.typedWhileInactive)
            activateElsewhere();
        // Makes sure the box has no focus when the refresh comes. Focus can then not be what keeps
        // the text; it has to be that the text was typed and not yet committed.
        ASSERT_FALSE(card->TitleBox()->hasFocus());
        EXPECT_TRUE(host->titleWrites.isEmpty());

        if (c.flavour == Flavour::Stored)
            item->SetTitle(u"Remote"_qs); // changed on another device
        item->RaiseRefreshed();
        EXPECT_EQ(card->TitleBox()->Text().toStdString(), typed.toStdString());
        card->Commit();
        // The commit trims, so the draft's " New" is written as "New". For the stored item the
        // typed title wins over "Remote", which arrived in the meantime.
        EXPECT_EQ(host->titleWrites, QStringList{typed.trimmed()});
        // The next round opens a new window, so this one is taken down by hand: off the key
        // dispatcher first, then deleted, then the pointer cleared so that nothing later reads a
        // freed window.
        Quillmere::Tasks::App::Keyboard::KeyDispatcher::Instance().UnregisterWindow(window);
        delete window;
        window = nullptr;
    }
}

TEST_F(CardTest, EscAndCtrlEnterCloseTheCardButEscInTheChecklistEntryOnlyClosesTheEntry)
{
    Open(Flavour::Stored);
    card->FocusTitle();
    Press(Qt::Key_Escape);
    EXPECT_EQ(host->collapses, 1);
    // The host merely counted the first request and left the card open with its focus, so the
    // second key reaches the same card.
    Press(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(host->collapses, 2);

    card->ActionButtons()[3]->click();
    ASSERT_TRUE(card->ChecklistEntryBox()->hasFocus());
    // The entry box handles this Esc itself: the count stays at 2, the entry hides, and focus
    // returns to the title so that the keyboard still has a place in the card.
    Press(Qt::Key_Escape);
    EXPECT_EQ(host->collapses, 2);
    EXPECT_TRUE(card->ChecklistEntry()->isHidden());
    EXPECT_TRUE(card->TitleBox()->hasFocus());

    // The same rule without a window, on key codes: 27 is Esc, 13 Enter and 76 L. In these calls
    // Esc closes the card when the last flag is set, Enter when the middle one is, and L starts a
    // checklist with both set but not with the last one missing.
    EXPECT_FALSE(CardCursorNavigation::ClosesCard(27, false, false));
    EXPECT_TRUE(CardCursorNavigation::ClosesCard(13, true, false));
    EXPECT_TRUE(CardCursorNavigation::ClosesCard(27, false, true));
    EXPECT_FALSE(CardCursorNavigation::ClosesCard(13, false, true));
    EXPECT_TRUE(CardCursorNavigation::StartsChecklist(76, true, true));
    EXPECT_FALSE(CardCursorNavigation::StartsChecklist(76, true, false));
}

TEST_F(CardTest, TypingInTheChecklistEntryStartsALineAndCtrlShiftLStartsAnother)
{
    Open(Flavour::Stored);
    card->ActionButtons()[3]->click();
    // The entry box is just a starting point. Its first character creates a real line, moves there
    // with the focus, and leaves the caret behind it, so the next key continues in the line.
    QTest::keyClicks(card->ChecklistEntryBox(), u"a"_qs);
    ASSERT_EQ(Rows().size(), 1);
    EXPECT_EQ(Rows()[0]->TitleBox()->text(), u"a"_qs);
    EXPECT_EQ(FocusedLine(), std::make_pair(0, 1));
    Press(Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
    // The second row is an empty draft, known to the card but not to the host. That is why two
    // rows stand against one stored line.
    ASSERT_EQ(Rows().size(), 2);
    EXPECT_EQ(host->Lines(), QStringList{u"a"_qs}); // leaving the first line stored it
    EXPECT_EQ(FocusedLine(), std::make_pair(1, 0));
}

// One key (or paste) in a checklist line, against both hosts.
struct LineCase {
    // Printed with the host flavour when a check fails.
    const char* name;
    // The lines the host starts with. A leading "x:" marks a checked line, both here and in
    // expected.
    QStringList lines;
    int line; // -1: a new draft line at the end
    // Has no effect when line is -1, since a new draft line is started instead of focusing an
    // existing one.
    int caret;
    QList<std::pair<Qt::Key, Qt::KeyboardModifiers>> keys;
    // Pasted after all the keys; an empty string means no paste.
    QString paste;
    // What the host holds afterwards. It can be shorter than rows, because blank draft lines are
    // shown but not stored.
    QStringList expected;
    int rows;      // lines shown afterwards
    int focusLine; // -2: the notes
    // Below 0 the caret is not checked, just the line.
    int focusCaret;
};

TEST_F(CardTest, ChecklistKeysTable)
{
    const auto none = Qt::NoModifier;
    const auto ctrl = Qt::ControlModifier;
    // Caret positions follow the join or the split. Merging "ab" and "cd" gives "abcd" with the
    // caret at 2, where they meet; splitting "abcd" at 2 puts it at 0 of the new "cd". Keys with
    // no line to merge with or move past leave everything alone. Two Enters after "ab" show three
    // rows for one stored line, as the two drafts are blank. A paste of two lines fills the
    // focused line with the first and keeps the caret there, after "a".
    const QList<LineCase> cases = {
        {"backspace in an empty line", {u"a"_qs, QString()}, 1, 0, {{Qt::Key_Backspace, none}}, {}, {u"a"_qs}, 1, 0, 1},
        {"backspace in an empty first line",
         {QString(), u"b"_qs},
         0,
         0,
         {{Qt::Key_Backspace, none}},
         {},
         {u"b"_qs},
         1,
         -2,
         0},
        {"backspace at start merges up",
         {u"ab"_qs, u"cd"_qs},
         1,
         0,
         {{Qt::Key_Backspace, none}},
         {},
         {u"abcd"_qs},
         1,
         0,
         2},
        {"backspace at start of the first line",
         {u"ab"_qs, u"cd"_qs},
         0,
         0,
         {{Qt::Key_Backspace, none}},
         {},
         {u"ab"_qs, u"cd"_qs},
         2,
         0,
         0},
        {"delete at end merges down", {u"ab"_qs, u"cd"_qs}, 0, 2, {{Qt::Key_Delete, none}}, {}, {u"abcd"_qs}, 1, 0, 2},
        {"delete at end of the last line",
         {u"ab"_qs, u"cd"_qs},
         1,
         2,
         {{Qt::Key_Delete, none}},
         {},
         {u"ab"_qs, u"cd"_qs},
         2,
         1,
         2},
        {"enter mid-line splits", {u"abcd"_qs}, 0, 2, {{Qt::Key_Return, none}}, {}, {u"ab"_qs, u"cd"_qs}, 2, 1, 0},
        {"enter at the end opens a draft", {u"ab"_qs}, 0, 2, {{Qt::Key_Return, none}}, {}, {u"ab"_qs}, 2, 1, 0},
        {"blank enter opens a second draft",
         {u"ab"_qs},
         0,
         2,
         {{Qt::Key_Return, none}, {Qt::Key_Return, none}},
         {},
         {u"ab"_qs},
         3,
         2,
         0},
        {"ctrl+up on the first line", {u"a"_qs, u"b"_qs}, 0, 1, {{Qt::Key_Up, ctrl}}, {}, {u"a"_qs, u"b"_qs}, 2, 0, 1},
        {"ctrl+down on the last line",
         {u"a"_qs, u"b"_qs},
         1,
         1,
         {{Qt::Key_Down, ctrl}},
         {},
         {u"a"_qs, u"b"_qs},
         2,
         1,
         1},
        {"ctrl+shift+up is no move",
         {u"a"_qs, u"b"_qs},
         1,
         1,
         {{Qt::Key_Up, ctrl | Qt::ShiftModifier}},
         {},
         {u"a"_qs, u"b"_qs},
         2,
         1,
         -1},
        {"ctrl+down moves", {u"a"_qs, u"b"_qs}, 0, 1, {{Qt::Key_Down, ctrl}}, {}, {u"b"_qs, u"a"_qs}, 2, 1, 1},
        {"paste two lines into an empty line", {}, -1, 0, {}, u"- [x] a\nb"_qs, {u"x:a"_qs, u"b"_qs}, 2, 0, 1},
        {"paste one line into a checked line", {u"x:ab"_qs}, 0, 2, {}, u"c"_qs, {u"x:abc"_qs}, 1, 0, 3},
    };
    // Stored and draft hosts must give the same lines, rows and focus, so one table serves both.
    for (const Flavour flavour : {Flavour::Stored, Flavour::Draft}) {
        for (const LineCase& c : cases) {
            const std::string label = std::string(c.name) + (flavour == Flavour::Stored ? " (stored)" : " (draft)");
            Open(flavour, c.lines);
            if (c.line < 0)
                card->Checklist()->Start(QString());
            else
                Rows()[c.line]->FocusTitleAt(c.caret);
            QCoreApplication::processEvents();
            // Without a focused line the keys would go elsewhere, and the checks below would fail
            // for a misleading reason.
            ASSERT_NE(FocusedLine().first, -1) << label;
            for (const auto& [key, modifiers] : c.keys)
                Press(key, modifiers);
            if (!c.paste.isEmpty()) {
                // Goes through the clipboard and Ctrl+V, so the paste takes the same key path as
                // one made by a user.
                QApplication::clipboard()->setText(c.paste);
                Press(Qt::Key_V, ctrl);
            }
            EXPECT_EQ(host->Lines(), c.expected) << label;
            EXPECT_EQ(Rows().size(), c.rows) << label;
            if (c.focusLine == -2) {
                EXPECT_TRUE(card->NotesBox()->hasFocus()) << label;
            } else {
                EXPECT_EQ(FocusedLine().first, c.focusLine) << label;
                if (c.focusCaret >= 0) {
                    EXPECT_EQ(FocusedLine().second, c.focusCaret) << label;
                }
            }
            // Each case opens its own window. Clearing the pointer matters because gtest runs
            // TearDown once more after the test body.
            TearDown();
            window = nullptr;
        }
    }
}

TEST_F(CardTest, LeavingAnUnchangedLineWritesNothingAndAClearedOneIsDeleted)
{
    Open(Flavour::Stored, {u"a"_qs, u"b"_qs});
    Rows()[0]->FocusTitle(true);
    card->FocusTitle();
    // Lets the work that follows the focus change run before the host's record is read.
    QCoreApplication::processEvents();
    EXPECT_TRUE(host->writes.isEmpty());
    Rows()[1]->FocusTitle(true);
    Rows()[1]->TitleBox()->clear();
    card->FocusTitle();
    QCoreApplication::processEvents();
    // One entry proves that the cleared line goes straight to a delete, with no write of an empty
    // text before it. The second line has the id c2.
    EXPECT_EQ(host->writes, QStringList{u"delete c2"_qs});
}

// A split or move changes the rows and the host together, so when the host fails the rows must
// still match what it holds.
TEST_F(CardTest, AHostThatThrowsOnSplitOrMoveLeavesTheLinesAsTheyWere)
{
    // Each operation fails under two names, the plain one and the "later" one, with the host in
    // deferred mode for both.
    for (const QString& failure : {u"split"_qs, u"split later"_qs, u"move"_qs, u"move later"_qs}) {
        Open(Flavour::Stored, {u"abcd"_qs, u"e"_qs});
        host->deferred = true;
        host->throwing = {failure};
        // Caret 2 lies inside "abcd", so Enter asks for a split into "ab" and "cd". For the move
        // cases Ctrl+Down would swap the two lines.
        Rows()[0]->FocusTitleAt(2);
        QCoreApplication::processEvents();
        if (failure.startsWith(u"split"_qs))
            Press(Qt::Key_Return);
        else
            Press(Qt::Key_Down, Qt::ControlModifier);
        // The failure must also end the busy state; the retry below then shows that keys are
        // accepted again.
        EXPECT_FALSE(card->Checklist()->IsBusy()) << failure.toStdString();
        EXPECT_EQ(Rows().size(), 2) << failure.toStdString();
        EXPECT_EQ(Rows()[0]->TitleBox()->text(), u"abcd"_qs) << failure.toStdString();
        EXPECT_EQ(Rows()[1]->TitleBox()->text(), u"e"_qs) << failure.toStdString();
        // still usable once the host works again
        host->throwing.clear();
        Rows()[0]->FocusTitleAt(2);
        Press(Qt::Key_Return);
        EXPECT_EQ(host->Lines(), (QStringList{u"ab"_qs, u"cd"_qs, u"e"_qs})) << failure.toStdString();
        TearDown();
        window = nullptr;
    }
}

TEST_F(CardTest, PasteUndoAndRedoReplayThroughTheHostAndTypingEndsRedo)
{
    for (const Flavour flavour : {Flavour::Stored, Flavour::Draft}) {
        const char* label = flavour == Flavour::Stored ? "stored" : "draft";
        Open(flavour);
        card->Checklist()->Start(QString());
        QCoreApplication::processEvents();
        QApplication::clipboard()->setText(u"- [x] a\nb"_qs);
        Press(Qt::Key_V, Qt::ControlModifier);
        ASSERT_EQ(host->Lines(), (QStringList{u"x:a"_qs, u"b"_qs})) << label;
        // Two lines and a check mark came from one paste, and they form one undo step.
        ASSERT_EQ(card->Checklist()->UndoStack().size(), 1) << label;

        // Focus goes back into a line so that Ctrl+Z reaches the checklist.
        Rows()[0]->FocusTitle(true);
        Press(Qt::Key_Z, Qt::ControlModifier);
        // Undo empties the host but leaves one row, since the paste began in a draft line and the
        // user returns to it. The step moves to the redo stack.
        EXPECT_EQ(host->Lines(), QStringList{}) << label;
        ASSERT_EQ(Rows().size(), 1) << label;
        EXPECT_FALSE(Rows()[0]->Id().has_value()) << label; // a draft line again
        EXPECT_EQ(card->Checklist()->RedoStack().size(), 1) << label;

        Press(Qt::Key_Y, Qt::ControlModifier);
        EXPECT_EQ(host->Lines(), (QStringList{u"x:a"_qs, u"b"_qs})) << label;
        // The counter covers both directions: one replay for the undo and one for the redo.
        EXPECT_EQ(host->replays, 2) << label;

        Rows()[0]->FocusTitle(true);
        Press(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(host->replays, 3) << label;
        // New typing makes the undone step outdated, because redoing it would put the old paste
        // over the new text. The redo stack is therefore emptied.
        QTest::keyClicks(Rows()[0]->TitleBox(), u"q"_qs);
        EXPECT_TRUE(card->Checklist()->RedoStack().isEmpty()) << label;
        Press(Qt::Key_Y, Qt::ControlModifier);
        EXPECT_EQ(host->replays, 3) << label; // fell through to the box
        TearDown();
        window = nullptr;
    }
}

TEST_F(CardTest, ArrowsMoveBetweenTheTextFieldsAtTheirEdges)
{
    Open(Flavour::Stored, {u"one"_qs, u"two"_qs}, u"Title"_qs, u"Notes"_qs);
    card->FocusTitle();
    Press(Qt::Key_Down);
    ASSERT_TRUE(card->NotesBox()->hasFocus());
    EXPECT_EQ(card->NotesBox()->textCursor().position(), 0); // forward lands at the start
    Press(Qt::Key_Left);
    ASSERT_TRUE(card->TitleBox()->hasFocus());
    EXPECT_EQ(card->TitleBox()->textCursor().position(), 5); // back lands at the end
    Press(Qt::Key_Right);
    ASSERT_TRUE(card->NotesBox()->hasFocus());
    // Moves the caret to the end of the notes first, so that Down has no text left to move through
    // and passes on to the first checklist line, at its start.
    QTextCursor end = card->NotesBox()->textCursor();
    end.movePosition(QTextCursor::End);
    card->NotesBox()->setTextCursor(end);
    Press(Qt::Key_Down);
    EXPECT_EQ(FocusedLine(), std::make_pair(0, 0));
    Press(Qt::Key_Up);
    EXPECT_TRUE(card->NotesBox()->hasFocus());
    // Passing true puts the caret at the end of "two", position 3, which is the edge where Right
    // would leave the line.
    Rows()[1]->FocusTitle(true);
    Press(Qt::Key_Right);
    EXPECT_EQ(FocusedLine(), std::make_pair(1, 3)); // nothing after the last line
    Press(Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(FocusedLine().first, 1); // a modifier stops the move
}

// Checklist rows come into being after the action bar, and Qt's default tab order follows
// creation. The order has to be set again whenever lines are added or moved, or Tab would visit
// them in the wrong place.
TEST_F(CardTest, TabWalksTheChecklistInPanelOrderAndOnToTheActionBar)
{
    Open(Flavour::Stored, {u"one"_qs, u"two"_qs});
    Rows()[0]->FocusTitle(true);
    QCoreApplication::processEvents();
    Press(Qt::Key_Tab);
    EXPECT_TRUE(Rows()[1]->CheckBox()->hasFocus());
    Press(Qt::Key_Tab);
    EXPECT_EQ(FocusedLine().first, 1);
    Press(Qt::Key_Tab); // the lines were made after the card: the action bar still follows them
    EXPECT_TRUE(card->ActionButtons()[0]->hasFocus());

    // a moved line takes its place in the order too
    Rows()[0]->FocusTitle(true);
    // Moves "one" below "two" and keeps the focus in it, so the focused line is now the second.
    // Going backwards from there leads to its own check box, then to the title of "two".
    Press(Qt::Key_Down, Qt::ControlModifier);
    ASSERT_EQ(host->Lines(), (QStringList{u"two"_qs, u"one"_qs}));
    ASSERT_EQ(FocusedLine().first, 1);
    Press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(Rows()[1]->CheckBox()->hasFocus());
    Press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(FocusedLine().first, 0);
    EXPECT_EQ(Rows()[0]->TitleBox()->text(), u"two"_qs);
}

// A title is a single line, so the line break in " and\nnew" turns into a space and the result is
// "Older and new".
TEST_F(CardTest, APasteIntoTheTitleIsOneLineAndAnUndoStepOfItsOwn)
{
    Open(Flavour::Stored, {}, u"Old"_qs);
    card->FocusTitle();
    QTest::keyClicks(card->TitleBox(), u"er"_qs);
    QApplication::clipboard()->setText(u" and\nnew"_qs);
    card->TitleBox()->paste();
    EXPECT_EQ(card->TitleBox()->Text(), u"Older and new"_qs);
    card->TitleBox()->undo();
    EXPECT_EQ(card->TitleBox()->Text(), u"Older"_qs); // the typing before the paste stays
}

// One button at a time accepts Tab, so Tab enters and leaves the bar in one step while the arrows
// move inside it. The tab stop travels with the focus, and the arrows stop at the ends instead of
// wrapping.
TEST_F(CardTest, TheButtonGroupKeepsOneTabStopAndStopsAtItsEnds)
{
    Open(Flavour::Stored);
    const QList<QAbstractButton*> buttons = card->ActionButtons();
    EXPECT_TRUE(buttons[0]->focusPolicy() & Qt::TabFocus);
    EXPECT_FALSE(buttons[1]->focusPolicy() & Qt::TabFocus);
    buttons[0]->setFocus(Qt::TabFocusReason);
    Press(Qt::Key_Left);
    EXPECT_TRUE(buttons[0]->hasFocus());
    Press(Qt::Key_Right);
    EXPECT_TRUE(buttons[1]->hasFocus());
    EXPECT_TRUE(buttons[1]->focusPolicy() & Qt::TabFocus);
    EXPECT_FALSE(buttons[0]->focusPolicy() & Qt::TabFocus);
    // Mirrored, the buttons run from right to left, so Left now means forward: from button 1 to
    // button 2.
    card->ActionBar()->setLayoutDirection(Qt::RightToLeft);
    Press(Qt::Key_Left);
    EXPECT_TRUE(buttons[2]->hasFocus());
    buttons[5]->setFocus(Qt::TabFocusReason);
    Press(Qt::Key_Left);
    EXPECT_TRUE(buttons[5]->hasFocus()); // the last one, right to left
    // Hiding the button that holds the tab stop has to hand it to another one, here the first, or
    // Tab could no longer reach the bar.
    buttons[5]->hide();
    EXPECT_TRUE(buttons[0]->focusPolicy() & Qt::TabFocus);
}

TEST_F(CardTest, APopupRelabelsItsButtonUntilItClosesAndTheTitleGetsTheFocusBack)
{
    Open(Flavour::Stored);
    auto* popup = new Controls::PopupHost(QString(), window);
    // The host hands this popup out when a property button is clicked.
    host->popup = popup;
    QAbstractButton* tags = card->ActionButtons()[1];
    tags->click();
    ASSERT_EQ(host->opened.size(), 1);
    EXPECT_EQ(host->opened[0].first, Views::CardProperty::Tags);
    // The button has no text while closed; its label appears for as long as its popup is open.
    EXPECT_EQ(tags->text(), u"Tags"_qs);
    tags->click(); // ignored while open
    EXPECT_EQ(host->opened.size(), 1);
    // Focus is placed outside the card, so that finding it in the title later proves the card
    // brought it back.
    auto* outside = new QLineEdit(window);
    window->layout()->addWidget(outside);
    outside->show();
    outside->setFocus();
    ASSERT_TRUE(outside->hasFocus());
    // Raises the signal directly, as the card learns of the closing through it.
    Q_EMIT popup->closed();
    EXPECT_EQ(tags->text(), QString());
    // Waits, since the focus may return only after the signal has been handled.
    EXPECT_TRUE(WaitUntil([this] { return card->TitleBox()->hasFocus(); }));
    // A host that returns no popup must not leave the button in its open state, or later clicks
    // would be ignored.
    host->popup = nullptr;
    card->ActionButtons()[4]->click(); // no popup: nothing stays open
    EXPECT_FALSE(card->PopupOpen());
}

TEST_F(CardTest, AnOpenCardPaintsItsParts)
{
    Open(Flavour::Stored, {u"Buy stamps"_qs, u"x:Write the letter"_qs, u"Post it"_qs}, u"Send the letter"_qs,
         u"To **Anna**, before Friday"_qs);
    host->tags = {u"Errands"_qs};
    item->SetWhenDate(u"someday"_qs);
    item->SetPersonName(u"Anna"_qs);
    QCoreApplication::processEvents();
    const QImage image = card->grab().toImage();
    ASSERT_FALSE(image.isNull());
    // Samples every third pixel in both directions. More than two colours means more was painted
    // than a plain background with a single colour on it.
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            colours.insert(image.pixel(x, y));
    EXPECT_GT(colours.size(), 2);
    EXPECT_TRUE(Rows()[1]->TitleBox()->isHidden()); // a checked line shows its display box
    EXPECT_FALSE(Rows()[1]->DisplayBox()->isHidden());
    // under a real display the picture is kept for a look
    if (const QString folder = qEnvironmentVariable("QUILLMERE_CARD_SCREENSHOT"); !folder.isEmpty())
        image.save(folder + u"/todo-card.png"_qs);
}

// ---- the card in its row ----

TEST_F(CardTest, TheRowShowsTheCardOncePerChangeAndCommitsBeforeUnbinding)
{
    Open(Flavour::Stored, {}, u"Old"_qs);
    // Releases the fixture's own card, so that the writes counted below come from the card in the
    // row.
    card->Bind(nullptr);
    auto* row = new Controls::TodoRow(window);
    window->layout()->addWidget(row);
    // Collapsed before the row gets it, so that setting it to true afterwards is a change the row
    // reacts to.
    item->SetIsExpanded(false);
    row->SetItem(item);
    item->SetIsExpanded(true);
    Controls::TodoCard* rowCard = row->Card();
    ASSERT_NE(rowCard, nullptr);
    EXPECT_EQ(rowCard->Item(), item);
    rowCard->TitleBox()->SetText(u"Typed"_qs);
    item->SetIsExpanded(true); // no change: no rebind, typing stays
    EXPECT_EQ(rowCard->TitleBox()->Text(), u"Typed"_qs);
    // Collapsing commits first and unbinds second. In the other order the card would have no item
    // left to write "Typed" to.
    item->SetIsExpanded(false);
    EXPECT_EQ(host->titleWrites, QStringList{u"Typed"_qs});
    EXPECT_EQ(rowCard->Item(), nullptr);

    // another item while the card is open: the open card's typing is written first
    item->SetIsExpanded(true);
    rowCard->TitleBox()->SetText(u"Again"_qs);
    auto* other = new TodoItem(QStringLiteral("todo2"), window);
    // Giving the row another item has to commit as well, since the first item was never collapsed.
    // "Typed" and "Again" make two writes.
    row->SetItem(other);
    EXPECT_EQ(host->titleWrites.size(), 2);
    EXPECT_EQ(rowCard->Item(), nullptr);

    // unless its edits were dropped
    row->SetItem(item);
    rowCard->TitleBox()->SetText(u"Dropped"_qs);
    item->SetDropEdits(true);
    row->SetItem(other);
    EXPECT_EQ(host->titleWrites.size(), 2);
}

TEST_F(CardTest, TheCardsCheckBoxHasTheSizeOfTheRowsAndTakesClicksOverAllOfIt)
{
    Open(Flavour::Stored, {}, u"Old"_qs);
    card->Bind(nullptr);
    auto* row = new Controls::TodoRow(window);
    window->layout()->addWidget(row);
    item->SetIsExpanded(false);
    row->SetItem(item);
    QCoreApplication::processEvents();
    // Takes the size from the closed row's layout before expanding, so the card's check box is
    // measured against what the row drew.
    const QSize rowBox = row->CurrentLayout().Check.size();
    ASSERT_FALSE(rowBox.isEmpty());

    item->SetIsExpanded(true);
    Controls::TodoCard* rowCard = row->Card();
    ASSERT_NE(rowCard, nullptr);
    // Applies the new card's layout now instead of waiting for it, so that the size read below is
    // final.
    rowCard->layout()->activate();
    QCoreApplication::processEvents();
    QCheckBox* check = rowCard->CheckBox();
    EXPECT_EQ(check->sizeHint(), rowBox);
    EXPECT_EQ(check->size(), rowBox);

    int toggles = 0;
    // The check box serves as the context object, so the connection ends with it and the lambda's
    // reference to the local counter is not kept beyond that.
    QObject::connect(item, &TodoItem::Toggled, check, [&toggles] { ++toggles; });
    // Clicks two pixels in from the far corner, where a box that accepts clicks on its drawn mark
    // alone could miss them.
    QTest::mouseClick(check, Qt::LeftButton, Qt::NoModifier, QPoint(rowBox.width() - 2, rowBox.height() - 2));
    EXPECT_EQ(toggles, 1);
}

// ---- Quick Entry and settings neighbours ----

TEST(QuickEntryNeighboursTest, GroupsFollowNamesVisibilityAndTheChecklistPanel)
{
    QWidget root;
    auto* layout = new QVBoxLayout(&root);
    // The object name is what the grouping looks for, so each control gets its name as it is
    // added.
    auto add = [&](QWidget* w, const QString& name) {
        w->setObjectName(name);
        layout->addWidget(w);
        return w;
    };
    add(new QLineEdit(&root), u"TitleBox"_qs);
    add(new QPlainTextEdit(&root), u"NotesBox"_qs);
    auto* panel = add(new QWidget(&root), u"ChecklistItems"_qs);
    auto* panelLayout = new QVBoxLayout(panel);
    auto* line = new Controls::ChecklistItemRow(panel);
    panelLayout->addWidget(line);
    QWidget* addWhen = add(new QPushButton(&root), u"AddWhen"_qs);
    QWidget* addTags = add(new QPushButton(&root), u"AddTags"_qs);
    // The hidden button and the disabled one after it must both be missing from the third group,
    // because focus cannot go to either.
    add(new QPushButton(&root), u"AddChecklist"_qs)->hide();
    add(new QPushButton(&root), u"AddDeadline"_qs)->setEnabled(false);
    add(new QPushButton(&root), u"SaveButton"_qs);
    // Shown before the groups are read, since children of an unshown window do not count as
    // visible.
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    const auto groups = QuickEntryNeighbours::Groups(&root);
    // Title, notes and the checklist line form the first group and the two usable buttons the
    // third. The second is empty but keeps its place, so the positions of the others do not shift.
    ASSERT_EQ(groups.size(), 4);
    EXPECT_EQ(groups[0].size(), 3);
    EXPECT_EQ(groups[0][2], line->TitleBox());
    EXPECT_TRUE(groups[1].isEmpty());
    EXPECT_EQ(groups[2], (QList<QWidget*>{addWhen, addTags}));
    EXPECT_EQ(groups[3].size(), 1);
    root.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&root));
    addWhen->setFocus();
    EXPECT_TRUE(QuickEntryNeighbours::Move(&root, addWhen, 39)); // Right
    EXPECT_TRUE(addTags->hasFocus());
    EXPECT_FALSE(QuickEntryNeighbours::Move(&root, &root, 39)); // not in a group
}

TEST(SettingsNeighboursTest, TableAndGeneralTabDownToTheCheckedTheme)
{
    // The table maps a control's name and a command to the name of the next control. A pair
    // without an entry, or an empty name, gives nullopt.
    EXPECT_EQ(SettingsNeighbours::Target(u"ServerBox"_qs, Keyboard::ShortcutCommand::FocusUp), u"AccountTab"_qs);
    EXPECT_EQ(SettingsNeighbours::Target(u"SyncNowButton"_qs, Keyboard::ShortcutCommand::FocusDetail),
              u"SignOutButton"_qs);
    EXPECT_EQ(SettingsNeighbours::Target(u"ServerBox"_qs, Keyboard::ShortcutCommand::FocusMaster), std::nullopt);
    EXPECT_EQ(SettingsNeighbours::Target(QString(), Keyboard::ShortcutCommand::FocusDown), std::nullopt);

    QWidget root;
    auto* layout = new QVBoxLayout(&root);
    auto* general = new QPushButton(&root);
    general->setObjectName(u"GeneralTab"_qs);
    layout->addWidget(general);
    auto* theme = new QWidget(&root);
    theme->setObjectName(u"ThemeChoice"_qs);
    auto* themeLayout = new QVBoxLayout(theme);
    auto* group = new QButtonGroup(theme);
    QList<QRadioButton*> radios;
    for (int i = 0; i < 3; ++i) {
        radios.append(new QRadioButton(theme));
        themeLayout->addWidget(radios.last());
        group->addButton(radios.last());
    }
    // The middle button is checked, so landing on it cannot be confused with simply taking the
    // first one.
    radios[1]->setChecked(true);
    layout->addWidget(theme);
    root.show();
    root.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&root));
    general->setFocus();
    // The table leads to ThemeChoice, which is a container. Move goes on to the checked radio
    // button inside it, the one that takes part in keyboard use of the group.
    EXPECT_TRUE(SettingsNeighbours::Move(&root, general, 40)); // Down
    EXPECT_TRUE(radios[1]->hasFocus());
    // The radio buttons have no object name, so the lookup finds nothing and Move reports that it
    // did not handle the key.
    EXPECT_FALSE(SettingsNeighbours::Move(&root, radios[1], 40)); // no table row
    // A hidden target counts as no target: Move returns false and does not send focus to something
    // the user cannot see.
    theme->hide();
    general->setFocus();
    EXPECT_FALSE(SettingsNeighbours::Move(&root, general, 40));
}

} // namespace
