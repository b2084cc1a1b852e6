/*
 * Checks the task lists from both ends: what entries a list definition builds out of stored rows,
 * and how the pieces under it (dated entries, tag filter, sections, subtitles, text forms) behave
 * alone. Tests that need data write fields into a QueryStore, build a list or entry set from it,
 * then flatten the result to strings, so one comparison covers order, grouping and wording at
 * once. Expected texts are English, so tests that check localized wording hold a LanguageScope and
 * pass its culture. The dated expectations are all relative to one fixed day.
 */
#include "Quillmere.Tasks.App/Lists/DatedListEntries.h"
#include "Quillmere.Tasks.App/Lists/HeadingItem.h"
#include "Quillmere.Tasks.App/Lists/ListEntryFilter.h"
#include "Quillmere.Tasks.App/Lists/Sections.h"
#include "Quillmere.Tasks.App/Lists/Subtitles.h"
#include "Quillmere.Tasks.App/Lists/TodoItem.h"
#include "Quillmere.Tasks.App/Lists/DeadlinesList.h"
#include "Quillmere.Tasks.App/Lists/LaterLists.h"
#include "Quillmere.Tasks.App/Lists/LogbookList.h"
#include "Quillmere.Tasks.App/Lists/TemporaryLists.h"
#include "Quillmere.Tasks.App/Lists/TrashList.h"
#include "Quillmere.Tasks.App/Lists/UpcomingList.h"
#include "Quillmere.Tasks.Sync.Client/StoreWriter.h"

#include "tests/Quillmere.Tasks.App/Lists/ListTestSupport.h"
#include "tests/Quillmere.Tasks.Sync.Client/WorkingListTestSupport.h"
#include "tests/common/TestSupport.h"

#include <QScopeGuard>

#include <functional>
#include <memory>

using namespace Quillmere::Tasks::App;
using namespace Quillmere::Tasks::App::Views;
using Quillmere::Foundation::Date;
using Quillmere::Tasks::Sync::Client::AreaRow;
using Quillmere::Tasks::Sync::Client::ProjectRow;
using Quillmere::Tasks::Sync::Client::TagLinks;
using Quillmere::Tasks::Sync::Client::TodoRow;
using Quillmere::Tasks::Sync::Client::Commands::NewTodoPlace;
using Quillmere::Tasks::Sync::Client::Commands::StandardListEntry;
using Quillmere::Tasks::Sync::Client::Commands::StandardListSnapshot;
using Quillmere::Testing::ArgumentErrorOf;
using Quillmere::Testing::LanguageScope;
using Quillmere::Testing::QueryStore;

namespace {

// Expected headers and capsules are worked out from this day: 2024-05-02 is "Tomorrow" and
// 2024-05-05 is the coming Sunday. The tests hand it to Build themselves, while UpcomingList also
// takes q.time, so the two have to agree.
const Date Today = Date::FromYmd(2024, 5, 1); // the fake clock's day, a Wednesday

// One line per entry: the key, then the header's title and caption or the to-do's capsule and subtitle.
QStringList Lines(const ListEntries& entries)
{
    // A missing optional prints as "-", which keeps it apart from an empty string. An entry that
    // is neither a header nor a to-do still yields a line, "? " and its key, so an unexpected one
    // breaks the comparison instead of vanishing from it.
    QStringList lines;
    for (const ListEntry& entry : entries) {
        if (const auto* h = std::get_if<HeaderEntry>(&entry))
            lines.append(u"# "_qs + h->HeaderKey + u'|' + h->Title + u'|' + h->Caption.value_or(u"-"_qs));
        else if (const auto* t = std::get_if<TodoEntry>(&entry))
            lines.append(t->Row.Id + u'|' + t->Capsule.value_or(u"-"_qs) + u'|' + t->Subtitle.value_or(u"-"_qs));
        else
            lines.append(u"? "_qs + KeyOf(entry));
    }
    return lines;
}

// Leaving out the link keeps Link empty, which makes an ordinary header. The filter test depends
// on the difference, because a header with a link stays even when no row follows it.
HeaderEntry Header(const QString& key, const QString& title = QString(), const std::optional<QString>& link = {})
{
    HeaderEntry header;
    header.HeaderKey = key;
    header.Title = title;
    header.Link = link;
    return header;
}

TodoEntry TodoOf(const TodoRow& row)
{
    TodoEntry entry;
    entry.Row = row;
    return entry;
}

HeadingEntry HeadingOf(const QString& id)
{
    HeadingEntry entry;
    entry.Row.Id = id;
    return entry;
}

// Kind, capsule and date are plain text here, so a test can also pass values the builder must
// refuse, such as the kind "week" or the date "2024-5-6".
StandardListEntry Dated(const QString& key, const QString& kind, const std::optional<QString>& date = {},
                        const std::optional<TodoRow>& todo = {}, const std::optional<QString>& capsule = {},
                        const std::optional<QString>& subtitle = {})
{
    StandardListEntry entry;
    entry.Key = key;
    entry.Kind = kind;
    entry.Date = date;
    entry.Todo = todo;
    entry.Capsule = capsule;
    entry.Subtitle = subtitle;
    return entry;
}

// A definition with nothing replaced but what must be.
class PlainList final : public ListDefinition {
public:
    TodoListOptions Options() const override { return {}; }
    // Ignores both arguments and yields no entries, so the base class tests need neither a store
    // nor a culture.
    ListEntries Build(Date, const Quillmere::Foundation::Culture*) override { return {}; }
};

} // namespace

TEST(ListOptions, EveryBuiltListMatchesItsRowOfTheTable)
{
    LanguageScope english;
    QueryStore q;
    // The Trash empties itself through the writer; nothing here writes.
    const auto writer = std::make_shared<Quillmere::Tasks::Sync::Client::StoreWriter>(q.store);
    // Declared after the writer and the store, so it runs before either is released, even if an
    // exception leaves the test early.
    const auto disposeWriter = qScopeGuard([&] { writer->Dispose(); });
    struct Row {
        QString list;
        // A factory rather than a finished list, so each list is constructed inside the loop under
        // its own trace. The lambdas capture by reference, so q and writer must outlive the table.
        std::function<std::unique_ptr<ListDefinition>()> make;
        RowView view;
        // The whole text form is compared, so a change to any option, its name or its order shows
        // up. An empty glyph leaves two spaces before the closing brace. In the literals below
        // just the first piece has the u prefix; adjacent pieces take the same encoding when they
        // are joined.
        QString options;
        bool reorder;
        bool tags;
    };
    // Reordering and tag filtering vary independently: the tag list can be reordered but offers no
    // tag filter, and the logbook is the reverse. The two project overviews report RowView::Inbox,
    // the value the base class also gives.
    const Row table[] = {
        {u"upcoming"_qs, [&] { return std::make_unique<UpcomingList>(q.store, q.time); }, RowView::Upcoming,
         u"TodoListOptions { AllowCreate = True, ShowSubtitle = True, Check = Complete, AllowTrash = True, "
         "AllowUndo = True, AllowPutBack = False, FaintCheck = False, EmptyGlyph =  }"_qs,
         true, true},
        {u"deadlines view"_qs, [&] { return std::make_unique<DeadlinesList>(q.store); }, RowView::Deadlines,
         u"TodoListOptions { AllowCreate = False, ShowSubtitle = True, Check = Complete, AllowTrash = True, "
         "AllowUndo = True, AllowPutBack = False, FaintCheck = False, EmptyGlyph = \uE7C1 }"_qs,
         false, true},
        {u"logbook"_qs, [&] { return std::make_unique<LogbookList>(q.store, q.time); }, RowView::Logbook,
         u"TodoListOptions { AllowCreate = False, ShowSubtitle = True, Check = Reopen, AllowTrash = True, "
         "AllowUndo = True, AllowPutBack = False, FaintCheck = False, EmptyGlyph = \uE73A }"_qs,
         false, true},
        {u"trash"_qs, [&] { return std::make_unique<TrashList>(q.store, writer); }, RowView::Trash,
         u"TodoListOptions { AllowCreate = False, ShowSubtitle = True, Check = Disabled, AllowTrash = False, "
         "AllowUndo = True, AllowPutBack = True, FaintCheck = False, EmptyGlyph = \uE74D }"_qs,
         false, true},
        {u"project"_qs, [&] { return std::make_unique<ProjectList>(q.store, u"p1"_qs); }, RowView::Project,
         u"TodoListOptions { AllowCreate = True, ShowSubtitle = False, Check = Complete, AllowTrash = True, "
         "AllowUndo = True, AllowPutBack = False, FaintCheck = False, EmptyGlyph =  }"_qs,
         true, true},
        {u"area"_qs, [&] { return std::make_unique<AreaList>(q.store, u"a1"_qs); }, RowView::Area,
         u"TodoListOptions { AllowCreate = True, ShowSubtitle = False, Check = Complete, AllowTrash = True, "
         "AllowUndo = True, AllowPutBack = False, FaintCheck = False, EmptyGlyph =  }"_qs,
         true, true},
        {u"search"_qs, [&] { return std::make_unique<SearchList>(q.store, u"milk"_qs); }, RowView::Search,
         u"TodoListOptions { AllowCreate = False, ShowSubtitle = False, Check = Complete, AllowTrash = True, "
         "AllowUndo = True, AllowPutBack = False, FaintCheck = False, EmptyGlyph = \uE721 }"_qs,
         false, true},
        {u"tag"_qs, [&] { return std::make_unique<TagList>(q.store, u"g1"_qs); }, RowView::Tag,
         u"TodoListOptions { AllowCreate = False, ShowSubtitle = False, Check = Complete, AllowTrash = True, "
         "AllowUndo = True, AllowPutBack = False, FaintCheck = False, EmptyGlyph = \uE8EC }"_qs,
         true, false},
        {u"repeating view"_qs, [&] { return std::make_unique<RepeatingList>(q.store); }, RowView::Repeating,
         u"TodoListOptions { AllowCreate = False, ShowSubtitle = True, Check = Complete, AllowTrash = True, "
         "AllowUndo = True, AllowPutBack = False, FaintCheck = False, EmptyGlyph = \uE8EE }"_qs,
         false, true},
        {u"all-projects view"_qs, [&] { return std::make_unique<AllProjectsList>(q.store, [] {}); }, RowView::Inbox,
         u"TodoListOptions { AllowCreate = False, ShowSubtitle = False, Check = Disabled, AllowTrash = False, "
         "AllowUndo = False, AllowPutBack = False, FaintCheck = False, EmptyGlyph = \uE71D }"_qs,
         false, false},
        {u"logged-projects view"_qs, [&] { return std::make_unique<LoggedProjectsList>(q.store); }, RowView::Inbox,
         u"TodoListOptions { AllowCreate = False, ShowSubtitle = True, Check = Disabled, AllowTrash = False, "
         "AllowUndo = False, AllowPutBack = False, FaintCheck = False, EmptyGlyph = \uE930 }"_qs,
         false, false},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.list.toStdString());
        const auto list = row.make();
        EXPECT_EQ(list->RowView(), row.view);
        EXPECT_EQ(list->Options().ToString(), row.options);
        EXPECT_EQ(list->CanReorder(), row.reorder);
        EXPECT_EQ(list->SupportsTagFilter(), row.tags);
    }
    // The defaults can be read without an instance, and an instance must report the same ones. The
    // deadlines glyph is likewise tied to its entry in TemporaryViews, so changing one of the two
    // alone fails here.
    EXPECT_EQ(UpcomingList(q.store, q.time).Options(), UpcomingList::DefaultOptions());
    EXPECT_EQ(DeadlinesList(q.store).Options().EmptyGlyph, TemporaryViews::Deadlines().Glyph);
    // The expected text is the name of the refused parameter. Each argument is nulled in turn
    // while the other stays valid, so the error can come from that argument alone.
    EXPECT_EQ(ArgumentErrorOf([&] { UpcomingList(nullptr, q.time); }), u"store"_qs);
    EXPECT_EQ(ArgumentErrorOf([&] { UpcomingList(q.store, nullptr); }), u"time"_qs);
    EXPECT_EQ(ArgumentErrorOf([&] { DeadlinesList(nullptr); }), u"store"_qs);
}

TEST(ListDefinitionBase, TagFilterRaisesChangedUnlessQuiet)
{
    PlainList list;
    int changes = 0;
    // A lambda connected without a receiver object runs directly inside the emit, so the counter
    // is up to date as soon as the call returns and no event loop is needed.
    QObject::connect(&list, &ListDefinition::Changed, [&] { ++changes; });
    EXPECT_TRUE(list.SelectedTagIds().isEmpty());
    // Three ids with one repeated collapse to the set {a, b}, and the signal is raised once for
    // the call, not once per id.
    list.SetTagFilter(QStringList{u"a"_qs, u"b"_qs, u"a"_qs});
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(list.SelectedTagIds(), (QSet<QString>{u"a"_qs, u"b"_qs}));
    list.SetTagFilter(QStringList{u"b"_qs, u"a"_qs});
    EXPECT_EQ(changes, 2); // the same ids still raise
    // The quiet form replaces the selection just as fully, {a, b} becoming {A}, but the count
    // stays at 2.
    list.SetTagFilterQuietly(QStringList{u"A"_qs});
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(list.SelectedTagIds(), (QSet<QString>{u"A"_qs})); // ordinal: "A" is not "a"
    // Null is an error, not a way to clear the filter. The count checked afterwards shows that a
    // refused call raises nothing.
    EXPECT_EQ(ArgumentErrorOf([&] { list.SetTagFilter(nullptr); }), u"tagIds"_qs);
    EXPECT_EQ(ArgumentErrorOf([&] { list.SetTagFilterQuietly(nullptr); }), u"tagIds"_qs);
    EXPECT_EQ(changes, 2);
    list.RaiseChanged();
    EXPECT_EQ(changes, 3);
}

TEST(ListDefinitionBase, HooksKeepTheirBaseBehaviour)
{
    PlainList list;
    EXPECT_EQ(list.RowView(), RowView::Inbox);
    EXPECT_FALSE(list.CanToggleLaterItems());
    EXPECT_TRUE(list.ShowsTodayMark());
    EXPECT_TRUE(list.CanReorder());
    EXPECT_FALSE(list.SupportsTagFilter());
    EXPECT_FALSE(list.MarkViewed(u"x"_qs));
    EXPECT_EQ(list.NoticeText(), std::nullopt);
    EXPECT_EQ(list.FooterLinkText(), std::nullopt);
    EXPECT_EQ(list.HeaderCommandText(), std::nullopt);
    EXPECT_EQ(list.Highlight(), std::nullopt);
    // The base does not interpret the group key: even "area:a" gives a default place. A list whose
    // groups stand for places has to override this, as UpcomingList's day groups show further
    // down.
    EXPECT_EQ(list.NewTodoPlaceIn(u"area:a"_qs), NewTodoPlace{});
    EXPECT_FALSE(list.NewTodoRanks(NewTodoPlace{}, u"x"_qs).Found);
    EXPECT_EQ(list.NewTodoCreation({}, nullptr), std::nullopt);
    EXPECT_EQ(list.NewTodoCreationRanks({}, nullptr, nullptr, u'1'), std::nullopt);
    // With no command to run, the base still returns a future that is already finished, so a
    // caller waiting on it goes straight on.
    EXPECT_TRUE(list.HeaderCommandInvokedAsync(nullptr).isFinished());

    TodoRow a, b;
    a.Id = u"a"_qs;
    b.Id = u"b"_qs;
    // The rows that supply tags are the to-dos of the entries in their order; the header g and the
    // heading h contribute nothing.
    const ListEntries entries{Header(u"g"_qs), TodoOf(a), HeadingOf(u"h"_qs), TodoOf(b)};
    EXPECT_EQ(QueryStore::Ids(list.TagSourceRows(entries)), (QStringList{u"a"_qs, u"b"_qs}));

    // The heading a new row belongs under: the last saved heading above the index.
    HeadingItem saved(u"h1"_qs), draft(u"h2"_qs);
    // The rank is what makes h1 count as saved; h2 gets none and stays a draft. The index is the
    // insertion point, so 0 has nothing above it and 1 already sees h1. At 4 the search passes
    // over the draft h2 and still finds h1, and 99, beyond the four items, is treated like the
    // end.
    saved.SetRank(u"M"_qs);
    TodoItem row(u"t"_qs);
    const QList<QObject*> items{&saved, &row, &draft, &row};
    EXPECT_EQ(list.NewTodoHeadingId(items, 0), std::nullopt);
    EXPECT_EQ(list.NewTodoHeadingId(items, 1), u"h1"_qs);
    EXPECT_EQ(list.NewTodoHeadingId(items, 4), u"h1"_qs);
    EXPECT_EQ(list.NewTodoHeadingId(items, 99), u"h1"_qs);
}

class DatedListsTest : public ::testing::Test {
protected:
    // Within the fixture this name hides the free Dated above: that one builds a snapshot entry,
    // this one writes a stored to-do. A date that is not given is not written at all, so the field
    // is absent rather than empty.
    void Dated(const QString& id, const std::optional<QString>& when, const std::optional<QString>& deadline = {})
    {
        q.Todo(id, u"Title of "_qs + id, u"M"_qs);
        if (when)
            q.Field(id, u"when_date"_qs, QueryStore::Text(*when));
        if (deadline)
            q.Field(id, u"deadline"_qs, QueryStore::Text(*deadline));
    }

    LanguageScope english;
    QueryStore q;
};

TEST_F(DatedListsTest, UpcomingEntriesComeFromTheStoreWithLocalTexts)
{
    q.Project(u"p"_qs, u"Garden"_qs);
    Dated(u"tomorrow"_qs, u"2024-05-02"_qs);
    q.Place(u"tomorrow"_qs, u"p"_qs, {}, {}, u"M"_qs);
    Dated(u"sunday"_qs, u"2024-05-05"_qs);
    Dated(u"july"_qs, u"2024-07-15"_qs);
    Dated(u"nextYear"_qs, u"2025-02-03"_qs);
    Dated(u"past"_qs, u"2024-04-01"_qs);

    // From 2024-05-01, the two May dates get a day header each, with the day number as title and
    // the day's name as caption. July 15 falls under a month header and its row carries the date
    // as capsule. February 2025 lies in another year, so its header names the year. The row dated
    // 2024-04-01 is before today and does not appear, and "Garden" comes from the project that
    // "tomorrow" was placed in.
    UpcomingList list(q.store, q.time);
    EXPECT_EQ(Lines(list.Build(Today, english.Culture())),
              (QStringList{u"# day:2024-05-02|2|Tomorrow"_qs, u"tomorrow|-|Garden"_qs, u"# day:2024-05-05|5|Sunday"_qs,
                           u"sunday|-|-"_qs, u"# month:2024-07|July|-"_qs, u"july|Jul 15|-"_qs,
                           u"# month:2025-02|February 2025|-"_qs, u"nextYear|Feb 3|-"_qs}));
}

TEST_F(DatedListsTest, DeadlinesEntriesComeFromTheStoreWithLocalTexts)
{
    Dated(u"late"_qs, {}, u"2024-04-20"_qs);
    Dated(u"due"_qs, {}, u"2024-05-01"_qs);
    Dated(u"june"_qs, {}, u"2024-06-10"_qs);
    DeadlinesList list(q.store);
    // April 20 is before today and goes under overdue, May 1 is today itself and is not yet
    // overdue, and June 10 goes under its month. For to-dos just the id before the first bar is
    // compared, leaving capsule and subtitle open. QStringList::value gives an empty string past
    // the end, so a short list fails the checks without crashing; the size check catches extra
    // lines.
    const QStringList lines = Lines(list.Build(Today, english.Culture()));
    EXPECT_EQ(lines.value(0), u"# overdue|Overdue|-"_qs);
    EXPECT_EQ(lines.value(1).section(u'|', 0, 0), u"late"_qs);
    EXPECT_EQ(lines.value(2), u"# today|Today|-"_qs);
    EXPECT_EQ(lines.value(3).section(u'|', 0, 0), u"due"_qs);
    EXPECT_EQ(lines.value(4), u"# month:2024-06|June|-"_qs);
    EXPECT_EQ(lines.value(5).section(u'|', 0, 0), u"june"_qs);
    EXPECT_EQ(lines.size(), 6);
}

TEST_F(DatedListsTest, UpcomingPlacesANewToDoOnTheDayOfItsGroup)
{
    UpcomingList list(q.store, q.time);
    EXPECT_EQ(list.NewTodoPlaceIn(u"day:2024-05-09"_qs), NewTodoPlace::Day(Date::FromYmd(2024, 5, 9)));
    // A key that does not name a valid day falls back to tomorrow, 2024-05-02 by the fake clock.
    // That covers no group, a month, the repeating group, and "day:2024-5-9", which is refused as
    // a day because month and day lack their leading zeros.
    for (const std::optional<QString>& key :
         {std::optional<QString>(), std::optional<QString>(u"month:2024-07"_qs),
          std::optional<QString>(u"repeating"_qs), std::optional<QString>(u"day:2024-5-9"_qs)}) {
        SCOPED_TRACE(key.value_or(u"none"_qs).toStdString());
        EXPECT_EQ(list.NewTodoPlaceIn(key), NewTodoPlace::Day(Date::FromYmd(2024, 5, 2)));
    }
}

TEST(DatedEntries, LocalizeEveryKindAndRefuseUnknownOnes)
{
    LanguageScope english;
    const auto* culture = english.Culture();
    TodoRow row;
    row.Id = u"t"_qs;
    StandardListSnapshot snapshot;
    const QString day = u"2024-05-06"_qs;
    // The four to-do entries share one row and one date, so the differences in their capsules come
    // from the capsule kind alone.
    snapshot.Entries = {
        Dated(u"repeating"_qs, u"repeating"_qs),
        Dated(u"day:2024-05-06"_qs, u"day"_qs, day),
        Dated(u"t"_qs, u"todo"_qs, day, row, u"weekday"_qs, u"Sub"_qs),
        Dated(u"t"_qs, u"todo"_qs, day, row, u"ended"_qs),
        Dated(u"t"_qs, u"todo"_qs, day, row, u"date"_qs),
        Dated(u"t"_qs, u"todo"_qs, day, row, u"other"_qs),
    };
    // 2024-05-06 is a Monday, so "weekday" gives "Mon" and "date" gives "May 6", while "ended"
    // ignores the date. The unknown capsule kind "other" simply leaves the capsule out, unlike an
    // unknown entry kind, which throws below.
    EXPECT_EQ(Lines(DatedListEntries::Build(snapshot, Today, culture)),
              (QStringList{u"# repeating|Repeating To-Dos|-"_qs, u"# day:2024-05-06|6|Monday"_qs, u"t|Mon|Sub"_qs,
                           u"t|Ended|-"_qs, u"t|May 6|-"_qs, u"t|-|-"_qs}));

    StandardListSnapshot unknown;
    unknown.Entries = {Dated(u"x"_qs, u"week"_qs)};
    EXPECT_EQ(ArgumentErrorOf([&] { DatedListEntries::Build(unknown, Today, culture); }), u"entry"_qs);
    EXPECT_THROW_MESSAGE(DatedListEntries::Build(unknown, Today, culture), Quillmere::Foundation::ArgumentException,
                         u"Unexpected dated-list entry kind"_qs);
    StandardListSnapshot malformed;
    // The entry kind is known here, so the failure is a FormatException about the date text and
    // not the argument error for an unknown kind.
    malformed.Entries = {Dated(u"day:x"_qs, u"day"_qs, u"2024-5-6"_qs)};
    EXPECT_THROW(DatedListEntries::Build(malformed, Today, culture), Quillmere::Foundation::FormatException);
    EXPECT_EQ(ArgumentErrorOf([&] { DatedListEntries::Build(snapshot, Today, nullptr); }), u"culture"_qs);
}

class EntryFilterTest : public ::testing::Test {
protected:
    // The tags form one small tree: desk is a child of work, home and unused stand alone. Row d
    // carries just the child tag, n carries none, and no row carries unused. The tests below rely
    // on these gaps.
    void SetUp() override
    {
        Tag(u"work"_qs, {});
        Tag(u"desk"_qs, u"work"_qs);
        Tag(u"home"_qs, {});
        Tag(u"unused"_qs, {});
        Todo(u"w"_qs, u"[\"work\"]"_qs);
        Todo(u"d"_qs, u"[\"desk\"]"_qs);
        Todo(u"h"_qs, u"[\"home\"]"_qs);
        Todo(u"n"_qs, {});
    }
    void Tag(const QString& id, const std::optional<QString>& parent)
    {
        q.Put(u"tag"_qs, id, u"title"_qs, QueryStore::Text(id));
        q.Put(u"tag"_qs, id, u"rank"_qs, QueryStore::Text(u"M"_qs));
        if (parent)
            q.Put(u"tag"_qs, id, u"parent_id"_qs, QueryStore::Text(*parent));
    }
    // The tags are handed over as the text of a JSON array, as is, whereas titles and dates go
    // through QueryStore::Text.
    void Todo(const QString& id, const std::optional<QString>& tags)
    {
        q.Todo(id, id, u"M"_qs);
        if (tags)
            q.Field(id, u"tags"_qs, *tags);
    }
    // Reads the row back from the store so that it carries its stored tags. An unknown id records
    // a failure and returns an empty entry, so the test goes on; a fatal assertion could not be
    // used in a function that returns a value.
    TodoEntry Entry(const QString& id)
    {
        for (const TodoRow& row : q.store->OpenTodos())
            if (row.Id == id)
                return TodoOf(row);
        ADD_FAILURE() << "no row " << id.toStdString();
        return {};
    }
    static QStringList Keys(const ListEntries& entries)
    {
        QStringList keys;
        for (const ListEntry& entry : entries)
            keys.append(KeyOf(entry));
        return keys;
    }
    // The source rows are taken from the entries themselves, so here the tags on offer are those
    // of the visible rows. Tests with hidden rows call Apply directly. The tag links are read anew
    // on each call and see what the store holds by then.
    QStringList Filtered(const ListEntries& entries, const QSet<QString>& selected)
    {
        QList<TodoRow> rows;
        for (const ListEntry& entry : entries)
            if (const auto* t = std::get_if<TodoEntry>(&entry))
                rows.append(t->Row);
        return Keys(ListEntryFilter::Apply(TagLinks::Read(*q.store), entries, rows, selected).Entries);
    }

    QueryStore q;
};

TEST_F(EntryFilterTest, KeepsMatchingRowsAndRemovesEmptiedHeadersWalkingBack)
{
    // Removal has to work from the end: once a heading is dropped, the header above it may stand
    // directly before another header and must go as well. With "desk" that runs up from the
    // heading through the project to the area.
    const ListEntries entries{Header(u"area:a"_qs),  Header(u"project:p"_qs),
                              Entry(u"h"_qs),        HeadingOf(u"heading"_qs),
                              Entry(u"n"_qs),        Header(u"more:x"_qs, QString(), u"Show 2 more"_qs),
                              Header(u"evening"_qs), Entry(u"d"_qs)};
    // "home": the project header keeps its row; the heading and "evening" lost theirs and go; the link
    // header stays; the area header stands directly before another header and goes too.
    EXPECT_EQ(Filtered(entries, {u"home"_qs}), (QStringList{u"project:p"_qs, u"h"_qs, u"more:x"_qs}));
    // "desk": everything above "more:x" empties and goes.
    EXPECT_EQ(Filtered(entries, {u"desk"_qs}), (QStringList{u"more:x"_qs, u"evening"_qs, u"d"_qs}));
    // Tags no row carries are ignored: nothing is filtered ("work" is only carried through its child).
    EXPECT_EQ(Filtered(entries, {u"unused"_qs, u"gone"_qs, u"work"_qs}), Keys(entries));
    // With no selection the entries come back untouched. Even the area header stays, though it
    // stands directly before another header, so the clean-up belongs to an active filter.
    EXPECT_EQ(Filtered(entries, {}), Keys(entries));
}

TEST_F(EntryFilterTest, ReportsPresentAndSelectedTags)
{
    const ListEntries entries{Entry(u"w"_qs), Entry(u"d"_qs), Entry(u"n"_qs)};
    const QList<TodoRow> rows{std::get<TodoEntry>(entries[0]).Row, std::get<TodoEntry>(entries[1]).Row};
    const FilteredListEntries result =
        ListEntryFilter::Apply(TagLinks::Read(*q.store), entries, rows, {u"desk"_qs, u"home"_qs});
    // Present is the set of tags found on the source rows w and d. Selected is the requested set
    // cut down to those, so home drops out and does not hide anything. Row w goes because
    // selecting the child desk does not take in its parent work; the reverse does hold, as the
    // project count test shows.
    EXPECT_EQ(result.Present, (QSet<QString>{u"work"_qs, u"desk"_qs}));
    EXPECT_EQ(result.Selected, (QSet<QString>{u"desk"_qs}));
    EXPECT_EQ(Keys(result.Entries), (QStringList{u"d"_qs}));
}

// A tag deleted (on another device) while rows still name it is no tag of the list: it is not present,
// and selecting it filters nothing.
TEST_F(EntryFilterTest, ADeletedTagIsNotPresentAndFiltersNothing)
{
    // Rows h keeps naming the tag; just the tag itself is marked deleted. This has to be written
    // before TagLinks::Read, which is where the filter learns of the tags.
    q.Put(u"tag"_qs, u"home"_qs, u"deleted"_qs, u"true"_qs);
    const ListEntries entries{Entry(u"w"_qs), Entry(u"h"_qs), Entry(u"n"_qs)};
    const QList<TodoRow> rows{std::get<TodoEntry>(entries[0]).Row, std::get<TodoEntry>(entries[1]).Row};
    const FilteredListEntries result = ListEntryFilter::Apply(TagLinks::Read(*q.store), entries, rows, {u"home"_qs});
    EXPECT_EQ(result.Present, QSet<QString>{u"work"_qs});
    EXPECT_TRUE(result.Selected.isEmpty());
    EXPECT_EQ(Keys(result.Entries), Keys(entries));
    EXPECT_EQ(ListEntryFilter::Present(TagLinks::Read(*q.store), {std::get<TodoEntry>(entries[1]).Row}),
              QSet<QString>{});
}

// A project header that counts its project's rows counts, under a filter, the source rows of that
// project the filter keeps (hidden later rows among them), not the ones it hides.
TEST_F(EntryFilterTest, AProjectHeaderCountsOnlyTheRowsTheFilterKeeps)
{
    for (const QString& id : {u"w"_qs, u"d"_qs, u"h"_qs})
        q.Place(id, u"p"_qs, std::nullopt, std::nullopt, u"M"_qs);
    q.Todo(u"later"_qs, u"later"_qs, u"N"_qs);
    q.Place(u"later"_qs, u"p"_qs, std::nullopt, std::nullopt, u"N"_qs);
    q.Field(u"later"_qs, u"tags"_qs, u"[\"work\"]"_qs);
    HeaderEntry project = Header(u"project:p"_qs, u"P"_qs);
    project.ProjectId = u"p"_qs;
    project.Count = 4;
    // The later row is missing here but is among the source rows below. That is what separates a
    // count taken from the source rows from one taken from the visible entries.
    const ListEntries entries{project, Entry(u"w"_qs), Entry(u"d"_qs), Entry(u"h"_qs)};
    QList<TodoRow> rows;
    // The lookup result is dereferenced unchecked, so every id in this loop must already be in the
    // store; "later" was added above for that.
    for (const QString& id : {u"w"_qs, u"d"_qs, u"h"_qs, u"later"_qs})
        rows.append(*q.store->TodoById(id));

    // Of the four source rows h does not match work, so the count falls from 4 to 3, although just
    // two rows remain visible under the header.
    const FilteredListEntries work = ListEntryFilter::Apply(TagLinks::Read(*q.store), entries, rows, {u"work"_qs});
    // Fatal on purpose: the next line takes the first entry as a header, which needs the list to
    // be non-empty and to start with one.
    ASSERT_EQ(Keys(work.Entries), (QStringList{u"project:p"_qs, u"w"_qs, u"d"_qs}));
    EXPECT_EQ(std::get<HeaderEntry>(work.Entries[0]).Count, 3) << "w, its child tag's d and the later row";
    const FilteredListEntries none = ListEntryFilter::Apply(TagLinks::Read(*q.store), entries, rows, {});
    EXPECT_EQ(std::get<HeaderEntry>(none.Entries[0]).Count, 4);
}

TEST(SectionsAndSubtitles, GroupAndSubtitleByKnownTitledOwners)
{
    ProjectRow titled, untitled, inArea;
    titled.Id = u"p"_qs;
    titled.Title = u"Garden"_qs;
    untitled.Id = u"u"_qs;
    // Blanks alone count as no title, so this project still forms a section but gives no subtitle.
    untitled.Title = u"  "_qs;
    inArea.Id = u"q"_qs;
    inArea.AreaId = u"a"_qs;
    AreaRow area;
    area.Id = u"a"_qs;
    area.Title = u"Home"_qs;
    const ProjectsById projects{{u"p"_qs, titled}, {u"u"_qs, untitled}};
    const AreasById areas{{u"a"_qs, area}};
    struct Case {
        std::optional<QString> project;
        std::optional<QString> areaId;
        QString section;
        std::optional<QString> subtitle;
    };
    // Section and subtitle follow different rules. A known project wins the section over the area,
    // and an unknown one falls back to the area. The subtitle has no such fallback: once a row
    // names a project, the area's title is not used, even if the project is unknown. An area that
    // is not in the map gives an empty section.
    const Case cases[] = {
        {u"p"_qs, u"a"_qs, u"project:p"_qs, u"Garden"_qs},
        {u"u"_qs, u"a"_qs, u"project:u"_qs, std::nullopt}, // known but untitled: no subtitle, not the area's
        {u"gone"_qs, u"a"_qs, u"area:a"_qs, std::nullopt}, // unknown project: grouped by area, no subtitle
        {std::nullopt, u"a"_qs, u"area:a"_qs, u"Home"_qs},
        {std::nullopt, u"elsewhere"_qs, u""_qs, std::nullopt},
        {std::nullopt, std::nullopt, u""_qs, std::nullopt},
    };
    for (const Case& c : cases) {
        TodoRow row;
        row.Id = u"t"_qs;
        row.ProjectId = c.project;
        row.AreaId = c.areaId;
        SCOPED_TRACE(row.ToString().toStdString());
        EXPECT_EQ(Sections::SectionOf(row, projects, areas), c.section);
        EXPECT_EQ(Subtitles::ForTodo(row, &projects, &areas), c.subtitle);
    }
    TodoRow areaOnly;
    areaOnly.AreaId = u"a"_qs;
    // Leaving the areas out differs from passing null: without them a row that has just an area
    // gets no subtitle, while an explicit null is refused below.
    EXPECT_EQ(Subtitles::ForTodo(areaOnly, &projects), std::nullopt);
    EXPECT_EQ(Subtitles::ForProject(inArea, &areas), u"Home"_qs);
    EXPECT_EQ(Subtitles::ForProject(titled, &areas), std::nullopt);
    EXPECT_EQ(ArgumentErrorOf([&] { Subtitles::ForTodo(areaOnly, nullptr); }), u"projects"_qs);
    EXPECT_EQ(ArgumentErrorOf([&] { Subtitles::ForTodo(areaOnly, &projects, nullptr); }), u"areas"_qs);
    EXPECT_EQ(ArgumentErrorOf([&] { Subtitles::ForProject(inArea, nullptr); }), u"areas"_qs);
    EXPECT_EQ(Sections::Iso(Date::FromYmd(2024, 5, 1)), u"2024-05-01"_qs);
}

TEST(ListEntryRecords, TextFormsCarryTheKeyLast)
{
    HeaderEntry header = Header(u"project:p"_qs, u"Garden"_qs);
    header.Fraction = 0.5;
    header.ProjectId = u"p"_qs;
    // Empty optionals print as nothing after the equals sign, and the key, which is derived and
    // not set here, comes last.
    EXPECT_EQ(header.ToString(), u"HeaderEntry { HeaderKey = project:p, Title = Garden, Glyph = , Fraction = 0.5, "
                                 "Count = , ProjectId = p, Caption = , Link = , Icon = , Key = project:p }"_qs);
    ProjectEntry entry;
    entry.Row.Id = u"p"_qs;
    entry.Fraction = 1;
    entry.Subtitle = u"Home"_qs;
    entry.Count = 3;
    // Checking the two ends pins the row's id at the start and the entry's own fields at the end,
    // leaving the rest of the row's text free to change. The whole fraction prints as "1", without
    // decimals.
    EXPECT_TRUE(entry.ToString().startsWith(u"ProjectEntry { Row = ProjectRow { Id = p"_qs));
    EXPECT_TRUE(entry.ToString().endsWith(u", Fraction = 1, Subtitle = Home, Count = 3, Key = p }"_qs));
    TodoRow row;
    row.Id = u"t"_qs;
    EXPECT_TRUE(ToString(TodoOf(row))
                    .endsWith(u", Subtitle = , Capsule = , ShowSubtitle = False, "
                              "HasNewMark = False, Series = , Key = t }"_qs));
    EXPECT_EQ(KeyOf(ListEntry{TodoOf(row)}), u"t"_qs);
}
