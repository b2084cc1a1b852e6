/*
 * Checks how a Quick Entry draft becomes journaled field pairs for a to-do and its checklist
 * items, and what is refused before anything is written. Save takes a draft and the current date
 * and returns the new id; tests then read the journal for the exact pairs and their order, or the
 * store's rows for the projected result. Saving bundles the store, the clock and the saver, and
 * serves both as the fixture's base and as a throwaway store per table case. Expected ranks are
 * computed with the digit of the saver's own clock, so they can be compared exactly.
 */
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sync.Client/Commands/QuickEntry.h"
#include "Quillmere.Tasks.Sync.Client/DeviceClock.h"
#include "Quillmere.Tasks.Sync.Client/FieldJson.h"
#include "Quillmere.Tasks.Sync.Client/History/UndoLog.h"
#include "Quillmere.Tasks.Sync.Client/LocalActions.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Client/StoreWriter.h"
#include "Quillmere.Tasks.Sync.Core/Rank.h"

#include "tests/Quillmere.Tasks.Sync.Client/WorkingListTestSupport.h"
#include "tests/common/TestSupport.h"

#include <QRegularExpression>

using namespace Quillmere::Tasks::Sync::Client;
using namespace Quillmere::Tasks::Sync::Client::Commands;
using Quillmere::Foundation::ArgumentException;
using Quillmere::Foundation::ArgumentNullException;
using Quillmere::Foundation::Date;
using Quillmere::Tasks::Sync::Core::Rank;

namespace {

const Date Today = Date::FromYmd(2024, 5, 1);

QString Json(const QString& text) { return FieldJson::Of(text); }

// A store on the fake clock with this device's clock and a saver over both.
struct Saving {
    // Order matters: clock reads the store and time out of db, and saver is given pointers to
    // both, so db has to be built first and destroyed last.
    Quillmere::Testing::QueryStore db;
    DeviceClock clock{db.store->DeviceId(), db.time};
    QuickEntry saver{db.store.get(), &clock};

    // The pairs journaled for one entity, in journal order.
    QList<FieldPair> Written(const QString& id)
    {
        QList<FieldPair> pairs;
        // One page of 100000 entries covers the whole journal of a test, so no paging is done.
        for (const auto& entry : db.store->ReadJournalPage(0, 100000)) {
            if (entry.Operation.EntityId == id)
                pairs.append({entry.Operation.Field, entry.Operation.Value});
        }
        return pairs;
    }
    // The ids of the entities of one type journaled so far, in order of first appearance.
    QStringList Entities(const QString& type)
    {
        QStringList ids;
        for (const auto& entry : db.store->ReadJournalPage(0, 100000)) {
            // A list with a linear check keeps journal order, which a set would lose; an entity
            // appears once however many pairs it has.
            if (entry.Operation.EntityType == type && !ids.contains(entry.Operation.EntityId))
                ids.append(entry.Operation.EntityId);
        }
        return ids;
    }
    // Null on both sides leaves the range open, which is the rank expected in an empty
    // destination. The clock's own digit goes in because the saver works with the same clock.
    QString FirstRank() const { return Rank::Between(QString(), QString(), clock.RankDigit()); }
    QString RankAfter(const QString& rank) const { return Rank::Between(rank, QString(), clock.RankDigit()); }
    QString PlacedRank(const QString& todoId)
    {
        const auto row = db.store->TodoById(todoId);
        // A missing row and a row without a rank both give a null string, so a comparison fails
        // instead of dereferencing an empty optional.
        return row && row->Rank ? *row->Rank : QString();
    }
};

class QuickEntryTest : public ::testing::Test, protected Saving {};

QuickEntryDraft Titled(const QString& title)
{
    QuickEntryDraft draft;
    draft.Title = title;
    return draft;
}

// ---- the to-do's pairs ----

struct PairCase {
    const char* name;
    QuickEntryDraft draft;
    // The pairs after "title" (and "notes"), with "placement" standing for the expected placement.
    QList<FieldPair> expected;
    std::optional<QString> project = std::nullopt;
    std::optional<QString> area = std::nullopt;
};

// Starts from one fixed title so that the table can expect the same first pair in each case, then
// lets the case change the rest.
QuickEntryDraft With(std::function<void(QuickEntryDraft&)> edit)
{
    QuickEntryDraft draft = Titled(u"Call the plumber"_qs);
    edit(draft);
    return draft;
}

// The "?" is never compared with a journaled value. The real placement holds a rank from the
// case's own store, so the loop swaps the mark for it.
const FieldPair PlacementMark{u"placement"_qs, u"?"_qs};
const FieldPair InboxPair{u"inbox"_qs, u"true"_qs};

// The cases pin the rule for the inbox pair: a draft without a destination gets it unless it has a
// when date, or a deadline of today or earlier. With today at 2024-05-01, deadlines of 04-30 and
// 05-01 leave it out and 05-02 keeps it. Evening and reminder need an actual day in the when date,
// so someday and a missing date drop both.
TEST_F(QuickEntryTest, WritesThePairsOfEachDraftShape)
{
    const QList<PairCase> cases = {
        {"inbox without dates", With([](auto&) {}), {PlacementMark, InboxPair}},
        {"today without a when date", With([](auto& d) { d.Place = QuickEntryPlace::Today; }),
         {PlacementMark, {u"when_date"_qs, Json(u"2024-05-01"_qs)}}},
        {"today keeps a when date of its own",
         With([](auto& d) {
             // Today supplies its date as a default; a date in the draft wins, even a later one.
             d.Place = QuickEntryPlace::Today;
             d.WhenDate = u"2024-05-09"_qs;
         }),
         {PlacementMark, {u"when_date"_qs, Json(u"2024-05-09"_qs)}}},
        {"inbox with a deadline today", With([](auto& d) { d.Deadline = u"2024-05-01"_qs; }),
         {PlacementMark, {u"deadline"_qs, Json(u"2024-05-01"_qs)}}},
        {"inbox with a passed deadline", With([](auto& d) { d.Deadline = u"2024-04-30"_qs; }),
         {PlacementMark, {u"deadline"_qs, Json(u"2024-04-30"_qs)}}},
        {"inbox with a later deadline", With([](auto& d) { d.Deadline = u"2024-05-02"_qs; }),
         {PlacementMark, InboxPair, {u"deadline"_qs, Json(u"2024-05-02"_qs)}}},
        {"someday drops evening and reminder",
         With([](auto& d) {
             d.WhenDate = u"someday"_qs;
             d.WhenEvening = true;
             d.Reminder = u"09:30"_qs;
         }),
         {PlacementMark, {u"when_date"_qs, Json(u"someday"_qs)}}},
        {"a dated evening with a reminder",
         With([](auto& d) {
             d.WhenDate = u"2024-05-03"_qs;
             d.WhenEvening = true;
             d.Reminder = u"19:15"_qs;
         }),
         {PlacementMark,
          {u"when_date"_qs, Json(u"2024-05-03"_qs)},
          {u"when_evening"_qs, u"true"_qs},
          {u"reminder"_qs, Json(u"19:15"_qs)}}},
        {"reminder and evening without a when date",
         With([](auto& d) {
             d.Reminder = u"09:30"_qs;
             d.WhenEvening = true;
         }),
         {PlacementMark, InboxPair}},
        {"repeated tags once each, first seen order",
         With([](auto& d) { d.Tags = {u"b"_qs, u"a"_qs, u"b"_qs}; }),
         {PlacementMark, InboxPair, {u"tags"_qs, u"[\"b\",\"a\"]"_qs}}},
        {"project with an id",
         With([](auto& d) {
             d.Place = QuickEntryPlace::Project;
             d.PlaceId = u"p1"_qs;
         }),
         {PlacementMark},
         u"p1"_qs},
        {"area with an id and a deadline later",
         With([](auto& d) {
             d.Place = QuickEntryPlace::Area;
             d.PlaceId = u"a1"_qs;
             d.Deadline = u"2024-06-01"_qs;
         }),
         {PlacementMark, {u"deadline"_qs, Json(u"2024-06-01"_qs)}},
         std::nullopt,
         u"a1"_qs},
        {"project without an id goes to the inbox", With([](auto& d) { d.Place = QuickEntryPlace::Project; }),
         {PlacementMark, InboxPair}},
        {"area keeps a when date, evening and no reminder",
         With([](auto& d) {
             d.Place = QuickEntryPlace::Area;
             d.PlaceId = u"a2"_qs;
             d.WhenDate = u"2024-05-20"_qs;
             d.WhenEvening = true;
         }),
         {PlacementMark, {u"when_date"_qs, Json(u"2024-05-20"_qs)}, {u"when_evening"_qs, u"true"_qs}},
         std::nullopt,
         u"a2"_qs},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new store each time, so every destination is empty and the rank is the first one.
        Saving fresh;
        const QString id = fresh.saver.Save(c.draft, Today);
        QList<FieldPair> expected{{u"title"_qs, Json(u"Call the plumber"_qs)}};
        for (const auto& pair : c.expected) {
            expected.append(pair == PlacementMark
                                ? FieldPair{u"placement"_qs,
                                            FieldJson::Of(TodoPlacement{c.project, std::nullopt, c.area,
                                                                        fresh.FirstRank()})}
                                : pair);
        }
        EXPECT_EQ(fresh.Written(id), expected);
    }
}

TEST_F(QuickEntryTest, TrimsTheTitleAndMakesAHexId)
{
    const QString id = saver.Save(Titled(u" \t Buy milk  "_qs), Today);
    EXPECT_TRUE(QRegularExpression(u"^[0-9a-f]{32}$"_qs).match(id).hasMatch()) << id.toStdString();
    const auto row = db.store->TodoById(id);
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->Title, u"Buy milk"_qs);
    EXPECT_EQ(row->Status, u"open"_qs);
    EXPECT_TRUE(row->Inbox);
    EXPECT_EQ(Quillmere::Testing::QueryStore::Ids(db.store->Inbox(Today)), QStringList{id});
}

TEST_F(QuickEntryTest, NotesAreCanonicalWithTheirEndTrimmed)
{
    struct Case {
        QString notes;
        std::optional<QString> stored;
    };
    // CRLF and a lone CR each become one LF, so "two\r\r" yields two line ends. Whitespace is cut
    // at the end of the whole text while leading indentation stays, and text that is nothing but
    // whitespace counts as no notes.
    const QList<Case> cases = {
        {u"  indented first line\r\nsecond  \r\n\r\n"_qs, u"  indented first line\nsecond"_qs},
        {u"one\rtwo\r\rthree\n"_qs, u"one\ntwo\n\nthree"_qs},
        {u"\tkeep\r\n\tboth tabs"_qs, u"\tkeep\n\tboth tabs"_qs},
        {u"  \r\n \n\t"_qs, std::nullopt},
        {QString(), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.notes.toStdString());
        QuickEntryDraft draft = Titled(u"With notes"_qs);
        draft.Notes = c.notes;
        const QString id = saver.Save(draft, Today);
        const QList<FieldPair> written = Written(id);
        // Title and placement are there in each case, and at(1) below needs the second pair.
        ASSERT_GE(written.size(), 2);
        if (c.stored) {
            EXPECT_EQ(written.at(1), (FieldPair{u"notes"_qs, Json(*c.stored)}));
            EXPECT_EQ(db.store->TodoById(id)->Notes, c.stored);
        } else {
            EXPECT_EQ(written.at(1).first, u"placement"_qs);
        }
    }
}

TEST_F(QuickEntryTest, SavesTheChecklistInLineOrder)
{
    QuickEntryDraft draft = Titled(u"Pack"_qs);
    // Five lines give three items: the two blank ones are dropped, the ticked one included, and "
    // socks " loses its outer spaces.
    draft.Checklist = {{u" socks "_qs, false}, {u""_qs, true}, {u"   "_qs, false}, {u"passport"_qs, true},
                       {u"charger"_qs, false}};
    const QString id = saver.Save(draft, Today);

    const QStringList items = Entities(u"checklist_item"_qs);
    ASSERT_EQ(items.size(), 3);
    const QString r1 = FirstRank();
    // The dropped lines use up no rank: passport follows socks directly although two blank lines
    // stood between them.
    const QString r2 = RankAfter(r1);
    const QString r3 = RankAfter(r2);
    EXPECT_LT(QString::compare(r1, r2), 0);
    EXPECT_LT(QString::compare(r2, r3), 0);
    // A checked pair is written for a ticked item alone; an unticked one has no false pair.
    const QList<QList<FieldPair>> expected = {
        {{u"title"_qs, Json(u"socks"_qs)}, {u"placement"_qs, FieldJson::Of(ChecklistPlacement{id, r1})}},
        {{u"title"_qs, Json(u"passport"_qs)},
         {u"placement"_qs, FieldJson::Of(ChecklistPlacement{id, r2})},
         {u"checked"_qs, u"true"_qs}},
        {{u"title"_qs, Json(u"charger"_qs)}, {u"placement"_qs, FieldJson::Of(ChecklistPlacement{id, r3})}},
    };
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(QRegularExpression(u"^[0-9a-f]{32}$"_qs).match(items.at(i)).hasMatch());
        EXPECT_NE(items.at(i), id);
        EXPECT_EQ(Written(items.at(i)), expected.at(i)) << i;
    }

    QStringList titles;
    QList<bool> checked;
    // Reads the projected rows as well, where the absent checked pair has to come out as false.
    for (const auto& row : db.store->Checklist(id)) {
        titles.append(row.Title);
        checked.append(row.Checked);
    }
    EXPECT_EQ(titles, (QStringList{u"socks"_qs, u"passport"_qs, u"charger"_qs}));
    EXPECT_EQ(checked, (QList<bool>{false, true, false}));
    EXPECT_TRUE(db.store->TodoById(id)->HasChecklist);

    // The to-do's pairs come first in the journal, then each item's.
    const auto journal = db.store->ReadJournalPage(0, 1000);
    ASSERT_FALSE(journal.isEmpty());
    EXPECT_EQ(journal.first().Operation.EntityId, id);
    EXPECT_EQ(journal.last().Operation.EntityId, items.last());
}

TEST_F(QuickEntryTest, RanksFollowTheLastToDoOfTheDestination)
{
    // Eight order keys, k[0] < ... < k[7]. Project p: k[4] outside headings, k[7] under a heading;
    // area a: k[3] and k[5]; inbox: k[0] and k[2]; today: k[1] and k[6].
    QStringList k{FirstRank()};
    // Each key is made by the same call that later computes the expected rank, so RankAfter(k[4])
    // is the same string as k[5].
    while (k.size() < 8)
        k.append(RankAfter(k.last()));
    db.Project(u"p"_qs, u"Project"_qs);
    db.Heading(u"h"_qs, u"p"_qs, k[0]);
    db.Todo(u"p-loose"_qs, u"loose"_qs);
    db.Place(u"p-loose"_qs, u"p"_qs, {}, {}, k[4]);
    db.Todo(u"p-under"_qs, u"under"_qs);
    // The highest key of the project sits under a heading and must be passed over: a draft for the
    // project lands outside headings, after k[4].
    db.Place(u"p-under"_qs, u"p"_qs, u"h"_qs, {}, k[7]);
    db.Area(u"a"_qs, u"Area"_qs);
    db.Todo(u"a-1"_qs, u"a1"_qs);
    // Given the higher key before a-2 gets the lower one, so picking the newest to-do instead of
    // the highest rank would fail.
    db.Place(u"a-1"_qs, {}, {}, u"a"_qs, k[5]);
    db.Todo(u"a-2"_qs, u"a2"_qs);
    db.Place(u"a-2"_qs, {}, {}, u"a"_qs, k[3]);
    db.Todo(u"i-1"_qs, u"i1"_qs, k[0]);
    db.Flag(u"todo"_qs, u"i-1"_qs, u"inbox"_qs);
    db.Todo(u"i-2"_qs, u"i2"_qs, k[2]);
    db.Flag(u"todo"_qs, u"i-2"_qs, u"inbox"_qs);
    db.Todo(u"t-1"_qs, u"t1"_qs, k[6]);
    // Today is made up here of a when date of today and, for t-2, a deadline already passed.
    db.Field(u"t-1"_qs, u"when_date"_qs, Json(u"2024-05-01"_qs));
    db.Todo(u"t-2"_qs, u"t2"_qs, k[1]);
    db.Field(u"t-2"_qs, u"deadline"_qs, Json(u"2024-04-01"_qs));

    struct Case {
        QuickEntryPlace place;
        std::optional<QString> placeId;
        QString after;
    };
    const QList<Case> cases = {
        {QuickEntryPlace::Project, u"p"_qs, k[4]},
        {QuickEntryPlace::Area, u"a"_qs, k[5]},
        {QuickEntryPlace::Inbox, std::nullopt, k[2]},
        {QuickEntryPlace::Today, std::nullopt, k[6]},
    };
    // All four saves share one store; each lands in its own destination and so leaves the other
    // cases' last rank alone.
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.place));
        QuickEntryDraft draft = Titled(u"New"_qs);
        draft.Place = c.place;
        draft.PlaceId = c.placeId;
        const QString id = saver.Save(draft, Today);
        EXPECT_EQ(PlacedRank(id), RankAfter(c.after));
    }
    // The inbox again: the to-do just saved there is now its last.
    const QString first = saver.Save(Titled(u"one"_qs), Today);
    const QString second = saver.Save(Titled(u"two"_qs), Today);
    EXPECT_EQ(PlacedRank(second), RankAfter(PlacedRank(first)));
}

TEST_F(QuickEntryTest, ABlankTitleOrNoDraftFailsAndWritesNothing)
{
    const std::int64_t before = db.store->JournalLength();
    for (const QString& title : {QString(), u""_qs, u" \t\n "_qs}) {
        QuickEntryDraft draft = Titled(title);
        // A usable item is added to show that a refused title keeps the checklist out of the
        // journal too.
        draft.Checklist = {{u"item"_qs, false}};
        try {
            saver.Save(draft, Today);
            ADD_FAILURE() << "expected a failure";
        } catch (const ArgumentException& e) {
            EXPECT_EQ(e.Message(), u"A to-do from Quick Entry needs a title (Save is off without one)."_qs);
            EXPECT_EQ(e.ParamName(), u"draft"_qs);
        }
    }
    try {
        saver.Save(nullptr, Today);
        ADD_FAILURE() << "expected a failure";
    } catch (const ArgumentNullException& e) {
        EXPECT_EQ(e.ParamName(), u"draft"_qs);
    }
    EXPECT_EQ(db.store->JournalLength(), before);
}

TEST_F(QuickEntryTest, TheSaverNeedsAStoreAndAClock)
{
    try {
        [[maybe_unused]] QuickEntry made(nullptr, &clock);
        ADD_FAILURE();
    } catch (const ArgumentNullException& e) {
        EXPECT_EQ(e.ParamName(), u"store"_qs);
    }
    try {
        [[maybe_unused]] QuickEntry made(db.store.get(), nullptr);
        ADD_FAILURE();
    } catch (const ArgumentNullException& e) {
        EXPECT_EQ(e.ParamName(), u"clock"_qs);
    }
}

TEST_F(QuickEntryTest, AClockOfAnotherDeviceWritesNothing)
{
    // Shares the time but not the device id, so the id is the sole reason for the refusal.
    DeviceClock other(u"someotherdevice"_qs, db.time);
    QuickEntry foreign(db.store.get(), &other);
    EXPECT_THROW_MESSAGE(foreign.Save(Titled(u"x"_qs), Today), ArgumentException, LocalActions::ClockMessage());
    EXPECT_EQ(db.store->JournalLength(), 0);
}

TEST_F(QuickEntryTest, TheSaveIsAUserActionWithItsChangeJournalEntry)
{
    db.store->SaveAccount(u"acct-1"_qs, std::nullopt, QByteArray("token"));
    db.store->UseCapabilityServer(u"https://sync.example"_qs);
    db.store->SaveCapabilityFlags(u"https://sync.example"_qs, u"010"_qs);
    const QString id = saver.Save(Titled(u"Journaled"_qs), Today);
    int entries = 0;
    for (const auto& entry : db.store->ReadJournalPage(0, 1000)) {
        // Entries of this type are journaled beside the to-do's own pairs, and each must mention
        // the id Save returned.
        if (entry.Operation.EntityType == u"journal_entry"_qs) {
            ++entries;
            EXPECT_TRUE(entry.Operation.Value.contains(id));
        }
        // Holds for the to-do's pairs and the journal entries alike: nothing has been acknowledged
        // yet.
        EXPECT_TRUE(entry.Pending);
    }
    EXPECT_GE(entries, 1);
}

TEST_F(QuickEntryTest, ASaveOnTheWriterLeavesTheUndoHistoryAlone)
{
    // Aliasing an empty owner gives a shared_ptr that never deletes: clock is a fixture member,
    // and an ordinary shared_ptr would try to delete it.
    auto shared = std::shared_ptr<DeviceClock>(std::shared_ptr<DeviceClock>{}, &clock);
    StoreWriter writer(db.store);
    History::UndoLog undo(writer, db.store, [shared] { return shared; }, [] { return true; });
    QuickEntryDraft draft = Titled(u"From the hot key"_qs);
    draft.Checklist = {{u"one"_qs, false}};
    // The job ignores its store argument because saver already holds the same store. It captures
    // locals by reference, so the test has to wait for the future before they go out of scope.
    auto future = writer.Run<QString>([&](LocalStore&) { return saver.Save(draft, Today); });
    future.waitForFinished();
    const QString id = future.result();
    EXPECT_TRUE(db.store->TodoById(id).has_value());
    EXPECT_EQ(db.store->Checklist(id).size(), 1);
    // The save succeeded on the writer that the log was built on, yet nothing may become undoable.
    EXPECT_TRUE(undo.UndoStack().isEmpty());
    EXPECT_TRUE(undo.RedoStack().isEmpty());
    writer.Dispose();
}

} // namespace
