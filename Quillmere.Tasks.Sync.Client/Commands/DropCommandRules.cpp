/*
 * Decides where dragged to-dos may land and which fields a drop writes. A drop within a list goes
 * through Accepts, then Change, which combines a destination placement with the date and inbox
 * fields the view implies; a drop on the sidebar is parsed by SidebarTarget and planned by
 * SidebarChange. Both planners collect their writes in Pairs, which skips values that are already
 * current, so a drop that alters nothing gives no change. Group keys such as "project:p7" or
 * "day:2024-05-10" carry the destination as text.
 */
#include "Quillmere.Tasks.Sync.Client/Commands/DropCommandRules.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sync.Client/Commands/Arguments.h"
#include "Quillmere.Tasks.Sync.Client/FieldJson.h"

namespace Quillmere::Tasks::Sync::Client::Commands {

using Foundation::ArgumentNullException;
using Foundation::Date;

namespace {

const QString ProjectPrefix = QStringLiteral("project:");
const QString AreaPrefix = QStringLiteral("area:");
const QString Evening = QStringLiteral("evening");

// A missing key matches no prefix, so callers need no check of their own before reading the key
// after a match.
bool StartsWith(const std::optional<QString>& key, const QString& prefix)
{
    return key && key->startsWith(prefix, Qt::CaseSensitive);
}

bool IsEvening(const std::optional<QString>& key)
{
    return key && *key == Evening;
}

bool NonEmpty(const std::optional<QString>& text)
{
    return text && !text->isEmpty();
}

// Stricter than a plain emptiness test: text made only of white space counts as blank too.
bool Blank(const std::optional<QString>& text)
{
    return !text || text->trimmed().isEmpty();
}

// Plans (field, value) with its inverse (field, current) when the two JSON texts differ.
class Pairs {
public:
    explicit Pairs(const QString& id) : m_change{id, {}, {}} {}

    // The comparison is on JSON text, so both sides must be produced by the same FieldJson
    // formatting or an equal value would be written again.
    void Set(const QString& field, const QString& value, const QString& current)
    {
        if (value == current)
            return;
        m_change.Fields.append({field, value});
        m_change.Inverse.append({field, current});
    }
    bool Empty() const { return m_change.Fields.isEmpty(); }
    std::optional<FieldChange> Result() const
    {
        if (Empty())
            return std::nullopt;
        return m_change;
    }

private:
    FieldChange m_change;
};

// Project, heading, area and rank form one JSON value. A change to any of them writes all four,
// and the inverse restores all four together.
QString CurrentPlacement(const TodoRow& row)
{
    return FieldJson::Of(TodoPlacement{row.ProjectId, row.HeadingId, row.AreaId, row.Rank});
}

const QString& NoneJson()
{
    static const QString text = FieldJson::Of(std::optional<QString>());
    return text;
}

// The placement pair of a sidebar drop: nothing when the row already sits directly in the
// destination and nothing else changes; otherwise the destination with the given key (or the row's).
void AddSidebarPlacement(Pairs& pairs, const TodoRow& row, const std::optional<QString>& projectId,
                         const std::optional<QString>& areaId, const std::optional<QString>& rank)
{
    // This must run after the other fields are set, because it looks at whether any were written.
    // A trashed row dropped on its own project already has a "trashed" write, so it gets the new
    // rank as well; an untrashed row that sits there directly with nothing to change keeps its
    // rank.
    if (row.ProjectId == projectId && row.AreaId == areaId && !row.HeadingId && pairs.Empty())
        return;
    const TodoPlacement placement{projectId, std::nullopt, areaId, rank ? rank : row.Rank};
    pairs.Set(QStringLiteral("placement"), FieldJson::Of(placement), CurrentPlacement(row));
}

} // namespace

// The views listed here are the ones Accepts can say yes to; any other view is turned down before
// its group key is looked at.
bool DropCommandRules::CanSort(DropListView view)
{
    switch (view) {
    case DropListView::Inbox:
    case DropListView::Today:
    case DropListView::Upcoming:
    case DropListView::Anytime:
    case DropListView::Someday:
    case DropListView::Project:
    case DropListView::Area:
        return true;
    default:
        return false;
    }
}

// A month group stands for its first day: "month:2024-05" becomes "2024-05-01". Any other kind of
// key gives none, and so does date text that can't be parsed.
std::optional<Date> DropCommandRules::TryDay(const std::optional<QString>& groupKey)
{
    if (!groupKey)
        return std::nullopt;
    QString text;
    if (groupKey->startsWith(u"day:"))
        text = groupKey->mid(4);
    else if (groupKey->startsWith(u"month:"))
        text = groupKey->mid(6) + QStringLiteral("-01");
    else
        return std::nullopt;
    return Date::ParseIso(text);
}

// The size test demands an id after the prefix: "project:p7" names an owner, a bare "project:"
// does not.
bool DropCommandRules::OwnerGroup(const std::optional<QString>& groupKey)
{
    return (StartsWith(groupKey, ProjectPrefix) && groupKey->size() > ProjectPrefix.size()) ||
           (StartsWith(groupKey, AreaPrefix) && groupKey->size() > AreaPrefix.size());
}

std::optional<QString> DropCommandRules::TargetDate(const DropListTarget& target)
{
    if (target.View != DropListView::Upcoming)
        return std::nullopt;
    const auto day = TryDay(target.GroupKey);
    if (!day)
        return std::nullopt;
    return day->ToIso();
}

bool DropCommandRules::Accepts(DropListView view, const DropListTarget* target)
{
    if (!target)
        throw ArgumentNullException(QStringLiteral("target"));
    // A list with hidden rows takes no drops. The view passed in must also be the target's own,
    // which keeps a drag from one list out of another.
    if (view != target->View || !CanSort(view) || target->HasHiddenRows)
        return false;
    const auto& key = target->GroupKey;
    switch (target->View) {
    case DropListView::Inbox:
    case DropListView::Someday:
        return !key;
    case DropListView::Today:
        // The evening group needs the target's date, because Change writes that date for evening
        // drops.
        return !key || OwnerGroup(key) || (IsEvening(key) && target->Today);
    case DropListView::Upcoming:
        return TryDay(key).has_value();
    case DropListView::Anytime:
        return !key || OwnerGroup(key);
    case DropListView::Project:
        return !key && NonEmpty(target->ProjectId);
    case DropListView::Area:
        // Within an area, a group key names its owner itself; ungrouped rows depend on the view's
        // own area id.
        return OwnerGroup(key) || (!key && NonEmpty(target->AreaId));
    default:
        return false;
    }
}

// Works out the owner only. The rank is left empty in every result, and Change fills it in.
TodoPlacement DropCommandRules::DestinationPlacement(const TodoRow& row, const DropListTarget& target)
{
    const auto& key = target.GroupKey;
    if (target.View == DropListView::Project)
        return TodoPlacement{target.ProjectId, target.HeadingId, std::nullopt, std::nullopt};

    // In these cases the list is arranged by owner, so the drop position decides project and area.
    // Today counts when the key names an owner, or when it has no key but the list is grouped.
    const bool owned = target.View == DropListView::Anytime || target.View == DropListView::Area ||
                       (target.View == DropListView::Today && (OwnerGroup(key) || (!key && target.GroupedToday)));
    // Elsewhere the drop only reorders, and the row keeps its project, heading and area.
    if (!owned)
        return TodoPlacement{row.ProjectId, row.HeadingId, row.AreaId, std::nullopt};

    if (StartsWith(key, ProjectPrefix)) {
        const QString projectId = key->mid(ProjectPrefix.size());
        // A heading belongs to its project, so it is kept only when the row stays there. Moving
        // from "p1" to "project:p7" drops the heading.
        const std::optional<QString> heading = row.ProjectId == projectId ? row.HeadingId : std::nullopt;
        return TodoPlacement{projectId, heading, std::nullopt, std::nullopt};
    }
    std::optional<QString> area;
    if (StartsWith(key, AreaPrefix))
        area = key->mid(AreaPrefix.size());
    else if (target.View == DropListView::Area)
        area = target.AreaId;
    // With no group key, Anytime and grouped Today give no area, so the drop takes the to-do out
    // of both its project and its area.
    return TodoPlacement{std::nullopt, std::nullopt, area, std::nullopt};
}

std::optional<FieldChange> DropCommandRules::Change(const TodoRow* row, const DropListTarget* target,
                                                    const QString& rank)
{
    if (!row)
        throw ArgumentNullException(QStringLiteral("row"));
    if (!target)
        throw ArgumentNullException(QStringLiteral("target"));
    Arguments::RequireText(rank, QStringLiteral("rank"));
    // The target is checked again here, so a caller that skipped Accepts gets no change for a
    // place that takes no drops.
    if (!Accepts(target->View, target))
        return std::nullopt;

    if (target->View == DropListView::Inbox) {
        const DropSidebarTarget inbox{DropListView::Inbox, std::nullopt};
        // The sidebar rule does the full move into the Inbox: out of the trash, dates and reminder
        // cleared, owner removed. It gives none when the row is already like that, and the code
        // below then just writes the new rank. The minimum date is a filler, as only the Today
        // case reads that argument.
        if (auto change = SidebarChange(row, &inbox, Date::MinValue(), rank))
            return change;
    }

    Pairs pairs(row->Id);
    // The placement nearly always differs because of the new rank; dropping a row back with the
    // same rank and owner writes nothing.
    TodoPlacement placement = DestinationPlacement(*row, *target);
    placement.Rank = rank;
    pairs.Set(QStringLiteral("placement"), FieldJson::Of(placement), CurrentPlacement(*row));

    const QString whenDate = FieldJson::Of(row->WhenDate);
    const QString whenEvening = FieldJson::Of(row->WhenEvening);
    if (const auto day = TargetDate(*target)) {
        // Upcoming groups are whole days, so the evening flag is cleared along with the new date.
        pairs.Set(QStringLiteral("when_date"), FieldJson::Of(*day), whenDate);
        pairs.Set(QStringLiteral("when_evening"), FieldJson::Of(false), whenEvening);
    } else if (target->View == DropListView::Today) {
        // Only the evening group writes a date. A drop elsewhere in Today clears the evening flag
        // and leaves when_date alone, so a to-do listed there for another reason gets no date from
        // being reordered.
        const bool evening = IsEvening(target->GroupKey);
        if (evening && target->Today)
            pairs.Set(QStringLiteral("when_date"), FieldJson::Of(target->Today->ToIso()), whenDate);
        pairs.Set(QStringLiteral("when_evening"), FieldJson::Of(evening), whenEvening);
    }

    // Being dropped in one of the other lists counts as sorting the to-do, so it leaves the Inbox.
    // For Inbox and Someday the field is not touched here.
    if (target->View != DropListView::Inbox && target->View != DropListView::Someday)
        pairs.Set(QStringLiteral("inbox"), FieldJson::Of(false), FieldJson::Of(row->Inbox));
    return pairs.Result();
}

std::optional<NewTodoPlace> DropCommandRules::PlusButtonPlace(const DropListTarget& target)
{
    // New to-dos follow the same test as drops, so a place that refuses a drop offers no place for
    // the button either.
    if (!Accepts(target.View, &target))
        return std::nullopt;

    NewTodoPlace place;
    switch (target.View) {
    case DropListView::Inbox:
        place = NewTodoPlace::InInbox();
        break;
    case DropListView::Today:
        // Accepts lets Today through without a date for the groups other than evening, but a new
        // to-do there can't be planned without one.
        if (!target.Today)
            return std::nullopt;
        place = NewTodoPlace::Today(*target.Today, IsEvening(target.GroupKey));
        break;
    case DropListView::Upcoming:
        place.WhenDate = TargetDate(target);
        break;
    case DropListView::Someday:
        place = NewTodoPlace::Someday();
        break;
    case DropListView::Project:
        place.ProjectId = target.ProjectId;
        place.HeadingId = target.HeadingId;
        break;
    case DropListView::Area:
        place.AreaId = target.AreaId;
        break;
    case DropListView::Anytime:
        place = NewTodoPlace::Sorted();
        break;
    default:
        return std::nullopt;
    }

    const auto& key = target.GroupKey;
    // The group's owner is laid over the place chosen by the view. In area "a1" under "project:p7"
    // the place gets project p7 and loses the area, which keeps the project as its single owner.
    if (StartsWith(key, ProjectPrefix)) {
        place.ProjectId = key->mid(ProjectPrefix.size());
        place.AreaId.reset();
        place.Inbox.reset();
    } else if (StartsWith(key, AreaPrefix)) {
        place.AreaId = key->mid(AreaPrefix.size());
        place.Inbox.reset();
    }
    return place;
}

std::optional<DropSidebarTarget> DropCommandRules::SidebarTarget(const std::optional<QString>& key)
{
    if (!key)
        return std::nullopt;
    // Only the first colon separates kind from id, so "project:a:b" gives the id "a:b". A key with
    // no colon or a blank id names no target.
    const qsizetype colon = key->indexOf(u':');
    if (colon < 0)
        return std::nullopt;
    const QString kind = key->left(colon);
    const QString id = key->mid(colon + 1);
    if (Blank(id))
        return std::nullopt;
    if (kind == u"project")
        return DropSidebarTarget{DropListView::Project, id};
    if (kind == u"area")
        return DropSidebarTarget{DropListView::Area, id};
    if (kind == u"person")
        return DropSidebarTarget{DropListView::Person, id};
    if (kind != u"list")
        return std::nullopt;
    // The fixed lists carry no id in the target, which is what AcceptsSidebar requires of them.
    if (id == u"inbox")
        return DropSidebarTarget{DropListView::Inbox, std::nullopt};
    if (id == u"today")
        return DropSidebarTarget{DropListView::Today, std::nullopt};
    if (id == u"anytime")
        return DropSidebarTarget{DropListView::Anytime, std::nullopt};
    if (id == u"someday")
        return DropSidebarTarget{DropListView::Someday, std::nullopt};
    if (id == u"trash")
        return DropSidebarTarget{DropListView::Trash, std::nullopt};
    return std::nullopt;
}

// Targets can be built without SidebarTarget, so the pairing of view and id is tested here: fixed
// lists must have no id, owners and people must have one that isn't blank.
bool DropCommandRules::AcceptsSidebar(const DropSidebarTarget& target)
{
    switch (target.View) {
    case DropListView::Inbox:
    case DropListView::Today:
    case DropListView::Anytime:
    case DropListView::Someday:
    case DropListView::Trash:
        return !target.Id;
    case DropListView::Project:
    case DropListView::Area:
    case DropListView::Person:
        return !Blank(target.Id);
    default:
        return false;
    }
}

// These are the views for which SidebarChange plans a placement, and so the ones where a rank
// passed to it has an effect.
bool DropCommandRules::PlacesSidebar(const DropSidebarTarget& target)
{
    return target.View == DropListView::Inbox || target.View == DropListView::Project ||
           target.View == DropListView::Area;
}

// Each view writes only the fields it implies, and rank may be none, in which case the row's own
// rank is kept.
std::optional<FieldChange> DropCommandRules::SidebarChange(const TodoRow* row, const DropSidebarTarget* target,
                                                           Date today, const std::optional<QString>& rank)
{
    if (!row)
        throw ArgumentNullException(QStringLiteral("row"));
    if (!target)
        throw ArgumentNullException(QStringLiteral("target"));
    if (row->Deleted || !AcceptsSidebar(*target))
        return std::nullopt;

    Pairs pairs(row->Id);
    // The current values are turned into JSON once, to serve both for the comparison and as the
    // inverse.
    const QString trashed = FieldJson::Of(row->Trashed);
    const QString inbox = FieldJson::Of(row->Inbox);
    const QString whenDate = FieldJson::Of(row->WhenDate);
    const QString whenEvening = FieldJson::Of(row->WhenEvening);
    const QString reminder = FieldJson::Of(row->Reminder);
    const QString yes = FieldJson::Of(true);
    const QString no = FieldJson::Of(false);
    // Any fixed list except Trash, and any project or area, also brings the row back from the
    // trash.
    const auto out = [&](bool toInbox) {
        pairs.Set(QStringLiteral("trashed"), no, trashed);
        pairs.Set(QStringLiteral("inbox"), toInbox ? yes : no, inbox);
    };
    // Moving to a new When clears the evening flag each time; the reminder goes too unless the
    // caller keeps it.
    const auto dates = [&](const QString& when, bool clearReminder) {
        pairs.Set(QStringLiteral("when_date"), when, whenDate);
        pairs.Set(QStringLiteral("when_evening"), no, whenEvening);
        if (clearReminder)
            pairs.Set(QStringLiteral("reminder"), NoneJson(), reminder);
    };

    switch (target->View) {
    case DropListView::Person:
        pairs.Set(QStringLiteral("contact_id"), FieldJson::Of(target->Id), FieldJson::Of(row->ContactId));
        break;
    case DropListView::Trash:
        // Only the flag is written, so the row keeps its project, dates and person while in the
        // trash.
        pairs.Set(QStringLiteral("trashed"), yes, trashed);
        break;
    case DropListView::Inbox:
        out(true);
        dates(NoneJson(), true);
        // The placement comes last so that it sees the writes above: a dated to-do dropped on the
        // Inbox already has changes, and therefore also takes the given rank.
        AddSidebarPlacement(pairs, *row, std::nullopt, std::nullopt, rank);
        break;
    case DropListView::Today:
        out(false);
        // The reminder stays, since the to-do still has a day on which it can apply.
        dates(FieldJson::Of(today.ToIso()), false);
        break;
    case DropListView::Anytime:
        out(false);
        dates(NoneJson(), true);
        break;
    case DropListView::Someday:
        out(false);
        dates(FieldJson::Of(QStringLiteral("someday")), true);
        break;
    case DropListView::Project:
        out(false);
        // Dates are left as they are: a change of project or area does not alter when the to-do is
        // planned.
        AddSidebarPlacement(pairs, *row, target->Id, std::nullopt, rank);
        break;
    case DropListView::Area:
        out(false);
        AddSidebarPlacement(pairs, *row, std::nullopt, target->Id, rank);
        break;
    default:
        return std::nullopt;
    }
    return pairs.Result();
}

} // namespace Quillmere::Tasks::Sync::Client::Commands
