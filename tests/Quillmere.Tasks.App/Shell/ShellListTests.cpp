/*
 * Checks the two places that turn a kind and an id, such as "list" and "today", into something the
 * shell shows: the factory that builds a list for the pair, and the header text (glyph or
 * progress, title, area icon and notes) that goes with it. Each test opens a LanguageScope before
 * it makes its QueryStore, then asks with pairs of strings. The factory test writes nothing to its
 * store, while the main header test fills one with areas, projects, to-dos and a tag. Unknown keys
 * matter as much as known ones: the factory answers null for them, and the header falls back
 * differently for each kind.
 */
#include "Quillmere.Tasks.App/Shell/ShellHeaderText.h"
#include "Quillmere.Tasks.App/Shell/ShellListFactory.h"

#include "Quillmere.Tasks.App/Lists/Lists.h"
#include "Quillmere.Tasks.App/Lists/TemporaryViews.h"
#include "Quillmere.Tasks.App/Lists/AnytimeList.h"
#include "Quillmere.Tasks.App/Lists/DeadlinesList.h"
#include "Quillmere.Tasks.App/Lists/InboxList.h"
#include "Quillmere.Tasks.App/Lists/LaterLists.h"
#include "Quillmere.Tasks.App/Lists/LogbookList.h"
#include "Quillmere.Tasks.App/Lists/TemporaryLists.h"
#include "Quillmere.Tasks.App/Lists/PersonList.h"
#include "Quillmere.Tasks.App/Lists/SomedayList.h"
#include "Quillmere.Tasks.App/Lists/TodayList.h"
#include "Quillmere.Tasks.App/Lists/UpcomingList.h"

#include "tests/Quillmere.Tasks.App/Lists/ListTestSupport.h"
#include "tests/Quillmere.Tasks.Sync.Client/WorkingListTestSupport.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <optional>

using namespace Quillmere::Tasks::App;
using Quillmere::Testing::ArgumentErrorOf;
using Quillmere::Testing::LanguageScope;
using Quillmere::Testing::QueryStore;

TEST(ShellListFactory, BuildsTheListsThatHaveADefinitionAndNoneForTheRest)
{
    LanguageScope language;
    QueryStore q;
    const ShellListFactory factory(q.store, q.time);

    // The list is not kept, only its type is looked at. dynamic_cast of a null pointer gives null,
    // so a key that builds nothing fails here just as one that builds the wrong type does.
    EXPECT_NE(dynamic_cast<Views::UpcomingList*>(factory.For(u"list"_qs, u"upcoming"_qs).get()), nullptr);
    EXPECT_NE(dynamic_cast<Views::DeadlinesList*>(factory.For(u"view"_qs, u"deadlines"_qs).get()), nullptr);
    EXPECT_NE(dynamic_cast<Views::InboxList*>(factory.For(u"list"_qs, u"inbox"_qs).get()), nullptr);
    EXPECT_NE(dynamic_cast<Views::TodayList*>(factory.For(u"list"_qs, u"today"_qs).get()), nullptr);
    EXPECT_NE(dynamic_cast<Views::AnytimeList*>(factory.For(u"list"_qs, u"anytime"_qs).get()), nullptr);
    EXPECT_NE(dynamic_cast<Views::SomedayList*>(factory.For(u"list"_qs, u"someday"_qs).get()), nullptr);
    // No row for c1 is written to the store, nor for a1, p1 and t1 below: a non-empty id is enough
    // to get a list. The array further down holds the other side, where the same kinds with an
    // empty id answer none.
    EXPECT_NE(dynamic_cast<Views::PersonList*>(factory.For(u"person"_qs, u"c1"_qs).get()), nullptr);
    EXPECT_NE(dynamic_cast<Views::LogbookList*>(factory.For(u"list"_qs, u"logbook"_qs).get()), nullptr);
    EXPECT_NE(dynamic_cast<Views::AreaList*>(factory.For(u"area"_qs, u"a1"_qs).get()), nullptr);
    EXPECT_NE(dynamic_cast<Views::ProjectList*>(factory.For(u"project"_qs, u"p1"_qs).get()), nullptr);
    EXPECT_NE(dynamic_cast<Views::SearchList*>(factory.For(u"search"_qs, u"milk"_qs).get()), nullptr);
    EXPECT_NE(dynamic_cast<Views::TagList*>(factory.For(u"tag"_qs, u"t1"_qs).get()), nullptr);
    EXPECT_NE(dynamic_cast<Views::AllProjectsList*>(factory.For(u"view"_qs, u"all-projects"_qs).get()), nullptr);
    EXPECT_NE(dynamic_cast<Views::RepeatingList*>(factory.For(u"view"_qs, u"repeating"_qs).get()), nullptr);
    EXPECT_NE(dynamic_cast<Views::LoggedProjectsList*>(factory.For(u"view"_qs, u"logged-projects"_qs).get()),
              nullptr);

    // Keys that never name a list answer none, and so does the Trash of a factory without a writer.
    const QString none[][2] = {
        {u"person"_qs, u""_qs},        {u"area"_qs, u""_qs},
        {u"project"_qs, u""_qs},       {u"tag"_qs, u""_qs},
        {u"list"_qs, u"trash"_qs},
        {u"list"_qs, u"nope"_qs},      {u"list"_qs, u""_qs},
        {u"list"_qs, u"Upcoming"_qs},  {u"View"_qs, u"deadlines"_qs},
        {u"view"_qs, u"nope"_qs},      {u"settings"_qs, u""_qs},
        {QString(), QString()},
    };
    for (const auto& key : none) {
        // Puts the key into a failure message, for example "list:Upcoming". That row and
        // "View:deadlines" hold the rule that kind and id are matched by exact case.
        SCOPED_TRACE((key[0] + u':' + key[1]).toStdString());
        EXPECT_EQ(factory.For(key[0], key[1]), nullptr);
    }

    // Each call makes one argument null and keeps the other valid, so the reported name can only
    // belong to the null one.
    EXPECT_EQ(ArgumentErrorOf([&] { ShellListFactory(nullptr, q.time); }), u"store"_qs);
    EXPECT_EQ(ArgumentErrorOf([&] { ShellListFactory(q.store, nullptr); }), u"time"_qs);
}

TEST(ShellHeaderText, EachKindGetsItsGlyphTitleAndExtras)
{
    LanguageScope language;
    QueryStore q;
    q.Area(u"a1"_qs, u"Home"_qs);
    // Only a1 gets an icon, so the two area rows of the table tell a set AreaIcon from an absent
    // one.
    q.Put(u"area"_qs, u"a1"_qs, u"icon"_qs, QueryStore::Text(u"🏡"_qs));
    q.Area(u"a2"_qs, u"Work"_qs);
    q.Project(u"p1"_qs, u"Garden"_qs, u"a1"_qs);
    q.Put(u"project"_qs, u"p1"_qs, u"notes"_qs, QueryStore::Text(u"Seeds first"_qs));
    // Four to-dos go into p1 and one is finished below, which gives the expected progress of 1 / 4
    // = 0.25. That value and 0.0 are exact in binary, so the table can compare them without a
    // tolerance.
    for (const QString& id : {u"t1"_qs, u"t2"_qs, u"t3"_qs, u"t4"_qs}) {
        q.Todo(id, u"Task "_qs + id);
        q.Place(id, u"p1"_qs, std::nullopt, std::nullopt, u"M"_qs + id);
    }
    q.Finish(u"t1"_qs, q.Local(2024, 5, 1, 9, 0));
    // No notes and no to-dos: progress must come out as 0.0 rather than fail on a division by
    // zero, and the notes as empty text.
    q.Project(u"p2"_qs, u"Bare"_qs);
    q.Put(u"tag"_qs, u"g1"_qs, u"title"_qs, QueryStore::Text(u"desk"_qs));
    q.Put(u"tag"_qs, u"g1"_qs, u"rank"_qs, QueryStore::Text(u"M"_qs));

    // Glyph and title are read from the descriptors, so those rows hold in whatever language is
    // set. The "Search" row is a literal and depends on the LanguageScope above.
    const ListDescriptor& inbox = Lists::Inbox();
    const ListDescriptor& today = Lists::Today();
    const ListDescriptor& deadlines = TemporaryViews::Deadlines();
    struct Case {
        QString kind;
        QString id;
        ShellHeaderText expected;
    };
    // The fallbacks differ by kind: an unknown list id, "Today" in the wrong case included, takes
    // the Inbox header; a missing project, area or tag keeps its header with an empty title; an
    // unknown view has no header at all.
    const Case cases[] = {
        {u"list"_qs, u"today"_qs, {ShellHeaderContent{today.Glyph, std::nullopt, today.Title, std::nullopt}, {}}},
        {u"list"_qs, u"nope"_qs, {ShellHeaderContent{inbox.Glyph, std::nullopt, inbox.Title, std::nullopt}, {}}},
        {u"list"_qs, u"Today"_qs, {ShellHeaderContent{inbox.Glyph, std::nullopt, inbox.Title, std::nullopt}, {}}},
        {u"project"_qs,
         u"p1"_qs,
         {ShellHeaderContent{std::nullopt, 0.25, u"Garden"_qs, std::nullopt}, u"Seeds first"_qs}},
        {u"project"_qs, u"p2"_qs, {ShellHeaderContent{std::nullopt, 0.0, u"Bare"_qs, std::nullopt}, u""_qs}},
        {u"project"_qs, u"gone"_qs, {ShellHeaderContent{std::nullopt, 0.0, u""_qs, std::nullopt}, u""_qs}},
        {u"project"_qs, u""_qs, {ShellHeaderContent{std::nullopt, 0.0, u""_qs, std::nullopt}, u""_qs}},
        {u"area"_qs, u"a1"_qs, {ShellHeaderContent{u"\uE8B7"_qs, std::nullopt, u"Home"_qs, u"🏡"_qs}, {}}},
        {u"area"_qs, u"a2"_qs, {ShellHeaderContent{u"\uE8B7"_qs, std::nullopt, u"Work"_qs, std::nullopt}, {}}},
        {u"area"_qs, u"gone"_qs, {ShellHeaderContent{u"\uE8B7"_qs, std::nullopt, u""_qs, std::nullopt}, {}}},
        {u"view"_qs,
         u"deadlines"_qs,
         {ShellHeaderContent{deadlines.Glyph, std::nullopt, deadlines.Title, std::nullopt}, {}}},
        {u"view"_qs, u"nope"_qs, {}},
        {u"tag"_qs, u"g1"_qs, {ShellHeaderContent{u"\uE8EC"_qs, std::nullopt, u"desk"_qs, std::nullopt}, {}}},
        {u"tag"_qs, u"gone"_qs, {ShellHeaderContent{u"\uE8EC"_qs, std::nullopt, u""_qs, std::nullopt}, {}}},
        {u"search"_qs, u"milk"_qs, {ShellHeaderContent{u"\uE721"_qs, std::nullopt, u"Search"_qs, std::nullopt}, {}}},
        {u"person"_qs, u"c1"_qs, {}},
        {u"settings"_qs, u""_qs, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.kind + u':' + c.id).toStdString());
        const ShellHeaderText text = ShellHeaderText::For(q.store.get(), c.kind, c.id);
        EXPECT_EQ(text.Header.has_value(), c.expected.Header.has_value());
        // Both sides must hold a header before their fields are read. A mismatch has already been
        // reported by the line above, and the loop goes on to the next case.
        if (text.Header && c.expected.Header) {
            EXPECT_EQ(text.Header->Glyph, c.expected.Header->Glyph);
            EXPECT_EQ(text.Header->Progress, c.expected.Header->Progress);
            EXPECT_EQ(text.Header->Title, c.expected.Header->Title);
            EXPECT_EQ(text.Header->AreaIcon, c.expected.Header->AreaIcon);
        }
        // Compares optionals, so absent notes and notes that are present but empty count as
        // different.
        EXPECT_EQ(text.Notes, c.expected.Notes);
    }
    // A project's notes are the empty text, never absent, so the notes box shows.
    EXPECT_TRUE(ShellHeaderText::For(q.store.get(), u"project"_qs, u"p2"_qs).Notes.has_value());
    EXPECT_EQ(ArgumentErrorOf([&] { ShellHeaderText::For(nullptr, u"list"_qs, u"inbox"_qs); }), u"store"_qs);
}

TEST(ShellHeaderText, TitlesFollowTheLanguage)
{
    LanguageScope language(u"de-DE"_qs);
    QueryStore q;
    EXPECT_EQ(ShellHeaderText::For(q.store.get(), u"search"_qs, u"x"_qs).Header->Title, u"Suche"_qs);
    EXPECT_EQ(ShellHeaderText::For(q.store.get(), u"list"_qs, u"nope"_qs).Header->Title, Lists::Inbox().Title);
    // Without this the check above would also pass if both titles had stayed English.
    EXPECT_NE(Lists::Inbox().Title, u"Inbox"_qs);
}
