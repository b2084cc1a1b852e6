/*
 * Checks the model behind the inbox of incoming source items without building the panel: escaped
 * identities, row texts, grouping and selection, the status table, and the read state kept in
 * settings. Most tests push sample items into a SourceInboxPresentation with Sync and compare the
 * row objects it holds, flattened to tagged strings. The data host tests write items to a test
 * store through SourceCache and read them back through a new SourceInboxDataHost each time, so
 * what carries over between reads lives in the shared settings or the store. With the
 * presentation, SetSource comes before Sync, and the tests call Sync again after Activate before
 * they compare rows.
 */
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.App/Host/SettingsFile.h"
#include "Quillmere.Tasks.App/Sources/SourceInboxDataHost.h"
#include "Quillmere.Tasks.App/Sources/SourceInboxState.h"
#include "Quillmere.Tasks.App/Sources/SourceIncomingRows.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.App/Lists/Items.h"
#include "Quillmere.Tasks.App/Sources/SourceInboxPresentation.h"
#include "Quillmere.Tasks.App/Sources/SourceInboxRows.h"
#include "Quillmere.Tasks.Sync.Client/SourceCache.h"

#include "tests/Quillmere.Tasks.App/Lists/ListTestSupport.h"
#include "tests/Quillmere.Tasks.Sync.Client/WorkingListTestSupport.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Quillmere::Tasks::App;
using Quillmere::Foundation::Instant;
using Quillmere::Foundation::OffsetInstant;
using Quillmere::Tasks::App::Views::SourceInboxPresentation;
using Quillmere::Tasks::App::Views::SourceInboxRowContainer;
using Quillmere::Tasks::Sources::Abstractions::SourceItem;
using Quillmere::Tasks::Sync::Client::SourceCache;
using Quillmere::Tasks::Sync::Client::SourceCheckState;

namespace {

// An empty title turns into "Task " plus the id, so a test that needs a blank title has to set it
// on the returned item or pass spaces. Item("a", "1") gives the title "Task 1".
SourceItem Item(const QString& area, const QString& id, const QString& title = {}, const QString& group = {})
{
    SourceItem item;
    item.AreaId = area;
    item.Id = id;
    item.Title = title.isEmpty() ? u"Task "_qs + id : title;
    item.Url = QUrl(u"https://tasks.example/"_qs + id);
    item.Status = u"open"_qs;
    // Group keeps its default when no group is given, instead of being assigned an empty string.
    if (!group.isEmpty())
        item.Group = group;
    return item;
}

// "H:<title>", "I:<title>" or "M:<title>" per row, in order.
QStringList Shape(const Views::Items& rows)
{
    // A row of some other type adds no entry, so an unexpected object shows up as a shape that is
    // too short.
    QStringList shape;
    for (QObject* row : rows.Rows()) {
        if (auto* g = qobject_cast<SourceIncomingGroup*>(row))
            shape.append(u"H:"_qs + g->Title());
        else if (auto* r = qobject_cast<SourceIncomingRow*>(row))
            shape.append(u"I:"_qs + r->Title());
        else if (auto* m = qobject_cast<SourceIncomingMore*>(row))
            shape.append(u"M:"_qs + m->Title());
    }
    return shape;
}

// The sizes 5, 1 and 4 lie on both sides of the preview limit of three: Work hides two items, Home
// hides none and Shop hides one. The area ids appear in the order work, home, shop, which is also
// the expected order of the groups.
QList<SourceItem> ThreeLists()
{
    QList<SourceItem> items;
    for (int i = 1; i <= 5; ++i)
        items.append(Item(u"work"_qs, u"w"_qs + QString::number(i), u"Work "_qs + QString::number(i), u"Work"_qs));
    items.append(Item(u"home"_qs, u"h1"_qs, u"Home 1"_qs, u"Home"_qs));
    for (int i = 1; i <= 4; ++i)
        items.append(Item(u"shop"_qs, u"s"_qs + QString::number(i), u"Shop "_qs + QString::number(i), u"Shop"_qs));
    return items;
}

// Holds one AppSettings per test, so two presentations or hosts built inside a test share their
// remembered state just as they would across a restart.
class SourceInboxModelTest : public ::testing::Test {
protected:
    Quillmere::Testing::LanguageScope language;
    AppSettings settings;
    int saves = 0;
    bool failSaves = false;
    // The throw comes before the counter, so saves counts successful saves and a failed one leaves
    // it unchanged. failSaves is read at call time, which lets a test switch it on halfway
    // through.
    SourceInboxPresentation::SaveFunction save = [this] {
        if (failSaves)
            throw std::runtime_error("disk full");
        ++saves;
    };
};

TEST(SourceInboxKeys, EscapeKeepsOnlyUnreservedCharactersAndEncodesUtf8UpperCase)
{
    // Each part is escaped by itself and the two are joined with a literal slash. The letter ü
    // becomes its two UTF-8 bytes, C3 and BC, in upper-case hex.
    EXPECT_EQ(SourceInboxDataHost::SourceKey(u"ms todo"_qs, u"ü~x"_qs), u"ms%20todo/%C3%BC~x"_qs);
    // Passed to Escape as one string, the slash is data and becomes %2F.
    EXPECT_EQ(SourceInboxDataHost::Escape(u"ms todo/ü~x"_qs), u"ms%20todo%2F%C3%BC~x"_qs);
    EXPECT_EQ(SourceInboxDataHost::Escape(u"Az09-_.~"_qs), u"Az09-_.~"_qs);
    // A lone surrogate from a remote id encodes as U+FFFD instead of failing.
    const QString lone = QString(QChar(0xD800)) + u"a"_qs;
    EXPECT_EQ(SourceInboxDataHost::Escape(lone), u"%EF%BF%BDa"_qs);
    // Escaping the slash inside the id keeps identities distinct: area "a" with id "b/c" gives
    // a/b%2Fc, while area "a/b" with id "c" gives a%2Fb/c.
    EXPECT_EQ(SourceInboxDataHost::Identity(Item(lone, u"1/2"_qs)), u"%EF%BF%BDa/1%2F2"_qs);
}

TEST_F(SourceInboxModelTest, UrlIsOnlyAnAbsoluteHttpsAddress)
{
    const struct {
        const char* url;
        bool kept;
    } cases[] = {{"https://tasks.example/1", true},
                 {"HTTPS://tasks.example/1", true},
                 {"http://tasks.example/1", false},
                 {"/relative/1", false},
                 {"javascript:alert(1)", false},
                 {"file:///etc/passwd", false},
                 {"", false}};
    for (const auto& c : cases) {
        // Names the address in a failure message, since the cases share the same expectation
        // below.
        SCOPED_TRACE(c.url);
        SourceItem item = Item(u"a"_qs, u"1"_qs);
        // QUrl lower-cases the scheme while parsing, so the upper-case HTTPS case reaches the row
        // as https.
        item.Url = QUrl(QString::fromUtf8(c.url));
        const SourceIncomingRow row(item);
        // The row does the filtering: a rejected address is still in the item, but the row's own
        // Url comes back empty.
        EXPECT_EQ(!row.Url().isEmpty(), c.kept);
    }
}

TEST_F(SourceInboxModelTest, RowTextsFallBackToUntitledAndShowTheDueDate)
{
    SourceItem item = Item(u"a"_qs, u"1"_qs, u" "_qs, u"Work"_qs);
    // A title made up of spaces counts as no title, so the row falls back to "Untitled".
    item.Title = u"  "_qs;
    const SourceIncomingRow untitled(item);
    EXPECT_EQ(untitled.Title(), u"Untitled"_qs);
    // With no due date the subtitle is the group name alone, without the separator.
    EXPECT_EQ(untitled.Subtitle(), u"Work"_qs);
    item.Due = Quillmere::Foundation::Date::FromYmd(2026, 3, 4);
    const SourceIncomingRow due(item);
    // The comparison stops before the date itself, so it does not depend on how the date is
    // formatted.
    EXPECT_TRUE(due.Subtitle().startsWith(u"Work · due "_qs)) << due.Subtitle().toStdString();
}

TEST_F(SourceInboxModelTest, RemoteTextsShowAsPlainText)
{
    // A list name and a title from the source are text: no mnemonic from "&", no markup.
    SourceIncomingGroup group(u"rd"_qs);
    group.Update(u"R&D <b>x</b>"_qs, 2, true);
    const SourceInboxRowContainer header(&group);
    const auto* button = header.findChild<QPushButton*>(u"GroupHeader"_qs);
    ASSERT_TRUE(button);
    // Qt buttons read a single "&" as a mnemonic marker and draw "&&" as one ampersand, so the
    // doubled form is what shows "R&D" correctly. The text is compared from its end, which leaves
    // room for something ahead of the title.
    EXPECT_TRUE(button->text().endsWith(u"R&&D <b>x</b> (2)"_qs)) << button->text().toStdString();

    SourceIncomingRow row(Item(u"rd"_qs, u"1"_qs, u"Tom & <i>Jerry</i>"_qs, u"R&D <b>x</b>"_qs));
    const SourceInboxRowContainer container(&row);
    const auto* original = container.findChild<QPushButton*>(u"Original"_qs);
    ASSERT_TRUE(original);
    EXPECT_EQ(original->text(), u"Tom && <i>Jerry</i>"_qs);
    const auto* subtitle = container.findChild<QLabel*>(u"Subtitle"_qs);
    ASSERT_TRUE(subtitle);
    // A QLabel guesses the format by default and would render the tags as markup, so the plain
    // format has to be set explicitly.
    EXPECT_EQ(subtitle->textFormat(), Qt::PlainText);
    // A label without a buddy has no mnemonic, so here the ampersand is not doubled as it is on
    // the buttons.
    EXPECT_EQ(subtitle->text(), u"R&D <b>x</b>"_qs);
}

TEST_F(SourceInboxModelTest, GroupingTable)
{
    // The number in "Show more" is the group's size less the three previewed rows: 5 - 3 = 2 for
    // Work, 4 - 3 = 1 for Shop, and 10 - 3 = 7 when the lists form one group. A search lifts the
    // preview limit, and the header then counts matches: Work holds two items but shows (1),
    // because "Other" does not match "buy".
    const struct {
        const char* name;
        QList<SourceItem> items;
        bool grouping;
        QString search;
        QStringList shape;
    } cases[] = {
        {"three lists grouped",
         ThreeLists(),
         true,
         {},
         {u"H:Work (5)"_qs, u"I:Work 1"_qs, u"I:Work 2"_qs, u"I:Work 3"_qs, u"M:Show more (2)"_qs, u"H:Home (1)"_qs,
          u"I:Home 1"_qs, u"H:Shop (4)"_qs, u"I:Shop 1"_qs, u"I:Shop 2"_qs, u"I:Shop 3"_qs, u"M:Show more (1)"_qs}},
        {"one list: no header, still a preview",
         ThreeLists().mid(0, 5),
         true,
         {},
         {u"I:Work 1"_qs, u"I:Work 2"_qs, u"I:Work 3"_qs, u"M:Show more (2)"_qs}},
        {"grouping off: one unnamed group",
         ThreeLists(),
         false,
         {},
         {u"I:Work 1"_qs, u"I:Work 2"_qs, u"I:Work 3"_qs, u"M:Show more (7)"_qs}},
        {"searching shows every match, grouped in first-appearance order",
         {Item(u"shop"_qs, u"s1"_qs, u"Buy 1"_qs, u"Shop"_qs), Item(u"work"_qs, u"w1"_qs, u"Other"_qs, u"Work"_qs),
          Item(u"work"_qs, u"w2"_qs, u"Buy 2"_qs, u"Work"_qs), Item(u"shop"_qs, u"s2"_qs, u"Buy 3"_qs, u"Shop"_qs),
          Item(u"shop"_qs, u"s3"_qs, u"Buy 4"_qs, u"Shop"_qs), Item(u"shop"_qs, u"s4"_qs, u"Buy 5"_qs, u"Shop"_qs)},
         true,
         u"buy"_qs,
         {u"H:Shop (4)"_qs, u"I:Buy 1"_qs, u"I:Buy 3"_qs, u"I:Buy 4"_qs, u"I:Buy 5"_qs, u"H:Work (1)"_qs,
          u"I:Buy 2"_qs}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases use the same source and account, so shared settings would carry the grouping
        // choice of one case into the next.
        AppSettings fresh;
        SourceInboxPresentation presentation(fresh, [] {});
        presentation.SetSource(u"todo"_qs, u"acct"_qs);
        presentation.SetGrouping(c.grouping);
        presentation.SetSearch(c.search, {});
        presentation.Sync(c.items);
        EXPECT_EQ(Shape(presentation.Rows()), c.shape);
    }
}

TEST_F(SourceInboxModelTest, ShowMoreExpandsItsGroupAndHeadersCollapseAndAreRemembered)
{
    SourceInboxPresentation presentation(settings, save);
    presentation.SetSource(u"todo"_qs, u"acct"_qs);
    presentation.Sync(ThreeLists());
    // Index 4 follows the Work header at 0 and its three previewed items at 1 to 3.
    auto* more = qobject_cast<SourceIncomingMore*>(presentation.Rows().At(4));
    ASSERT_NE(more, nullptr);
    // The returned index is where the first hidden item appears after the rebuild: "Work 4" takes
    // the place of the "Show more" row.
    EXPECT_EQ(presentation.Activate(more), 4);
    presentation.Sync(ThreeLists());
    EXPECT_EQ(Shape(presentation.Rows()).mid(0, 7),
              (QStringList{u"H:Work (5)"_qs, u"I:Work 1"_qs, u"I:Work 2"_qs, u"I:Work 3"_qs, u"I:Work 4"_qs,
                           u"I:Work 5"_qs, u"H:Home (1)"_qs}));

    // Expanded, Work fills 0 to 5 with its header and five items, so the Home header is at 6.
    auto* home = qobject_cast<SourceIncomingGroup*>(presentation.Rows().At(6));
    ASSERT_NE(home, nullptr);
    EXPECT_TRUE(home->Expanded());
    // Activating a header reveals no particular row to go to, hence -1.
    EXPECT_EQ(presentation.Activate(home), -1);
    presentation.Sync(ThreeLists());
    EXPECT_EQ(presentation.Rows().At(6), home); // the header object survives the rebuild
    EXPECT_FALSE(home->Expanded());
    // Collapsed, Home takes up a single row, so the Shop header comes right after it at 7.
    EXPECT_EQ(qobject_cast<SourceIncomingGroup*>(presentation.Rows().At(7))->Id(), u"shop"_qs);
    // Collapsed groups are remembered by area id, not by title, under the key made of source and
    // account.
    EXPECT_EQ(settings.SourceInboxCollapsedGroups->value(u"todo/acct"_qs), QStringList{u"home"_qs});
    EXPECT_GE(saves, 1);
    // An explicit expand value sets rather than toggles.
    presentation.Activate(home, false);
    EXPECT_EQ(settings.SourceInboxCollapsedGroups->value(u"todo/acct"_qs), QStringList{u"home"_qs});
    presentation.Activate(home, true);
    EXPECT_TRUE(settings.SourceInboxCollapsedGroups->value(u"todo/acct"_qs).isEmpty());

    // A new presentation over the same settings (a restart) keeps the group collapsed.
    presentation.Sync(ThreeLists());
    // Home was expanded again above, so this plain toggle collapses it and records that in the
    // shared settings before the second presentation is built.
    presentation.Activate(home);
    SourceInboxPresentation again(settings, save);
    again.SetSource(u"todo"_qs, u"acct"_qs);
    again.Sync(ThreeLists());
    // A collapsed group keeps its header and its full count; only its item rows go away.
    EXPECT_TRUE(Shape(again.Rows()).contains(u"H:Home (1)"_qs));
    EXPECT_FALSE(Shape(again.Rows()).contains(u"I:Home 1"_qs));
    // While searching nothing folds.
    again.SetSearch(u"home"_qs, {});
    EXPECT_EQ(again.Activate(again.Rows().At(0)), -1);
}

TEST_F(SourceInboxModelTest, GroupTitlesCountTheSelectionAndRowsSurviveUnlessTheirItemChanged)
{
    SourceInboxPresentation presentation(settings, save);
    presentation.SetSource(u"todo"_qs, u"acct"_qs);
    QList<SourceItem> items = ThreeLists();
    presentation.Sync(items);
    auto* work = qobject_cast<SourceIncomingGroup*>(presentation.Rows().At(0));
    QObject* first = presentation.Rows().At(1);
    QObject* second = presentation.Rows().At(2);
    presentation.Selection().Select(items[0], presentation.Shown(), false, false);
    // The true flag keeps the first item selected alongside this one, whereas the call above
    // starts a selection of its own.
    presentation.Selection().Select(items[1], presentation.Shown(), false, true);
    // SyncSelection carries the selection over to the row objects already in the list and returns
    // its size, so the header and row pointers taken earlier show the new state.
    EXPECT_EQ(presentation.SyncSelection(), 2);
    EXPECT_EQ(work->Title(), u"Work (5), 2 selected"_qs);
    EXPECT_TRUE(qobject_cast<SourceIncomingRow*>(first)->IsSelected());
    // Close drops the selection, and the Sync that follows takes the "2 selected" part off the
    // same header object.
    presentation.Close();
    presentation.Sync(items);
    EXPECT_EQ(work->Title(), u"Work (5)"_qs);

    // A changed item gets a new row object while its unchanged neighbour keeps the old one. From
    // here on second serves only as an address to compare and is not dereferenced.
    items[1].Title = u"Renamed upstream"_qs;
    presentation.Sync(items);
    EXPECT_EQ(presentation.Rows().At(1), first);
    EXPECT_NE(presentation.Rows().At(2), second);
    EXPECT_EQ(qobject_cast<SourceIncomingRow*>(presentation.Rows().At(2))->Title(), u"Renamed upstream"_qs);
    EXPECT_EQ(presentation.IndexOf(items[1]), 2);
    EXPECT_EQ(presentation.IndexOf(Item(u"x"_qs, u"y"_qs)), -1);
}

TEST_F(SourceInboxModelTest, ReconcileKeepsObjectsAndReachesTheNewOrder)
{
    Views::Items rows;
    // These objects live on the stack, so the list may hold pointers to them but must not delete
    // them.
    QObject a, b, c, d;
    for (QObject* o : {&a, &b, &c})
        rows.Append(o);
    int inserts = 0, removes = 0, moves = 0;
    QObject::connect(&rows, &Views::Items::inserted, [&] { ++inserts; });
    QObject::connect(&rows, &Views::Items::removed, [&] { ++removes; });
    QObject::connect(&rows, &Views::Items::moved, [&] { ++moves; });
    // The smallest path is one step of each kind: drop b to get a, c; move c to the front; insert
    // d between them, giving c, d, a. Clearing and refilling would reach the same order but fail
    // the counts below.
    SourceIncomingRows::Reconcile(rows, {&c, &d, &a});
    EXPECT_EQ(rows.Rows(), (QList<QObject*>{&c, &d, &a}));
    EXPECT_EQ(removes, 1);
    EXPECT_EQ(inserts, 1);
    EXPECT_EQ(moves, 1);
}

TEST(SourceInboxStateTable, ForTheCheckStates)
{
    Quillmere::Testing::LanguageScope language;
    const Instant now = Instant::FromDateAndTime(Quillmere::Foundation::Date::FromYmd(2026, 5, 1), 12, 0, 0);
    // The last check happens at the same fixed instant as now, so the texts do not depend on the
    // real clock.
    const OffsetInstant checked{now, 0};
    const auto state = [](bool checking, std::optional<OffsetInstant> last) {
        SourceCheckState s;
        s.IsChecking = checking;
        s.LastChecked = last;
        return s;
    };
    // Without an error, a source that was never checked counts as loading, whether or not a check
    // is running. Both error codes without items show the unavailable view, but "unauthorized"
    // also blocks a new check while "unreachable" allows it. With items present an error keeps the
    // rows and leaves the unavailable view hidden. The empty view needs an idle source that has
    // been checked at least once.
    const struct {
        const char* name;
        SourceCheckState check;
        int count;
        std::optional<QString> error;
        QString status; // the resource key
        bool showRows, canCheck, showEmpty, showLoading, showUnavailable;
    } cases[] = {
        {"connecting", state(false, {}), 0, {}, u"SourceInbox_Connecting"_qs, false, false, false, true, false},
        {"loading", state(true, {}), 0, {}, u"SourceInbox_Loading"_qs, false, false, false, true, false},
        {"updating", state(true, checked), 3, {}, u"SourceInbox_Updating"_qs, true, false, false, false, false},
        {"sign in", state(false, {}), 0, u"unauthorized"_qs, u"SourceInbox_SignIn"_qs, false, false, false, false,
         true},
        {"other error", state(false, {}), 0, u"unreachable"_qs, u"SourceInbox_Unavailable"_qs, false, true, false,
         false, true},
        {"error with items", state(false, checked), 2, u"other"_qs, u"SourceInbox_Unavailable"_qs, true, true, false,
         false, false},
        {"idle and empty", state(false, checked), 0, {}, {}, true, true, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SourceInboxState s = SourceInboxState::For(true, c.check, c.count, c.error, now, QTimeZone::utc());
        EXPECT_TRUE(s.Visible);
        // An empty key in the table means that no status text is expected.
        EXPECT_EQ(s.Status, c.status.isEmpty() ? QString() : Strings::Get(c.status));
        EXPECT_FALSE(s.Status.startsWith(u'[')); // every status key has a text
        EXPECT_EQ(s.ShowRows, c.showRows);
        EXPECT_EQ(s.CanCheck, c.canCheck);
        EXPECT_EQ(s.ShowEmpty, c.showEmpty);
        EXPECT_EQ(s.ShowLoading, c.showLoading);
        EXPECT_EQ(s.ShowUnavailable, c.showUnavailable);
        // The time of the last check shows whenever there has been one, even beside an error or a
        // running check.
        EXPECT_EQ(s.CheckedText.isEmpty(), !c.check.LastChecked.has_value());
    }
    // When the first argument is false the result is the default state, although five items and a
    // running check are passed in.
    EXPECT_EQ(SourceInboxState::For(false, state(true, checked), 5, {}, now), SourceInboxState{});
    EXPECT_TRUE(SourceInboxState::For(true, state(false, checked), 0, {}, now, QTimeZone::utc())
                    .CheckedText.startsWith(u"Checked "_qs));
}

class SourceInboxDataHostTest : public SourceInboxModelTest {
protected:
    // Replaces the whole set for this source, so an item left out of a later call is gone from the
    // store.
    void Cache(const QList<SourceItem>& items)
    {
        SourceCache::ReplaceSourceItems(store.store.get(), u"todo"_qs, u"acct"_qs, items);
    }
    // Builds a new host for each read, so nothing can be remembered in the host itself. The viewed
    // flag stands for the user having looked at the items.
    SourceInboxData Read(bool viewed)
    {
        SourceInboxDataHost host(settings, save, store.time);
        return host.Read(store.store.get(), u"todo"_qs, u"acct"_qs, viewed);
    }
    Quillmere::Testing::QueryStore store;
};

TEST_F(SourceInboxDataHostTest, NewItemsShowUntilViewedAndStaleIdentitiesArePruned)
{
    Cache({Item(u"a"_qs, u"1"_qs), Item(u"a"_qs, u"2"_qs)});
    EXPECT_TRUE(Read(false).HasNewItems);
    // A viewed read marks the items as seen before it reports, so its own result already says
    // there is nothing new.
    const SourceInboxData viewed = Read(true);
    EXPECT_FALSE(viewed.HasNewItems);
    EXPECT_EQ(viewed.Page.TotalCount, 2);
    // value() returns a copy that the const reference keeps alive. It is a snapshot, which is why
    // the later check looks the entry up again.
    const SourceInboxReadState& state = settings.SourceInboxRead->value(u"todo/acct"_qs);
    // The map goes from item identity to whether the item has been seen.
    EXPECT_EQ(state.Originals, (QMap<QString, bool>{{u"a/1"_qs, true}, {u"a/2"_qs, true}}));
    // The host takes its time from the store's test clock, so the viewing time can be compared
    // exactly.
    EXPECT_EQ(state.LastViewed, (OffsetInstant{store.time->UtcNow(), 0}));

    // A read that changes nothing leaves the file alone, viewed or not.
    const int before = saves;
    Read(true);
    Read(false);
    EXPECT_EQ(saves, before);

    // Item 1 disappears and item 3 arrives: a/1 is pruned, a/2 stays seen and a/3 enters as
    // unseen. Both changes go out in a single save.
    Cache({Item(u"a"_qs, u"2"_qs), Item(u"a"_qs, u"3"_qs)});
    EXPECT_TRUE(Read(false).HasNewItems);
    EXPECT_EQ(settings.SourceInboxRead->value(u"todo/acct"_qs).Originals,
              (QMap<QString, bool>{{u"a/2"_qs, true}, {u"a/3"_qs, false}}));
    EXPECT_EQ(saves, before + 1);
    // The read state's member names stay as they were written.
    EXPECT_TRUE(SettingsFile::ToJson(settings).contains("\"Originals\""));
    EXPECT_TRUE(SettingsFile::ToJson(settings).contains("\"LastViewed\""));
}

TEST_F(SourceInboxDataHostTest, AnIdWithALoneSurrogateIsSeenOnceAndStaysSeen)
{
    // The identity has to come out the same on each read even though the id is not valid UTF-16;
    // otherwise the item would look new again and cause another save.
    Cache({Item(u"a"_qs, QString(QChar(0xDC01)) + u"x"_qs)});
    EXPECT_TRUE(Read(false).HasNewItems);
    EXPECT_FALSE(Read(true).HasNewItems);
    const int before = saves;
    EXPECT_FALSE(Read(false).HasNewItems);
    EXPECT_EQ(saves, before);
}

TEST_F(SourceInboxDataHostTest, AFullPageHoldsTwoHundredOfTwoHundredFifty)
{
    QList<SourceItem> items;
    for (int i = 0; i < 250; ++i)
        items.append(Item(u"a"_qs, QString::number(i)));
    Cache(items);
    const SourceInboxData data = Read(false);
    // TotalCount covers the whole cache while the page stops at 200, which leaves 50 to be
    // reported as not shown.
    EXPECT_EQ(data.Page.TotalCount, 250);
    EXPECT_EQ(data.Page.Items->size(), 200);
}

TEST_F(SourceInboxDataHostTest, AFailingSaveReachesTheCallerAndTheStateStaysInMemory)
{
    Cache({Item(u"a"_qs, u"1"_qs)});
    failSaves = true;
    EXPECT_THROW(Read(true), std::runtime_error);
    // The seen mark is set before the save is tried, so it holds for the session even though the
    // exception reaches the caller.
    EXPECT_TRUE(settings.SourceInboxRead->value(u"todo/acct"_qs).Originals.value(u"a/1"_qs));
    SourceInboxPresentation presentation(settings, save);
    presentation.SetSource(u"todo"_qs, u"acct"_qs);
    // SetGrouping follows the same order: the choice changes first, then the failing save throws.
    EXPECT_THROW(presentation.SetGrouping(false), std::runtime_error);
    EXPECT_FALSE(presentation.Grouping());
}

} // namespace
