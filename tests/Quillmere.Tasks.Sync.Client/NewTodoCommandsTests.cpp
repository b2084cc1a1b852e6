/*
 * GoogleTest cases for turning a place and the content typed for it into field writes. A place
 * from a factory seeds the content, the tests edit that content, and creation returns either
 * nothing or a batch with one change for the to-do plus one per checklist item that has text.
 * Values are compared as literal JSON text and in list order, so key order, nulls and field order
 * are all part of what is pinned. The last tests cover taking a to-do out of its parent and
 * flattening changes into typed writes, forward and inverse.
 */
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sync.Client/Commands/LocalFieldChanges.h"
#include "Quillmere.Tasks.Sync.Client/Commands/NewTodoCommands.h"
#include "Quillmere.Tasks.Sync.Client/Commands/PlacementCommands.h"
#include "Quillmere.Tasks.Sync.Client/FieldJson.h"
#include "Quillmere.Tasks.Sync.Core/Rank.h"

#include "tests/Quillmere.Tasks.Sync.Client/CommandsTestSupport.h"
#include "tests/common/TestSupport.h"

using namespace Quillmere::Tasks::Sync::Client;
using namespace Quillmere::Tasks::Sync::Client::Commands;
using Quillmere::Foundation::ArgumentNullException;
using Quillmere::Foundation::Date;
using Quillmere::Testing::NullParamOf;

namespace {

// Fixed so that deadline comparisons don't depend on the clock. The "2024-05-01" literals below
// stand for this same day and must change with it.
const Date Today = Date::FromYmd(2024, 5, 1);

// Ids "c1", "c2", ... counting the calls.
struct Ids {
    int calls = 0;
    NewTodoCommands::IdSource Source()
    {
        // The lambda keeps a pointer to this Ids, so the object has to outlive the source. In
        // return, a test can read calls afterwards to see how many ids were drawn.
        return [this] { return u"c"_qs + QString::number(++calls); };
    }
};

// Fills in the arguments most tests don't vary: to-do id "t1", Today and u'7'. The checklist test
// passes the same u'7' to Rank::Between to work out the expected ranks. An empty result means that
// nothing was worth creating.
std::optional<NewTodoBatch> Create(const NewTodoPlace& place, const NewTodoContent& content, Ids& ids,
                                   const std::optional<QString>& rank = u"V"_qs)
{
    return NewTodoCommands::Create(u"t1"_qs, rank, &place, &content, Today, ids.Source(), u'7');
}

// Keeps the order and any duplicates, so one comparison checks which fields are written and also
// that no others are.
QStringList FieldNames(const QList<FieldPair>& pairs)
{
    QStringList names;
    for (const auto& pair : pairs)
        names.append(pair.first);
    return names;
}

} // namespace

// The expected places start from a default one and set members by hand, so a factory that touches
// an extra member fails the equality check.
TEST(NewTodoPlaceTest, FactoriesSetOnlyTheirMembers)
{
    NewTodoPlace inbox;
    inbox.Inbox = true;
    NewTodoPlace today;
    today.WhenDate = u"2024-05-01"_qs;
    today.Evening = true;
    NewTodoPlace day;
    // Year 1 shows that the year is padded to four digits in the date text.
    day.WhenDate = u"0001-01-02"_qs;
    NewTodoPlace someday;
    someday.WhenDate = u"someday"_qs;
    NewTodoPlace sorted;
    // An explicit false differs from leaving Inbox unset: a sorted place later yields an "inbox"
    // field of false, while an area place yields no such field.
    sorted.Inbox = false;
    NewTodoPlace person;
    person.ContactId = u"p1"_qs;
    person.Inbox = false;
    NewTodoPlace area;
    area.AreaId = u"a1"_qs;

    const struct {
        const char* name;
        NewTodoPlace made;
        NewTodoPlace expected;
    } cases[] = {
        {"InInbox", NewTodoPlace::InInbox(), inbox},
        {"Today", NewTodoPlace::Today(Today, true), today},
        {"Day", NewTodoPlace::Day(Date::FromYmd(1, 1, 2)), day},
        {"Someday", NewTodoPlace::Someday(), someday},
        {"Sorted", NewTodoPlace::Sorted(), sorted},
        {"WithPerson", NewTodoPlace::WithPerson(u"p1"_qs), person},
        {"InArea", NewTodoPlace::InArea(u"a1"_qs), area},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.made, c.expected) << c.name << ": " << c.made.ToString().toStdString();
}

TEST(NewTodoContentTest, ForTakesWhenEveningAndPersonFromThePlace)
{
    NewTodoPlace place = NewTodoPlace::Today(Today, true);
    place.ContactId = u"p1"_qs;
    place.AreaId = u"a1"_qs;
    const NewTodoContent content = NewTodoContent::For(&place);
    EXPECT_EQ(content.Title, u""_qs);
    // QString compares null and empty as equal, so the equality check above can't tell them apart.
    // The isNull checks do.
    EXPECT_FALSE(content.Title.isNull());
    EXPECT_FALSE(content.Notes.isNull());
    EXPECT_EQ(content.WhenDate, u"2024-05-01"_qs);
    EXPECT_TRUE(content.WhenEvening);
    EXPECT_EQ(content.ContactId, u"p1"_qs);
    EXPECT_FALSE(content.Reminder);
    EXPECT_FALSE(content.Deadline);
    EXPECT_TRUE(content.TagIds.isEmpty());
    EXPECT_TRUE(content.Checklist.isEmpty());

    const NewTodoContent titled = NewTodoContent::Titled(u"Call"_qs, &place);
    // Titled must equal For in everything but the title, so only that member is changed in the
    // copy.
    NewTodoContent expected = content;
    expected.Title = u"Call"_qs;
    EXPECT_EQ(titled, expected);

    EXPECT_EQ(NullParamOf([] { NewTodoContent::For(nullptr); }), u"place"_qs);
    EXPECT_EQ(NullParamOf([] { NewTodoContent::Titled(u"x"_qs, nullptr); }), u"place"_qs);
}

// Emptiness is judged against the place: a date that came from it doesn't count as typed, but
// changing or removing that date does.
TEST(NewTodoCommandsTest, IsEmptyOnlyForWhatThePlaceGives)
{
    const NewTodoPlace place = NewTodoPlace::Today(Today, false);
    const NewTodoContent base = NewTodoContent::For(&place);
    const struct {
        const char* name;
        std::function<void(NewTodoContent&)> edit;
        bool empty;
    } cases[] = {
        {"untouched", [](NewTodoContent&) {}, true},
        {"blank title and notes",
         [](NewTodoContent& c) {
             c.Title = u"  "_qs;
             c.Notes = u" \n "_qs;
         },
         true},
        {"blank checklist items",
         [](NewTodoContent& c) {
             // The first item is ticked, yet the list still counts as empty: a tick without text
             // is not content.
             c.Checklist = {{u" "_qs, true}, {u""_qs, false}};
         },
         true},
        {"title", [](NewTodoContent& c) { c.Title = u"x"_qs; }, false},
        {"notes", [](NewTodoContent& c) { c.Notes = u"x"_qs; }, false},
        {"a tag", [](NewTodoContent& c) { c.TagIds = {u"g"_qs}; }, false},
        {"a checklist item",
         [](NewTodoContent& c) {
             // One item with text is enough, even after a blank one.
             c.Checklist = {{u" "_qs, false}, {u"a"_qs, false}};
         },
         false},
        {"deadline", [](NewTodoContent& c) { c.Deadline = u"2024-05-09"_qs; }, false},
        {"reminder", [](NewTodoContent& c) { c.Reminder = u"09:00"_qs; }, false},
        {"other date", [](NewTodoContent& c) { c.WhenDate = u"2024-05-02"_qs; }, false},
        {"no date", [](NewTodoContent& c) { c.WhenDate.reset(); }, false},
        {"evening", [](NewTodoContent& c) { c.WhenEvening = true; }, false},
        {"person", [](NewTodoContent& c) { c.ContactId = u"p"_qs; }, false},
    };
    for (const auto& c : cases) {
        // Each case edits a fresh copy, so edits don't pile up from one row to the next.
        NewTodoContent content = base;
        c.edit(content);
        EXPECT_EQ(NewTodoCommands::IsEmpty(&content, &place), c.empty) << c.name;
    }
    EXPECT_EQ(NullParamOf([&] { NewTodoCommands::IsEmpty(nullptr, &place); }), u"content"_qs);
    EXPECT_EQ(NullParamOf([&] { NewTodoCommands::IsEmpty(&base, nullptr); }), u"place"_qs);
}

TEST(NewTodoCommandsTest, NothingTypedCreatesNothingButOneTagDoes)
{
    for (const NewTodoPlace& place :
         {NewTodoPlace::InInbox(), NewTodoPlace::Today(Today, true), NewTodoPlace::Someday(),
          NewTodoPlace::WithPerson(u"p"_qs), NewTodoPlace::InArea(u"a"_qs)}) {
        Ids ids;
        NewTodoContent content = NewTodoContent::For(&place);
        EXPECT_FALSE(Create(place, content, ids)) << place.ToString().toStdString();
        content.TagIds = {u"g1"_qs};
        EXPECT_TRUE(Create(place, content, ids)) << place.ToString().toStdString();
        // The to-do's own id is passed in, and ids are drawn for checklist items. With no items
        // the count stays 0, even for the to-do that was created.
        EXPECT_EQ(ids.calls, 0);
    }
}

TEST(NewTodoCommandsTest, CreatesEveryFieldInOrder)
{
    NewTodoPlace place{u"p1"_qs, u"h1"_qs, std::nullopt, std::nullopt, false, true, std::nullopt};
    NewTodoContent content = NewTodoContent::For(&place);
    // Outer spaces and the tab are trimmed from the title.
    content.Title = u"  Pay rent \t"_qs;
    // Both "\r\n" and a lone "\r" become "\n", which shows up as the escape \\n in the expected
    // JSON.
    content.Notes = u"line one\r\nline two\rthree"_qs;
    content.WhenDate = u"2024-05-03"_qs;
    content.WhenEvening = true;
    content.Reminder = u"18:30"_qs;
    content.Deadline = u"2024-05-10"_qs;
    // The repeated "g2" is dropped and the first occurrence keeps its position, giving g2, g1 and
    // not a sorted list.
    content.TagIds = {u"g2"_qs, u"g1"_qs, u"g2"_qs};
    content.ContactId = u"c9"_qs;
    Ids ids;
    const auto batch = Create(place, content, ids, u"A5"_qs);
    ASSERT_TRUE(batch);
    // Title and placement come first, then the fields in the order that Fields gives them. The
    // second list is the inverse: a creation is undone by setting "deleted", not by clearing each
    // field.
    const FieldChange expected{
        u"t1"_qs,
        {{u"title"_qs, u"\"Pay rent\""_qs},
         {u"placement"_qs, u"{\"project_id\":\"p1\",\"heading_id\":\"h1\",\"area_id\":null,\"rank\":\"A5\"}"_qs},
         {u"notes"_qs, u"\"line one\\nline two\\nthree\""_qs},
         {u"when_date"_qs, u"\"2024-05-03\""_qs},
         {u"when_evening"_qs, u"true"_qs},
         {u"reminder"_qs, u"\"18:30\""_qs},
         {u"deadline"_qs, u"\"2024-05-10\""_qs},
         {u"tags"_qs, u"[\"g2\",\"g1\"]"_qs},
         {u"contact_id"_qs, u"\"c9\""_qs},
         {u"inbox"_qs, u"false"_qs}},
        {{u"deleted"_qs, u"true"_qs}}};
    EXPECT_EQ(batch->Todo, expected);
    EXPECT_TRUE(batch->ChecklistItems.isEmpty());
}

TEST(NewTodoCommandsTest, SomedayDropsEveningAndReminder)
{
    const NewTodoPlace place = NewTodoPlace::Sorted();
    NewTodoContent content = NewTodoContent::Titled(u"Read"_qs, &place);
    content.WhenDate = u"someday"_qs;
    content.WhenEvening = true;
    content.Reminder = u"08:00"_qs;
    // Fields leaves out title and placement, which Create adds in front, so the title "Read"
    // doesn't appear in the result.
    const QList<FieldPair> fields = NewTodoCommands::Fields(&place, &content, Today);
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ(fields, (QList<FieldPair>{{u"when_date"_qs, u"\"someday\""_qs}, {u"inbox"_qs, u"false"_qs}}));
}

// Blank notes don't count as content for IsEmpty, but once a to-do is created for another reason
// they are written as typed, without trimming.
TEST(NewTodoCommandsTest, NotesOfOnlySpacesAreWrittenEmptyNotesAreNot)
{
    const NewTodoPlace place = NewTodoPlace::Sorted();
    NewTodoContent content = NewTodoContent::Titled(u"x"_qs, &place);
    content.Notes = u"   "_qs;
    EXPECT_EQ(NewTodoCommands::Fields(&place, &content, Today).first(), FieldPair(u"notes"_qs, u"\"   \""_qs));
    content.Notes = u""_qs;
    EXPECT_EQ(FieldNames(NewTodoCommands::Fields(&place, &content, Today)), QStringList{u"inbox"_qs});
}

// A to-do stays in the inbox while it has no date, project or area and its deadline is not yet
// due. With Today at 2024-05-01, deadlines of 04-30 and 05-01 give false and 05-02 gives true. A
// deadline that can't be read as a date counts as not due.
TEST(NewTodoCommandsTest, InboxFlagFollowsPlaceDateDeadlineAndOwner)
{
    const struct {
        const char* name;
        NewTodoPlace place;
        std::optional<QString> deadline;
        std::optional<QString> whenDate;
        std::optional<QString> inbox; // none: no "inbox" field at all
    } cases[] = {
        {"inbox", NewTodoPlace::InInbox(), {}, {}, u"true"_qs},
        {"inbox, deadline today", NewTodoPlace::InInbox(), u"2024-05-01"_qs, {}, u"false"_qs},
        {"inbox, deadline yesterday", NewTodoPlace::InInbox(), u"2024-04-30"_qs, {}, u"false"_qs},
        {"inbox, deadline tomorrow", NewTodoPlace::InInbox(), u"2024-05-02"_qs, {}, u"true"_qs},
        {"inbox, unreadable deadline", NewTodoPlace::InInbox(), u"soon"_qs, {}, u"true"_qs},
        {"inbox with a date", NewTodoPlace::InInbox(), {}, u"2024-06-01"_qs, u"false"_qs},
        {"inbox in a project", NewTodoPlace{u"p"_qs, {}, {}, {}, false, true, {}}, {}, {}, u"false"_qs},
        {"inbox in an area", NewTodoPlace{{}, {}, u"a"_qs, {}, false, true, {}}, {}, {}, u"false"_qs},
        {"sorted", NewTodoPlace::Sorted(), {}, {}, u"false"_qs},
        {"person", NewTodoPlace::WithPerson(u"p"_qs), {}, {}, u"false"_qs},
        {"today", NewTodoPlace::Today(Today, false), {}, {}, {}},
        {"area", NewTodoPlace::InArea(u"a"_qs), {}, {}, {}},
    };
    for (const auto& c : cases) {
        NewTodoContent content = NewTodoContent::Titled(u"x"_qs, &c.place);
        content.Deadline = c.deadline;
        // Only overrides the date when the row names one. Assigning an empty value would erase the
        // date that the "today" place has already put into the content.
        if (c.whenDate)
            content.WhenDate = c.whenDate;
        // Stays unset when no "inbox" pair is found, which keeps a missing field distinct from one
        // written as false.
        std::optional<QString> inbox;
        for (const auto& pair : NewTodoCommands::Fields(&c.place, &content, Today))
            if (pair.first == u"inbox"_qs)
                inbox = pair.second;
        EXPECT_EQ(inbox, c.inbox) << c.name;
    }
}

TEST(NewTodoCommandsTest, ChecklistSkipsBlankItemsAndRanksInOrder)
{
    const NewTodoPlace place = NewTodoPlace::InInbox();
    NewTodoContent content = NewTodoContent::Titled(u"Pack"_qs, &place);
    content.Checklist = {{u" socks "_qs, false}, {u"   "_qs, true}, {u"shoes"_qs, true}};
    Ids ids;
    const auto batch = Create(place, content, ids);
    ASSERT_TRUE(batch);
    // The blank middle item is skipped before an id is drawn, so three items use two ids and
    // "shoes" becomes c2, not c3.
    EXPECT_EQ(ids.calls, 2);
    ASSERT_EQ(batch->ChecklistItems.size(), 2);
    // The expected ranks are computed, not spelled out: the first has no neighbours, and the
    // second has the first below it and nothing above.
    const QString first = Quillmere::Tasks::Sync::Core::Rank::Between(QString(), QString(), u'7');
    const QString second = Quillmere::Tasks::Sync::Core::Rank::Between(first, QString(), u'7');
    EXPECT_LT(first, second);
    EXPECT_TRUE(first.endsWith(u'7'));
    // An unticked item gets no "checked" field. Its placement names the to-do "t1", which is what
    // ties the item to its parent.
    EXPECT_EQ(batch->ChecklistItems[0],
              (FieldChange{u"c1"_qs,
                           {{u"title"_qs, u"\"socks\""_qs},
                            {u"placement"_qs, u"{\"todo_id\":\"t1\",\"rank\":\""_qs + first + u"\"}"_qs}},
                           {{u"deleted"_qs, u"true"_qs}}}));
    EXPECT_EQ(batch->ChecklistItems[1],
              (FieldChange{u"c2"_qs,
                           {{u"title"_qs, u"\"shoes\""_qs},
                            {u"placement"_qs, u"{\"todo_id\":\"t1\",\"rank\":\""_qs + second + u"\"}"_qs},
                            {u"checked"_qs, u"true"_qs}},
                           {{u"deleted"_qs, u"true"_qs}}}));
}

TEST(NewTodoCommandsTest, ChecklistTextAloneMakesATodoWithEmptyTitle)
{
    const NewTodoPlace place = NewTodoPlace::Sorted();
    NewTodoContent content = NewTodoContent::For(&place);
    content.Checklist = {{u"one"_qs, false}};
    Ids ids;
    // Passing no rank is allowed and comes out as null in the placement.
    const auto batch = Create(place, content, ids, std::nullopt);
    ASSERT_TRUE(batch);
    // The title is written even when it is empty, so it keeps its slot ahead of placement.
    EXPECT_EQ(batch->Todo.Fields[0], FieldPair(u"title"_qs, u"\"\""_qs));
    EXPECT_EQ(
        batch->Todo.Fields[1],
        FieldPair(u"placement"_qs, u"{\"project_id\":null,\"heading_id\":null,\"area_id\":null,\"rank\":null}"_qs));
    EXPECT_EQ(batch->ChecklistItems.size(), 1);
}

TEST(NewTodoCommandsTest, MissingArgumentsAreNamed)
{
    const NewTodoPlace place = NewTodoPlace::InInbox();
    const NewTodoContent content = NewTodoContent::Titled(u"x"_qs, &place);
    Ids ids;
    const auto source = ids.Source();
    EXPECT_EQ(NullParamOf([&] { NewTodoCommands::Create(u"t"_qs, {}, nullptr, &content, Today, source, u'1'); }),
              u"place"_qs);
    EXPECT_EQ(NullParamOf([&] { NewTodoCommands::Create(u"t"_qs, {}, &place, nullptr, Today, source, u'1'); }),
              u"content"_qs);
    // The content has no checklist, so no id would be needed, yet an empty source is still
    // rejected.
    EXPECT_EQ(NullParamOf([&] { NewTodoCommands::Create(u"t"_qs, {}, &place, &content, Today, {}, u'1'); }),
              u"itemIds"_qs);
    EXPECT_EQ(NullParamOf([&] { NewTodoCommands::Fields(nullptr, &content, Today); }), u"place"_qs);
    EXPECT_EQ(NullParamOf([&] { NewTodoCommands::Fields(&place, nullptr, Today); }), u"content"_qs);
}

TEST(PlacementCommandsTest, RemoveParentLeavesProjectOrArea)
{
    TodoRow underHeading;
    underHeading.Id = u"t1"_qs;
    underHeading.ProjectId = u"p1"_qs;
    underHeading.HeadingId = u"h1"_qs;
    underHeading.AreaId = u"x"_qs;
    underHeading.Rank = u"R"_qs;
    // Leaving a project clears both project and heading, and the area passed in replaces the row's
    // own "x". The rank stays "R". Placement is written as one whole value, so the inverse has to
    // carry all four old parts.
    const auto fromProject = PlacementCommands::RemoveParent(&underHeading, u"A"_qs);
    ASSERT_TRUE(fromProject);
    EXPECT_EQ(*fromProject,
              (FieldChange{
                  u"t1"_qs,
                  {{u"placement"_qs, u"{\"project_id\":null,\"heading_id\":null,\"area_id\":\"A\",\"rank\":\"R\"}"_qs}},
                  {{u"placement"_qs,
                    u"{\"project_id\":\"p1\",\"heading_id\":\"h1\",\"area_id\":\"x\",\"rank\":\"R\"}"_qs}}}));

    TodoRow inArea;
    inArea.Id = u"t2"_qs;
    inArea.AreaId = u"A"_qs;
    inArea.Rank = u"S"_qs;
    // A row directly in an area moves out to no parent at all, and the area argument has no
    // effect.
    const auto fromArea = PlacementCommands::RemoveParent(&inArea, u"ignored"_qs);
    ASSERT_TRUE(fromArea);
    EXPECT_EQ(fromArea->Fields,
              (QList<FieldPair>{
                  {u"placement"_qs, u"{\"project_id\":null,\"heading_id\":null,\"area_id\":null,\"rank\":\"S\"}"_qs}}));

    TodoRow loose;
    loose.Id = u"t3"_qs;
    // With no project or area there is nothing to leave, so no change is returned, even though an
    // area is offered.
    EXPECT_FALSE(PlacementCommands::RemoveParent(&loose, u"A"_qs));
    EXPECT_EQ(NullParamOf([] { PlacementCommands::RemoveParent(nullptr, std::nullopt); }), u"row"_qs);
}

TEST(LocalFieldChangesTest, TurnsPairsIntoWritesOfTheGivenType)
{
    const FieldChange a{
        u"a"_qs, {{u"title"_qs, u"\"A\""_qs}, {u"rank"_qs, u"\"1\""_qs}}, {{u"deleted"_qs, u"true"_qs}}};
    const FieldChange b{u"b"_qs, {{u"checked"_qs, u"true"_qs}}, {}};
    // One write per pair, in order, each repeating the type and the id. The inverse pairs are left
    // out here.
    EXPECT_EQ(LocalFieldChanges::Of(u"todo"_qs, a),
              (QList<LocalField>{{u"todo"_qs, u"a"_qs, u"title"_qs, u"\"A\""_qs},
                                 {u"todo"_qs, u"a"_qs, u"rank"_qs, u"\"1\""_qs}}));
    QList<LocalField> fields = LocalFieldChanges::Of(u"todo"_qs, QList<FieldChange>{a});
    // Append adds at the end and doesn't merge duplicates: two writes from a, then one for each of
    // the two copies of b, make four.
    LocalFieldChanges::Append(fields, u"checklist_item"_qs, QList<FieldChange>{b, b});
    EXPECT_EQ(fields.size(), 4);
    EXPECT_EQ(fields[2], (LocalField{u"checklist_item"_qs, u"b"_qs, u"checked"_qs, u"true"_qs}));
    EXPECT_EQ(fields[3], fields[2]);
    EXPECT_EQ(LocalFieldChanges::InverseOf(u"todo"_qs, a),
              (QList<LocalField>{{u"todo"_qs, u"a"_qs, u"deleted"_qs, u"true"_qs}}));
    // A change with no forward fields yields no writes, even though it has an inverse.
    EXPECT_TRUE(LocalFieldChanges::Of(u"todo"_qs, FieldChange{u"e"_qs, {}, {{u"deleted"_qs, u"true"_qs}}}).isEmpty());
}
