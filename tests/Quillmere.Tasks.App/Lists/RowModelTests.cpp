#include "Quillmere.Foundation/TimeProvider.h"
#include "Quillmere.Tasks.App/Lists/GroupHeader.h"
#include "Quillmere.Tasks.App/Lists/HeadingItem.h"
#include "Quillmere.Tasks.App/Lists/ListEntries.h"
#include "Quillmere.Tasks.App/Lists/ProjectItem.h"
#include "Quillmere.Tasks.App/Lists/RowPresentation.h"
#include "Quillmere.Tasks.App/Controls/SearchText.h"
#include "Quillmere.Tasks.App/Lists/TodoItem.h"
#include "Quillmere.Tasks.Sync.Client/LogbookPolicy.h"

#include "tests/Quillmere.Tasks.App/Lists/ListTestSupport.h"
#include "tests/common/TestSupport.h"

using namespace Quillmere::Tasks::App;
using Quillmere::Foundation::Date;
using Quillmere::Foundation::Instant;
using Quillmere::Foundation::OffsetInstant;
using Quillmere::Tasks::App::Views::RowView;
using Quillmere::Tasks::Sync::Client::HeadingRow;
using Quillmere::Tasks::Sync::Client::ProjectRow;
using Quillmere::Tasks::Sync::Client::TodoRow;
using Quillmere::Tasks::Sync::Client::Commands::SeriesSnapshot;
using Quillmere::Testing::ArgumentErrorOf;
using Quillmere::Testing::LanguageScope;

namespace {

// Relative texts in this file are derived from this day: a deadline of 2024-05-03 reads "2 days
// left", one of 2024-04-01 "30 days ago", and a when date of 2024-05-03 gives the capsule "Fri".
const Date Today = Date::FromYmd(2024, 5, 1); // a Wednesday

// An open to-do with most optional fields filled, so a first Update touches many properties at
// once. Tests copy it and change single fields.
TodoRow FullRow()
{
    TodoRow row;
    row.Id = u"t1"_qs;
    row.Title = u"Buy milk"_qs;
    row.Notes = u"two litres"_qs;
    row.Rank = u"M"_qs;
    row.WhenDate = u"2024-05-01"_qs;
    row.Deadline = u"2024-05-03"_qs;
    row.Reminder = u"09:00"_qs;
    row.Tags = u"[\"a\"]"_qs;
    row.PersonName = u"Ann"_qs;
    return row;
}

// Records the names of the notified properties of a row model.
template <typename Item> class Notifications {
public:
    explicit Notifications(Item& item)
    {
        // The lambda keeps a pointer to this recorder and no context object ends the connection.
        // The recorder must therefore stay at its address and exist for as long as the item still
        // notifies.
        QObject::connect(&item, &Item::propertyChanged, [this](const QString& name) { m_names.append(name); });
    }
    // Returns the names and empties the list in one step, so each call reports only what came
    // after the previous one.
    QStringList Take() { return std::exchange(m_names, {}); }

private:
    QStringList m_names;
};

} // namespace

TEST(TodoItemModel, UpdateNotifiesExactlyWhatChanged)
{
    LanguageScope english;
    TodoItem item(u"t1"_qs);
    Notifications seen(item);
    const TodoRow row = FullRow();
    item.Update(row, Today, english.Culture());
    // The order is part of the expectation. Properties still equal to their initial value are left
    // out: Status is already open, and DeadlineIsUrgent stays false with two days to go.
    EXPECT_EQ(seen.Take(), (QStringList{u"Title"_qs, u"Rank"_qs, u"HasTags"_qs, u"TagIds"_qs, u"IsToday"_qs,
                                        u"WhenDate"_qs, u"Deadline"_qs, u"Reminder"_qs, u"HasNotes"_qs,
                                        u"HasReminder"_qs, u"PersonName"_qs, u"DeadlineText"_qs}));
    EXPECT_EQ(item.Title(), u"Buy milk"_qs);
    EXPECT_EQ(item.TagIds(), QStringList{u"a"_qs});
    EXPECT_EQ(item.DeadlineText(), u"2 days left"_qs);
    EXPECT_FALSE(item.DeadlineIsUrgent());
    EXPECT_EQ(item.PersonPrefix(), u"Ann:"_qs);
    EXPECT_EQ(item.Row(), row);

    // The same row again: only the tag list, which is made afresh.
    item.Update(row, Today, english.Culture());
    EXPECT_EQ(seen.Take(), QStringList{u"TagIds"_qs});

    // Moves the deadline to the day before Today, which changes the text and also makes it urgent.
    // The when date is untouched, so IsToday stays true and is not in the expected list.
    TodoRow done = row;
    done.Title = std::nullopt;
    done.Status = u"completed"_qs;
    done.CompletedAt = u"2024-05-01T10:00:00Z"_qs;
    done.Deadline = u"2024-04-30"_qs;
    item.Update(done, Today, english.Culture());
    EXPECT_EQ(seen.Take(), (QStringList{u"Title"_qs, u"Status"_qs, u"CompletedAt"_qs, u"TagIds"_qs, u"Deadline"_qs,
                                        u"DeadlineText"_qs, u"DeadlineIsUrgent"_qs, u"Check"_qs}));
    // A row without a title is shown as empty text rather than as an absent value.
    EXPECT_EQ(item.Title(), u""_qs);
    EXPECT_EQ(item.Check(), TodoCheck::Completed);
    EXPECT_TRUE(item.DeadlineIsUrgent());

    // Setting the item's own tag list is no change; any other list is.
    item.SetTagIds(item.TagIds());
    EXPECT_TRUE(seen.Take().isEmpty());
    // A copy holding the same texts still notifies. Equal content is therefore not what suppresses
    // the notification; only handing back the item's own list does.
    item.SetTagIds(QStringList(item.TagIds()));
    EXPECT_EQ(seen.Take(), QStringList{u"TagIds"_qs});
}

TEST(TodoItemModel, ChecksIdsRowsAndCulture)
{
    LanguageScope english;
    EXPECT_EQ(ArgumentErrorOf([] { TodoItem item(u""_qs); }), u"id"_qs);
    TodoItem item(u"mine"_qs);
    TodoRow other = FullRow();
    // An item accepts only rows carrying its own id. The exception is checked twice, for its
    // message and for the name of the argument at fault.
    EXPECT_THROW_MESSAGE(item.Update(other, Today, english.Culture()), Quillmere::Foundation::ArgumentException,
                         u"Row t1 does not belong to item mine."_qs);
    EXPECT_EQ(ArgumentErrorOf([&] { item.Update(other, Today, english.Culture()); }), u"row"_qs);
    // With the id made to match, the row check passes and the missing culture is the only thing
    // left to reject.
    other.Id = u"mine"_qs;
    EXPECT_EQ(ArgumentErrorOf([&] { item.Update(other, Today, nullptr); }), u"culture"_qs);

    // A draft gets a generated id of 32 characters but has no stored row until its first Update,
    // so Row is empty while Status already reads open.
    const auto draft = TodoItem::New();
    EXPECT_TRUE(draft->IsNew());
    EXPECT_EQ(draft->Id().size(), 32);
    EXPECT_EQ(draft->Row(), std::nullopt);
    EXPECT_EQ(draft->Status(), u"open"_qs);
    EXPECT_TRUE(draft->CheckEnabled());
    EXPECT_EQ(draft->PersonPrefix(), std::nullopt);
}

TEST(TodoItemModel, IsTodayStatusAndTags)
{
    LanguageScope english;
    struct Case {
        QString name;
        std::optional<QString> when;
        std::optional<QString> deadline;
        std::optional<QString> dismissed;
        bool isToday;
    };
    // The when date decides first: today or earlier counts as today, and a later date keeps the
    // row out even if it is due today. With someday or no when date the deadline decides, once it
    // has been reached. A dismissal cancels that only if it is as recent as the deadline:
    // dismissed 2024-05-01 hides a deadline of the same day, dismissed 2024-04-01 does not. A
    // malformed deadline counts as none.
    const Case today[] = {
        {u"dated today"_qs, u"2024-05-01"_qs, {}, {}, true},
        {u"dated earlier"_qs, u"2024-04-01"_qs, {}, {}, true},
        {u"dated tomorrow, due today"_qs, u"2024-05-02"_qs, u"2024-05-01"_qs, {}, false},
        {u"someday, due today, dismissed"_qs, u"someday"_qs, u"2024-05-01"_qs, u"2024-05-01"_qs, false},
        {u"someday, due yesterday"_qs, u"someday"_qs, u"2024-04-30"_qs, {}, true},
        {u"no when, due today, an older dismissal"_qs, {}, u"2024-05-01"_qs, u"2024-04-01"_qs, true},
        {u"no when, due tomorrow"_qs, {}, u"2024-05-02"_qs, {}, false},
        {u"no when, malformed deadline"_qs, {}, u"2024-13-01"_qs, {}, false},
        {u"no when, no deadline"_qs, {}, {}, {}, false},
    };
    for (const Case& c : today) {
        SCOPED_TRACE(c.name.toStdString());
        TodoItem item(u"t"_qs);
        TodoRow row;
        row.Id = u"t"_qs;
        row.WhenDate = c.when;
        row.Deadline = c.deadline;
        row.DeadlineDismissed = c.dismissed;
        item.Update(row, Today, english.Culture());
        EXPECT_EQ(item.IsToday(), c.isToday);
    }

    // Month 13 and a date without dashes are both unreadable. They give no text and no urgency,
    // and Update does not throw.
    for (const QString& deadline : {u"2024-13-01"_qs, u"20240501"_qs}) {
        TodoItem item(u"t"_qs);
        TodoRow row;
        row.Id = u"t"_qs;
        row.Deadline = deadline;
        item.Update(row, Today, english.Culture());
        EXPECT_EQ(item.DeadlineText(), std::nullopt);
        EXPECT_FALSE(item.DeadlineIsUrgent());
    }

    // Status texts are matched by exact case, so "Completed" with a capital is not recognised and
    // falls back to Open.
    const std::pair<QString, TodoCheck> checks[] = {{u"completed"_qs, TodoCheck::Completed},
                                                    {u"canceled"_qs, TodoCheck::Canceled},
                                                    {u"open"_qs, TodoCheck::Open},
                                                    {u"Completed"_qs, TodoCheck::Open}};
    for (const auto& [status, check] : checks) {
        TodoItem item(u"t"_qs);
        TodoRow row;
        row.Id = u"t"_qs;
        row.Status = status;
        item.Update(row, Today, english.Culture());
        EXPECT_EQ(item.Check(), check) << status.toStdString();
    }

    // Tags from other devices that are not JSON count as none rather than breaking the row.
    const std::pair<std::optional<QString>, bool> tags[] = {
        {std::nullopt, false}, {u"[]"_qs, false}, {u"[\"a\"]"_qs, true},
        {u"  "_qs, false},     {u"{}"_qs, false}, {u"not json"_qs, false},
    };
    for (const auto& [text, hasTags] : tags) {
        SCOPED_TRACE(text.value_or(u"none"_qs).toStdString());
        TodoItem item(u"t"_qs);
        TodoRow row;
        row.Id = u"t"_qs;
        row.Tags = text;
        item.Update(row, Today, english.Culture());
        EXPECT_EQ(item.HasTags(), hasTags);
        // HasTags and the parsed list must agree for each input. "{}" is valid JSON but not a
        // list, so it counts as no tags.
        EXPECT_EQ(item.TagIds().isEmpty(), !hasTags);
    }
}

TEST(TodoItemModel, ShownCompletionUntilTheStoreHasIt)
{
    LanguageScope english;
    TodoItem item(u"t1"_qs);
    TodoRow row = FullRow();
    item.Update(row, Today, english.Culture());
    Notifications seen(item);

    // 10:15:30 on the fixed day at offset zero. The item stores it as text with seven fractional
    // digits and the offset written out, as expected below.
    const OffsetInstant at{Instant::FromDateAndTime(Today, 10, 15, 30), 0};
    // Shows the row as completed before any stored row says so. The first argument chooses between
    // completed (false) and canceled (true).
    item.ShowCompletion(false, at);
    EXPECT_EQ(seen.Take(), (QStringList{u"Status"_qs, u"CompletedAt"_qs, u"Check"_qs}));
    EXPECT_EQ(item.CompletedAt(), u"2024-05-01T10:15:30.0000000+00:00"_qs);
    EXPECT_EQ(item.PendingCompletion(), std::make_pair(u"completed"_qs, u"2024-05-01T10:15:30.0000000+00:00"_qs));
    // State follows the shown completion too, not just the last stored row, so code working from
    // the state sees the same status as the user.
    EXPECT_EQ(item.State().Status, u"completed"_qs);
    EXPECT_EQ(item.State().CompletedAt, item.CompletedAt());

    auto time = std::make_shared<Quillmere::Foundation::FakeTimeProvider>(Instant::FromDateAndTime(Today, 12, 0, 0));
    using Quillmere::Tasks::Sync::Client::LogbookPolicy;
    // The clock reads noon on the day of the completion. Under "Daily" a row completed that day is
    // still visible, while under "Immediately" it is already gone.
    EXPECT_EQ(item.DeferredVisibility(LogbookPolicy(u"Daily"_qs), time), true);
    EXPECT_EQ(item.DeferredVisibility(LogbookPolicy(u"Immediately"_qs), time), false);
    EXPECT_EQ(ArgumentErrorOf([&] { item.DeferredVisibility(LogbookPolicy(), nullptr); }), u"time"_qs);

    item.ShowCompletion(true, at);
    // CompletedAt is missing because the same instant is passed again; only the kind of completion
    // changes.
    EXPECT_EQ(seen.Take(), (QStringList{u"Status"_qs, u"Check"_qs}));
    EXPECT_EQ(item.Check(), TodoCheck::Canceled);

    item.ShowReopened();
    EXPECT_EQ(seen.Take(), (QStringList{u"Status"_qs, u"CompletedAt"_qs, u"Check"_qs}));
    EXPECT_EQ(item.PendingCompletion(), std::nullopt);
    // Nothing is pending after reopening, so the answer is empty, meaning no deferred decision at
    // all, which differs from false.
    EXPECT_EQ(item.DeferredVisibility(LogbookPolicy(u"Daily"_qs), time), std::nullopt);

    // The next stored row clears a shown completion.
    item.ShowCompletion(false, at);
    // The stored row is still open, and it wins: the shown completion is dropped and Status goes
    // back to open, even though nothing was reopened explicitly.
    item.Update(row, Today, english.Culture());
    EXPECT_EQ(item.PendingCompletion(), std::nullopt);
    EXPECT_EQ(item.Status(), u"open"_qs);
}

TEST(TodoItemModel, StateTakesPlannerFieldsFromTheItemAndTheRow)
{
    LanguageScope english;
    TodoItem item(u"t1"_qs);
    // State can be asked for before any row has arrived; fields taken from the row then have plain
    // defaults.
    EXPECT_FALSE(item.State().Inbox);
    TodoRow row = FullRow();
    // These fields are added to the full row because State has to carry them over as well. With
    // Inbox true, the result differs from the default checked above.
    row.Inbox = true;
    row.ContactId = u"c"_qs;
    row.DeadlineDismissed = u"2024-05-03"_qs;
    row.RepeatRule = u"{}"_qs;
    row.SeriesId = u"s"_qs;
    item.Update(row, Today, english.Culture());
    const auto state = item.State();
    EXPECT_EQ(state.Id, u"t1"_qs);
    EXPECT_EQ(state.WhenDate, row.WhenDate);
    EXPECT_EQ(state.Deadline, row.Deadline);
    EXPECT_EQ(state.Reminder, row.Reminder);
    EXPECT_EQ(state.RepeatRule, row.RepeatRule);
    EXPECT_EQ(state.SeriesId, row.SeriesId);
    // The state holds the parsed list, not the JSON text "[\"a\"]" stored in the row.
    EXPECT_EQ(state.TagIds, QStringList{u"a"_qs});
    EXPECT_TRUE(state.Inbox);
    EXPECT_EQ(state.ContactId, u"c"_qs);
    EXPECT_EQ(state.DeadlineDismissed, u"2024-05-03"_qs);
}

TEST(RowModels, HeadersHeadingsAndProjects)
{
    HeaderEntry entry;
    entry.HeaderKey = u"project:p"_qs;
    entry.Title = u"Garden"_qs;
    entry.Fraction = 0.25;
    entry.ProjectId = u"p"_qs;
    GroupHeader header(entry);
    EXPECT_EQ(header.Key(), u"project:p"_qs);
    EXPECT_EQ(header.Fraction(), 0.25);
    Notifications headerSeen(header);
    int invoked = 0, links = 0;
    QObject::connect(&header, &GroupHeader::Invoked, [&] { ++invoked; });
    QObject::connect(&header, &GroupHeader::LinkInvoked, [&] { ++links; });
    // Updating with an equal entry is silent, so a refresh that changes nothing causes no
    // notifications.
    header.Update(entry);
    EXPECT_TRUE(headerSeen.Take().isEmpty());
    header.RaiseInvoked();
    EXPECT_EQ(invoked, 1);
    // Drops the project and adds a link. The header must then ignore RaiseInvoked but still pass
    // on RaiseLinkInvoked, which shows that the two signals are independent.
    entry.ProjectId = std::nullopt;
    entry.Link = u"Show more"_qs;
    entry.Count = 3;
    header.Update(entry);
    EXPECT_EQ(headerSeen.Take(), (QStringList{u"Count"_qs, u"ProjectId"_qs, u"Link"_qs}));
    header.RaiseInvoked();
    EXPECT_EQ(invoked, 1); // no project: nothing
    header.RaiseLinkInvoked();
    EXPECT_EQ(links, 1);

    // A draft heading starts in editing and has no rank; the rank arrives with its first stored
    // row.
    auto draft = HeadingItem::Draft();
    EXPECT_TRUE(draft->IsEditing());
    EXPECT_EQ(draft->Rank(), std::nullopt);
    Notifications headingSeen(*draft);
    QStringList committed;
    int canceled = 0;
    QObject::connect(draft.get(), &HeadingItem::Committed, [&](const QString& title) { committed.append(title); });
    QObject::connect(draft.get(), &HeadingItem::EditCanceled, [&] { ++canceled; });
    HeadingRow headingRow;
    // The stored row takes over the id of the draft, so the same item goes on representing the
    // heading after it is saved.
    headingRow.Id = draft->Id();
    headingRow.ProjectId = u"p"_qs;
    headingRow.Rank = u"M"_qs;
    draft->Update(headingRow);
    EXPECT_EQ(headingSeen.Take(), QStringList{u"Rank"_qs}); // an absent title is the empty text
    // Raising the commit only signals the title. Cancelling straight afterwards still signals too,
    // so both counts end at one.
    draft->RaiseCommitted(u"Later"_qs);
    draft->CancelEdit();
    EXPECT_EQ(committed, QStringList{u"Later"_qs});
    EXPECT_EQ(canceled, 1);
    EXPECT_EQ(ArgumentErrorOf([] { HeadingItem item(u""_qs); }), u"id"_qs);

    ProjectItem project(u"p"_qs);
    Notifications projectSeen(project);
    ProjectEntry projectEntry;
    projectEntry.Row.Id = u"p"_qs;
    projectEntry.Row.Title = u"Garden"_qs;
    projectEntry.Fraction = 0.5;
    projectEntry.Subtitle = u"Home"_qs;
    project.Update(projectEntry);
    // The id is fixed by the constructor and is not notified; the three changed values are, each
    // once. Repeating the same entry below notifies nothing.
    EXPECT_EQ(projectSeen.Take(), (QStringList{u"Title"_qs, u"Fraction"_qs, u"Subtitle"_qs}));
    project.Update(projectEntry);
    EXPECT_TRUE(projectSeen.Take().isEmpty());
    EXPECT_EQ(ArgumentErrorOf([] { ProjectItem item(u""_qs); }), u"id"_qs);
}

namespace {

// One line of the table below. The cases use positional initialisation, so inserting or moving a
// field here means changing each case as well.
struct PresentationCase {
    QString name;
    RowContext context;
    std::optional<QString> when;
    QString status;
    // Expected
    std::optional<QString> capsule;
    // The flags from here on are neighbours of the same type in the initialisers, so swapping two
    // of them would still compile and only show up as a wrong expectation.
    bool faint;
    bool checkEnabled;
    bool newMark;
    // Compared only on the item after Apply, not on the appearance returned by For.
    bool isToday;
};

// The baseline context: today mark shown, check usable, everything else at its default. A case
// then names only what differs from it.
RowContext Context(RowView view)
{
    RowContext context;
    context.View = view;
    context.ShowsTodayMark = true;
    context.CheckEnabled = true;
    return context;
}

// Takes the context by value and returns the changed copy, so cases can start from the same
// baseline without affecting each other.
RowContext With(RowContext context, const std::function<void(RowContext&)>& change)
{
    change(context);
    return context;
}

} // namespace

TEST(RowPresentationTable, EachViewPresentsTheRowItsOwnWay)
{
    LanguageScope english;
    const QString inTwoDays = u"2024-05-03"_qs; // a Friday
    // A future date becomes a capsule in the project, area, tag, search and quick find views, but
    // not in today, upcoming, anytime or trash; a capsule given by the context replaces the date.
    // Someday makes the check faint in an area, but in the someday list only when the context asks
    // for it. The new mark needs three things together: the context flag, the today view and an
    // open row. Quick find disables the check even though its context enables it.
    const PresentationCase cases[] = {
        {u"project: capsule of a future date"_qs, Context(RowView::Project), inTwoDays, u"open"_qs, u"Fri"_qs, false,
         true, false, false},
        {u"area"_qs, Context(RowView::Area), inTwoDays, u"open"_qs, u"Fri"_qs, false, true, false, false},
        {u"tag"_qs, Context(RowView::Tag), inTwoDays, u"open"_qs, u"Fri"_qs, false, true, false, false},
        {u"search"_qs, Context(RowView::Search), inTwoDays, u"open"_qs, u"Fri"_qs, false, true, false, false},
        {u"today: no capsule"_qs, Context(RowView::Today), inTwoDays, u"open"_qs, std::nullopt, false, true, false,
         false},
        {u"upcoming: no capsule"_qs, Context(RowView::Upcoming), inTwoDays, u"open"_qs, std::nullopt, false, true,
         false, false},
        {u"anytime: no capsule"_qs, Context(RowView::Anytime), inTwoDays, u"open"_qs, std::nullopt, false, true, false,
         false},
        {u"project: the entry's own capsule"_qs,
         With(Context(RowView::Project), [](auto& c) { c.Capsule = u"Ended"_qs; }), inTwoDays, u"open"_qs, u"Ended"_qs,
         false, true, false, false},
        {u"area: someday is faint"_qs, Context(RowView::Area), u"someday"_qs, u"open"_qs, std::nullopt, true, true,
         false, false},
        {u"someday list: not faint by itself"_qs, Context(RowView::Someday), u"someday"_qs, u"open"_qs, std::nullopt,
         false, true, false, false},
        {u"someday list asking for faint checks"_qs,
         With(Context(RowView::Someday), [](auto& c) { c.FaintCheck = true; }), u"someday"_qs, u"open"_qs, std::nullopt,
         true, true, false, false},
        {u"today: new mark on an open row"_qs, With(Context(RowView::Today), [](auto& c) { c.HasNewMark = true; }),
         u"2024-05-01"_qs, u"open"_qs, std::nullopt, false, true, true, true},
        {u"today: no new mark when completed"_qs, With(Context(RowView::Today), [](auto& c) { c.HasNewMark = true; }),
         u"2024-05-01"_qs, u"completed"_qs, std::nullopt, false, true, false, true},
        {u"inbox: no new mark"_qs, With(Context(RowView::Inbox), [](auto& c) { c.HasNewMark = true; }),
         u"2024-05-01"_qs, u"open"_qs, std::nullopt, false, true, false, true},
        {u"a list without the today mark"_qs, With(Context(RowView::Today), [](auto& c) { c.ShowsTodayMark = false; }),
         u"2024-05-01"_qs, u"open"_qs, std::nullopt, false, true, false, false},
        {u"quick find disables the check"_qs, Context(RowView::QuickFind), inTwoDays, u"open"_qs, u"Fri"_qs, false,
         false, false, false},
        {u"a list that disables the check"_qs, With(Context(RowView::Trash), [](auto& c) { c.CheckEnabled = false; }),
         inTwoDays, u"open"_qs, std::nullopt, false, false, false, false},
    };
    for (const PresentationCase& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        TodoRow row;
        row.Id = u"t"_qs;
        row.WhenDate = c.when;
        row.Status = c.status;
        // Copied because the case is const. Subtitle and highlight are set alike for each case,
        // since they must pass through unchanged whatever the view.
        RowContext context = c.context;
        context.Subtitle = u"Garden"_qs;
        context.Highlight = u"milk"_qs;
        const RowAppearance appearance = RowPresentation::For(context, row, Today, english.Culture());
        EXPECT_EQ(appearance.Capsule, c.capsule);
        EXPECT_EQ(appearance.FaintCheck, c.faint);
        EXPECT_EQ(appearance.CheckEnabled, c.checkEnabled);
        EXPECT_EQ(appearance.HasNewMark, c.newMark);
        EXPECT_EQ(appearance.Subtitle, u"Garden"_qs);
        EXPECT_EQ(appearance.Highlight, u"milk"_qs);

        TodoItem item(u"t"_qs);
        // The same inputs go through Apply on a fresh item, so a value that For computes but Apply
        // fails to hand over would be caught.
        RowPresentation::Apply(&item, context, row, Today, english.Culture(), std::nullopt);
        EXPECT_EQ(item.Capsule(), c.capsule);
        EXPECT_EQ(item.FaintCheck(), c.faint);
        EXPECT_EQ(item.CheckEnabled(), c.checkEnabled);
        EXPECT_EQ(item.HasNewMark(), c.newMark);
        EXPECT_EQ(item.IsToday(), c.isToday);
        EXPECT_EQ(item.Subtitle(), u"Garden"_qs);
        EXPECT_EQ(item.Highlight(), u"milk"_qs);
    }
}

TEST(RowPresentationTable, SeriesDecideTheRepeatMarkAndAWaitingTemplatesDeadline)
{
    LanguageScope english;
    TodoRow row;
    row.Id = u"t"_qs;
    row.RepeatRule = u"{\"mode\":\"schedule\"}"_qs;
    // 30 days before Today, so it would read as overdue. That makes it visible when the waiting
    // template suppresses it.
    row.Deadline = u"2024-04-01"_qs; // long past
    SeriesSnapshot templ;
    templ.TemplateId = u"t"_qs;
    templ.Role = u"template"_qs;
    templ.DeadlineWaiting = true;
    const RowContext context = Context(RowView::Repeating);

    TodoItem item(u"t"_qs);
    RowPresentation::Apply(&item, context, row, Today, english.Culture(), templ);
    // A waiting deadline gives an empty text, not an absent one as a malformed deadline does, and
    // it is not urgent however old the date is.
    EXPECT_EQ(item.DeadlineText(), u""_qs);
    EXPECT_FALSE(item.DeadlineIsUrgent());
    EXPECT_FALSE(item.Repeats()); // the template carries the rule but not the mark
    EXPECT_EQ(item.Series(), templ);

    // Applying the same again changes nothing but the fresh tag list.
    Notifications seen(item);
    RowPresentation::Apply(&item, context, row, Today, english.Culture(), templ);
    EXPECT_EQ(seen.Take(), QStringList{u"TagIds"_qs});

    SeriesSnapshot copy;
    copy.TemplateId = u"s#0"_qs;
    copy.Role = u"copy"_qs;
    // With the rule gone from the row, the repeat mark can come only from the copy role of the
    // series. The deadline no longer waits either, so the same date now reads "30 days ago" and is
    // urgent.
    row.RepeatRule = std::nullopt;
    RowPresentation::Apply(&item, context, row, Today, english.Culture(), copy);
    EXPECT_TRUE(item.Repeats());
    EXPECT_EQ(item.DeadlineText(), u"30 days ago"_qs);
    EXPECT_TRUE(item.DeadlineIsUrgent());
    // Applying without a series must clear the earlier one, otherwise a reused item would keep the
    // repeat mark of its previous row.
    RowPresentation::Apply(&item, context, row, Today, english.Culture(), std::nullopt);
    EXPECT_FALSE(item.Repeats());
    EXPECT_EQ(item.Series(), std::nullopt);

    EXPECT_EQ(ArgumentErrorOf([&] { RowPresentation::Apply(nullptr, context, row, Today, english.Culture(), {}); }),
              u"item"_qs);
    // The pointer overload exists beside the reference one, so null can be passed here. Each
    // missing argument is reported under its own parameter name.
    EXPECT_EQ(ArgumentErrorOf([&] { RowPresentation::For(nullptr, &row, Today, english.Culture()); }), u"context"_qs);
    EXPECT_EQ(ArgumentErrorOf([&] { RowPresentation::For(&context, nullptr, Today, english.Culture()); }), u"row"_qs);
    EXPECT_EQ(ArgumentErrorOf([&] { RowPresentation::For(context, row, Today, nullptr); }), u"culture"_qs);
    // Booleans print capitalised, and absent texts print as nothing after the equals sign.
    EXPECT_EQ(context.ToString(), u"RowContext { View = Repeating, ShowsTodayMark = True, CheckEnabled = True, "
                                  "FaintCheck = False, Subtitle = , Highlight = , Capsule = , HasNewMark = False }"_qs);
}

TEST(SearchTextMatches, NonOverlappingOrdinalIgnoringCase)
{
    using Ranges = QList<std::pair<int, int>>;
    // Ranges are pairs of start and length. The query is trimmed first, so " milk " also matches
    // at the very start and end: {0, 4}, then {9, 4} after "Milk and ".
    EXPECT_EQ(SearchText::Matches(u"Milk and MILK"_qs, u" milk "_qs), (Ranges{{0, 4}, {9, 4}}));
    // The search continues behind a match, giving starts 0 and 2; an overlapping match at 1 is not
    // reported.
    EXPECT_EQ(SearchText::Matches(u"aaaa"_qs, u"aa"_qs), (Ranges{{0, 2}, {2, 2}}));
    // Case is ignored beyond Latin letters too. The second word starts at 5, after four letters
    // and a space.
    EXPECT_EQ(SearchText::Matches(u"Ёлка ёлка"_qs, u"ёЛ"_qs), (Ranges{{0, 2}, {5, 2}}));
    // A query that is blank after trimming matches nothing, rather than matching at each position.
    EXPECT_TRUE(SearchText::Matches(u"milk"_qs, u"  "_qs).isEmpty());
    EXPECT_TRUE(SearchText::Matches(u""_qs, u"milk"_qs).isEmpty());
    EXPECT_TRUE(SearchText::Matches(u"mil"_qs, u"milk"_qs).isEmpty());
}
