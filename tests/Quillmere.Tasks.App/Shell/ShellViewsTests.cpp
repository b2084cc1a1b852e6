/*
 * Drives ShellViews directly, without a shell page around it: a kind and an id go in, and a list
 * definition, a filled header or a set of new marks comes out. The fixture supplies the header and
 * its host widget, and each test makes its own ShellViews, after writing the rows and the baseline
 * it depends on. The tests of the new marks register their callback, call Attach, then write again
 * and run the event loop to see which ids are reported.
 */
#include "Quillmere.Tasks.App/Shell/ShellViews.h"

#include "Quillmere.Tasks.App/Lists/AppSettings.h"
#include "Quillmere.Tasks.App/Controls/AreaIcon.h"
#include "Quillmere.Tasks.App/Controls/ProjectProgressGlyph.h"
#include "Quillmere.Tasks.App/Lists/Lists.h"
#include "Quillmere.Tasks.App/Shell/ShellHeader.h"
#include "Quillmere.Tasks.App/Lists/TemporaryViews.h"
#include "Quillmere.Tasks.App/Lists/AnytimeList.h"
#include "Quillmere.Tasks.App/Lists/DeadlinesList.h"
#include "Quillmere.Tasks.App/Lists/InboxList.h"
#include "Quillmere.Tasks.App/Lists/LaterLists.h"
#include "Quillmere.Tasks.App/Lists/LogbookList.h"
#include "Quillmere.Tasks.App/Lists/PersonList.h"
#include "Quillmere.Tasks.App/Lists/SomedayList.h"
#include "Quillmere.Tasks.App/Lists/TemporaryLists.h"
#include "Quillmere.Tasks.App/Lists/TodayList.h"
#include "Quillmere.Tasks.App/Lists/TodayNewMarks.h"
#include "Quillmere.Tasks.App/Lists/TrashList.h"
#include "Quillmere.Tasks.App/Lists/UpcomingList.h"

#include "tests/Quillmere.Tasks.App/Shell/ShellTestSupport.h"

#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

using namespace Quillmere::Tasks::App;
using Quillmere::Testing::RunUntil;
using Quillmere::Testing::ShellFixture;

namespace {

class ShellViewsTest : public ShellFixture {
protected:
    // Declared before the header, which is its child: the host exists when the header is made and
    // deletes it at the end. It is never shown, so the tests ask isHidden, as isVisible would be
    // false for everything in it.
    QWidget host;
    ShellHeader* header = new ShellHeader(&host);
};

// A null definition gives false, so a key without a list fails its check instead of crashing the
// test. A class derived from T passes too.
template <typename T> bool Is(const std::unique_ptr<Views::ListDefinition>& definition)
{
    return dynamic_cast<T*>(definition.get()) != nullptr;
}

} // namespace

TEST_F(ShellViewsTest, BuildsTheListsThatExistAndNoneForTheOthers)
{
    ShellViews views(header, &host, time);
    EXPECT_TRUE(Is<Views::InboxList>(views.For(u"list"_qs, u"inbox"_qs)));
    EXPECT_TRUE(Is<Views::TodayList>(views.For(u"list"_qs, u"today"_qs)));
    EXPECT_TRUE(Is<Views::UpcomingList>(views.For(u"list"_qs, u"upcoming"_qs)));
    EXPECT_TRUE(Is<Views::AnytimeList>(views.For(u"list"_qs, u"anytime"_qs)));
    EXPECT_TRUE(Is<Views::SomedayList>(views.For(u"list"_qs, u"someday"_qs)));
    // The ids c1, a1, p1 and g1 are not written by this test: the definition is built from the key
    // alone, whether or not a row stands behind it.
    EXPECT_TRUE(Is<Views::PersonList>(views.For(u"person"_qs, u"c1"_qs)));
    EXPECT_TRUE(Is<Views::DeadlinesList>(views.For(u"view"_qs, u"deadlines"_qs)));
    EXPECT_TRUE(Is<Views::LogbookList>(views.For(u"list"_qs, u"logbook"_qs)));
    EXPECT_TRUE(Is<Views::TrashList>(views.For(u"list"_qs, u"trash"_qs)));
    EXPECT_TRUE(Is<Views::AreaList>(views.For(u"area"_qs, u"a1"_qs)));
    EXPECT_TRUE(Is<Views::ProjectList>(views.For(u"project"_qs, u"p1"_qs)));
    EXPECT_TRUE(Is<Views::SearchList>(views.For(u"search"_qs, u"milk"_qs)));
    EXPECT_TRUE(Is<Views::TagList>(views.For(u"tag"_qs, u"g1"_qs)));
    EXPECT_TRUE(Is<Views::RepeatingList>(views.For(u"view"_qs, u"repeating"_qs)));
    // Keys that name no list.
    const QString none[][2] = {
        {u"list"_qs, u"nope"_qs}, {u"nope"_qs, u"x"_qs}, {u"view"_qs, u"nope"_qs}, {u"area"_qs, u""_qs},
    };
    // Covers an unknown id of a known kind, an unknown kind, and an area with an empty id; each
    // must give null and not some default list.
    for (const auto& key : none) {
        SCOPED_TRACE((key[0] + u':' + key[1]).toStdString());
        EXPECT_EQ(views.For(key[0], key[1]), nullptr);
    }

    // The options of the lists whose options the shell names.
    struct Options {
        QString id;
        bool create, subtitle, trash, undo, putBack, faint;
    };
    // The flags follow the order of the struct's fields. Upcoming is the only row with a subtitle
    // and Someday the only one with the faint check.
    const Options table[] = {
        {u"inbox"_qs, true, false, true, true, false, false},
        {u"today"_qs, true, false, true, true, false, false},
        {u"upcoming"_qs, true, true, true, true, false, false},
        {u"someday"_qs, true, false, true, true, false, true},
    };
    for (const Options& row : table) {
        SCOPED_TRACE(row.id.toStdString());
        // Kept by value, so the checks below do not need the definition to live past this
        // statement.
        const Views::TodoListOptions options = views.For(u"list"_qs, row.id)->Options();
        EXPECT_EQ(options.AllowCreate, row.create);
        EXPECT_EQ(options.ShowSubtitle, row.subtitle);
        EXPECT_EQ(options.AllowTrash, row.trash);
        EXPECT_EQ(options.AllowUndo, row.undo);
        EXPECT_EQ(options.AllowPutBack, row.putBack);
        EXPECT_EQ(options.FaintCheck, row.faint);
        // The same for all four lists, so it is not a column of the table.
        EXPECT_EQ(options.Check, Views::CheckMode::Complete);
    }
}

TEST_F(ShellViewsTest, TheHeaderShowsEachKindsGlyphTitleAndProgress)
{
    // These rows supply the titles of the area, project and person cases. The id gone is left
    // unwritten on purpose, to show the header of a person that is not there.
    Area(u"a1"_qs, u"Home"_qs);
    Project(u"p1"_qs, u"Garden"_qs, u"a1"_qs);
    Person(u"c1"_qs, u"Ada"_qs);
    ShellViews views(header, &host, time);
    struct Case {
        QString kind, id;
        std::optional<QString> glyph;
        bool progress;
        QString title;
    };
    // An unknown list id falls back to the Inbox's glyph and title here, although For gives null
    // for the same key. A missing person keeps the person glyph with an empty title. A project has
    // no glyph, and its progress takes that place.
    const Case cases[] = {
        {u"list"_qs, u"nope"_qs, Lists::Inbox().Glyph, false, u"Inbox"_qs},
        {u"list"_qs, u"today"_qs, Lists::Today().Glyph, false, u"Today"_qs},
        {u"area"_qs, u"a1"_qs, u"\uE8B7"_qs, false, u"Home"_qs},
        {u"person"_qs, u"c1"_qs, u"\uE77B"_qs, false, u"Ada"_qs},
        {u"person"_qs, u"gone"_qs, u"\uE77B"_qs, false, u""_qs},
        {u"project"_qs, u"p1"_qs, std::nullopt, true, u"Garden"_qs},
        {u"view"_qs, u"deadlines"_qs, TemporaryViews::Deadlines().Glyph, false, TemporaryViews::Deadlines().Title},
        {u"search"_qs, u"milk"_qs, u"\uE721"_qs, false, u"Search"_qs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.kind + u':' + c.id).toStdString());
        const std::optional<QString> notes = views.ShowHeader(c.kind, c.id, true);
        // A value means that the kind has notes, not that any were written: p1 has none and still
        // gives one.
        EXPECT_EQ(notes.has_value(), c.kind == u"project");
        EXPECT_EQ(header->HeaderIcon()->isHidden(), !c.glyph.has_value());
        // For a project only the hiding of the icon is checked, as there is no glyph to compare
        // with.
        if (c.glyph) {
            EXPECT_EQ(header->HeaderIcon()->Shown().Glyph, *c.glyph);
        }
        EXPECT_EQ(header->HeaderProgress()->isHidden(), !c.progress);
        EXPECT_EQ(header->TitleText()->text(), c.title);
    }

    views.ShowTemporaryView(u"search:milk"_qs, u"milk"_qs);
    EXPECT_FALSE(header->SearchBar()->isHidden());
    EXPECT_EQ(header->SearchBox()->text(), u"milk"_qs);
    // Follows a search on purpose: the bar was showing a moment ago, so this proves that it is
    // hidden again and not just hidden from the start.
    views.ShowTemporaryView(u"list:inbox"_qs, u"inbox"_qs);
    EXPECT_TRUE(header->SearchBar()->isHidden());
}

// Given a to-do that arrived in Today after the day the user last acknowledged, when it is moved out of
// Today by a write, then it loses its new mark in the open list right after the write.
TEST_F(ShellViewsTest, ATodayArrivalThatLeavesLosesItsMarkAfterTheWrite)
{
    // The fixture's day is 1 May, so a baseline of 30 April lies one day back and both to-dos
    // dated 1 May count as new.
    AppSettings::Current().TodaySeenOn = u"2024-04-30"_qs;
    Todo(u"t1"_qs, u"Arrived"_qs, u"2024-05-01"_qs);
    Todo(u"t2"_qs, u"Stays"_qs, u"2024-05-01"_qs);
    ShellViews views(header, &host, time);
    QStringList cleared;
    // Set before Attach, so that no departure can be reported before there is someone to receive
    // it.
    views.SetClearNewMark([&](const QString& id) { cleared.append(id); });
    views.Attach();
    ASSERT_TRUE(views.TodayMarks().IsMarked(u"t1"_qs));
    ASSERT_TRUE(views.TodayMarks().IsMarked(u"t2"_qs));

    // 10 May is nine days ahead of the fixture's day, so t1 leaves Today while t2 stays and must
    // keep its mark.
    Set(u"todo"_qs, u"t1"_qs, u"when_date"_qs, Text(u"2024-05-10"_qs));
    // Set returns when the write has run, but the callback may come later through the event loop,
    // so the test waits for it.
    EXPECT_TRUE(RunUntil(nullptr, [&] { return !cleared.isEmpty(); }));
    EXPECT_EQ(cleared, QStringList{u"t1"_qs});
    EXPECT_FALSE(views.TodayMarks().IsMarked(u"t1"_qs));
    EXPECT_TRUE(views.TodayMarks().IsMarked(u"t2"_qs));

    // Once stopped, a departure queues nothing.
    views.Stop();
    // The second call checks that stopping twice does no harm.
    views.Stop();
    Set(u"todo"_qs, u"t2"_qs, u"when_date"_qs, Text(u"2024-05-10"_qs));
    // There is no condition to wait for when nothing should happen, so the loop gets five turns in
    // which a queued call would show itself.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(cleared, QStringList{u"t1"_qs});
}

TEST_F(ShellViewsTest, WithoutABaselineBeforeTodayNothingIsMarkedOrQueued)
{
    // No baseline, the fixture's own day, and the day after it: none of them lies before 1 May, so
    // an arrival of 1 May is not new for any.
    for (const std::optional<QString>& baseline :
         {std::optional<QString>(), std::optional<QString>(u"2024-05-01"_qs), std::optional<QString>(u"2024-05-02"_qs)}) {
        SCOPED_TRACE(baseline.value_or(u"(none)"_qs).toStdString());
        AppSettings::Current().TodaySeenOn = baseline;
        // Each pass has its own id, such as tnone or t2024-05-01, so it writes a new to-do and not
        // one that an earlier pass has moved away.
        const QString id = u"t"_qs + baseline.value_or(u"none"_qs);
        Todo(id, u"Arrived"_qs, u"2024-05-01"_qs);
        // Made anew in each pass, after the baseline is set, so no marks carry over from the pass
        // before.
        ShellViews views(header, &host, time);
        int cleared = 0;
        views.SetClearNewMark([&](const QString&) { ++cleared; });
        views.Attach();
        EXPECT_TRUE(views.TodayMarks().MarkedIds().isEmpty());
        // The same move that reports t1 in the test above; here the to-do had no mark, so the
        // callback must stay silent.
        Set(u"todo"_qs, id, u"when_date"_qs, Text(u"2024-05-10"_qs));
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        EXPECT_EQ(cleared, 0);
    }
}
