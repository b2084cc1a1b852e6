/*
 * Holds the state of one to-do row and announces its changes to the views bound to it. Update
 * passes a stored row to Apply, which derives the display values and writes them through the
 * setters, each raising propertyChanged under its property name. ShowCompletion and ShowReopened
 * change the same fields ahead of the store, and the next applied row replaces what they showed.
 * State gathers the fields back into the form the commands take.
 */
#include "Quillmere.Tasks.App/Lists/TodoItem.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/Json.h"
#include "Quillmere.Tasks.App/Controls/DeadlineText.h"
#include "Quillmere.Tasks.App/Lists/RowModelSetter.h"
#include "Quillmere.Tasks.Sync.Client/DeviceClock.h"
#include "Quillmere.Tasks.Sync.Client/LogbookPolicy.h"
#include "Quillmere.Tasks.Sync.Client/TagTree.h"

namespace Quillmere::Tasks::App {

using Foundation::Date;

namespace {

// A tags text with at least one element. Rows arrive from other devices, so a text that is not JSON
// counts as no tags instead of breaking every list that shows the row.
bool HasAnyTag(const std::optional<QString>& tags)
{
    if (!tags || tags->trimmed().isEmpty())
        return false;
    try {
        const Foundation::JsonValue value = Foundation::JsonReader::Parse(*tags);
        return value.IsArray() && !value.Elements().isEmpty();
    } catch (const Foundation::Exception&) {
        return false;
    }
}

// Decides whether the row is due. A readable When date settles it alone: planned for tomorrow with
// a deadline today is not due. The deadline is consulted only when there is no When date or it is
// "someday"; any other unreadable text means not due.
bool DueToday(const Sync::Client::TodoRow& row, Date today)
{
    if (const std::optional<Date> when = DeadlineText::TryDate(row.WhenDate))
        return today >= *when;
    if (row.WhenDate && *row.WhenDate != u"someday")
        return false;
    // The dismissal holds the deadline text it was made for, so moving the deadline to another day
    // makes it count again.
    if (!row.Deadline || row.Deadline == row.DeadlineDismissed)
        return false;
    const std::optional<Date> deadline = DeadlineText::TryDate(row.Deadline);
    return deadline && today >= *deadline;
}

// A status other than these two, including an unknown one, shows as an open box.
TodoCheck CheckOf(const QString& status)
{
    if (status == u"completed")
        return TodoCheck::Completed;
    if (status == u"canceled")
        return TodoCheck::Canceled;
    return TodoCheck::Open;
}

} // namespace

TodoItem::TodoItem(const QString& id, QObject* parent) : QObject(parent), m_id(id)
{
    if (id.isEmpty())
        throw Foundation::ArgumentException(QStringLiteral("A to-do id is required."), QStringLiteral("id"));
}

std::unique_ptr<TodoItem> TodoItem::New(QObject* parent)
{
    auto item = std::make_unique<TodoItem>(Sync::Client::DeviceClock::NewEntityId(), parent);
    item->m_isNew = true;
    return item;
}

// Defined in this source file, so the template can be used only by the setters here; the lambda is
// needed because the shared helper does not know this object's signal.
template <typename T> void TodoItem::Set(T& field, const T& value, const char* name)
{
    SetNotifying(field, value, name, [this](const QString& n) { Q_EMIT propertyChanged(n); });
}

// The setters do not update each other: SetStatus leaves Check alone and SetDeadline leaves
// DeadlineText and DeadlineIsUrgent alone. Whoever changes one must set the related ones as well,
// as Apply and ShowCompletion do.
void TodoItem::SetTitle(const QString& value)
{
    Set(m_title, value, "Title");
}
void TodoItem::SetRank(const std::optional<QString>& value)
{
    Set(m_rank, value, "Rank");
}
void TodoItem::SetStatus(const QString& value)
{
    Set(m_status, value, "Status");
}
void TodoItem::SetCompletedAt(const std::optional<QString>& value)
{
    Set(m_completedAt, value, "CompletedAt");
}
// Does not go through Set, which would compare by value. Apply hands in a freshly parsed list, so
// listeners hear about TagIds on each applied row.
void TodoItem::SetTagIds(const QStringList& value)
{
    if (&value == &m_tagIds)
        return;
    m_tagIds = value;
    Q_EMIT propertyChanged(QStringLiteral("TagIds"));
}
void TodoItem::SetHasTags(bool value)
{
    Set(m_hasTags, value, "HasTags");
}
void TodoItem::SetWhenDate(const std::optional<QString>& value)
{
    Set(m_whenDate, value, "WhenDate");
}
void TodoItem::SetWhenEvening(bool value)
{
    Set(m_whenEvening, value, "WhenEvening");
}
void TodoItem::SetIsToday(bool value)
{
    Set(m_isToday, value, "IsToday");
}
void TodoItem::SetDeadline(const std::optional<QString>& value)
{
    Set(m_deadline, value, "Deadline");
}
void TodoItem::SetDeadlineText(const std::optional<QString>& value)
{
    Set(m_deadlineText, value, "DeadlineText");
}
void TodoItem::SetDeadlineIsUrgent(bool value)
{
    Set(m_deadlineIsUrgent, value, "DeadlineIsUrgent");
}
void TodoItem::SetReminder(const std::optional<QString>& value)
{
    Set(m_reminder, value, "Reminder");
}
void TodoItem::SetHasReminder(bool value)
{
    Set(m_hasReminder, value, "HasReminder");
}
void TodoItem::SetRepeatRule(const std::optional<QString>& value)
{
    Set(m_repeatRule, value, "RepeatRule");
}
void TodoItem::SetSeriesId(const std::optional<QString>& value)
{
    Set(m_seriesId, value, "SeriesId");
}
void TodoItem::SetRepeats(bool value)
{
    Set(m_repeats, value, "Repeats");
}
void TodoItem::SetHasNotes(bool value)
{
    Set(m_hasNotes, value, "HasNotes");
}
void TodoItem::SetHasChecklist(bool value)
{
    Set(m_hasChecklist, value, "HasChecklist");
}
void TodoItem::SetPersonName(const std::optional<QString>& value)
{
    Set(m_personName, value, "PersonName");
}
void TodoItem::SetCheck(TodoCheck value)
{
    Set(m_check, value, "Check");
}
// Apply does not write this flag, nor FaintCheck, Subtitle, Highlight, Capsule, HasNewMark,
// IsExpanded or Series. They keep their values across updates until someone sets them.
void TodoItem::SetCheckEnabled(bool value)
{
    Set(m_checkEnabled, value, "CheckEnabled");
}
void TodoItem::SetFaintCheck(bool value)
{
    Set(m_faintCheck, value, "FaintCheck");
}
void TodoItem::SetSubtitle(const std::optional<QString>& value)
{
    Set(m_subtitle, value, "Subtitle");
}
void TodoItem::SetHighlight(const std::optional<QString>& value)
{
    Set(m_highlight, value, "Highlight");
}
void TodoItem::SetCapsule(const std::optional<QString>& value)
{
    Set(m_capsule, value, "Capsule");
}
void TodoItem::SetHasNewMark(bool value)
{
    Set(m_hasNewMark, value, "HasNewMark");
}
void TodoItem::SetIsExpanded(bool value)
{
    Set(m_isExpanded, value, "IsExpanded");
}
// Apply reads the series from the presentation it is given and not from this property, so setting
// it does not alter Repeats or the deadline text.
void TodoItem::SetSeries(const std::optional<Sync::Client::Commands::SeriesSnapshot>& value)
{
    Set(m_series, value, "Series");
}

std::optional<QString> TodoItem::PersonPrefix() const
{
    if (!m_personName)
        return std::nullopt;
    return *m_personName + u':';
}

// Without a presentation the Today mark follows the dates alone, and Repeats follows the presence
// of a repeat rule.
void TodoItem::Update(const Sync::Client::TodoRow& row, Date today, const Foundation::Culture* culture)
{
    Apply(row, today, culture, nullptr);
}

// Both checks run before the first write, so a rejected row leaves the item as it was. The setters
// notify one by one, so a handler that reads the item during the update sees new values for the
// properties already set and old ones for the rest.
void TodoItem::Apply(const Sync::Client::TodoRow& row, Date today, const Foundation::Culture* culture,
                     const Presentation* presentation)
{
    if (!culture)
        throw Foundation::ArgumentNullException(QStringLiteral("culture"));
    if (row.Id != m_id)
        throw Foundation::ArgumentException(QStringLiteral("Row %1 does not belong to item %2.").arg(row.Id, m_id),
                                            QStringLiteral("row"));

    // Stored ahead of the setters so that a handler calling State() already gets the new row's
    // inbox, contact and dismissal.
    m_row = row;
    // The stored row wins over a completion shown early, even if that row still says open.
    m_pendingCompletion.reset();
    const std::optional<Date> deadline = DeadlineText::TryDate(row.Deadline);
    // There are two levels of absence: a null pointer when no series was passed, and an empty
    // optional when the to-do has none. Both must be tested before the role is read.
    const std::optional<Sync::Client::Commands::SeriesSnapshot>* series = presentation ? presentation->Series : nullptr;
    // A repeat template waiting for its deadline shows no deadline text and no urgency.
    const bool deadlineWaiting =
        series && series->has_value() && (*series)->Role == u"template" && (*series)->DeadlineWaiting;

    SetTitle(row.Title.value_or(QStringLiteral("")));
    SetRank(row.Rank);
    SetStatus(row.Status);
    SetCompletedAt(row.CompletedAt);
    SetHasTags(HasAnyTag(row.Tags));
    SetTagIds(Sync::Client::TagTree::ParseIds(row.Tags));
    // A list can hide the mark through its presentation, but cannot show it on a row that is not
    // due.
    SetIsToday(DueToday(row, today) && (!presentation || presentation->ShowsTodayMark));
    SetWhenDate(row.WhenDate);
    SetWhenEvening(row.WhenEvening);
    SetDeadline(row.Deadline);
    SetReminder(row.Reminder);
    SetRepeatRule(row.RepeatRule);
    SetSeriesId(row.SeriesId);
    SetHasNotes(row.Notes && !row.Notes->trimmed().isEmpty());
    // In a list the repeat mark belongs to the copies of a series, not to its template.
    SetRepeats(presentation ? series && series->has_value() && (*series)->Role == u"copy" : row.RepeatRule.has_value());
    SetHasReminder(row.Reminder.has_value());
    SetHasChecklist(row.HasChecklist);
    SetPersonName(row.PersonName);
    // Only the text and the urgency are held back while waiting; the Deadline property set above
    // keeps the row's value.
    if (deadlineWaiting)
        SetDeadlineText(QStringLiteral(""));
    else
        SetDeadlineText(deadline ? std::optional<QString>(DeadlineText::For(*deadline, today, culture)) : std::nullopt);
    // Urgent from the deadline day on: a deadline of today or yesterday is, one of tomorrow is
    // not. A deadline that cannot be read as a date gives neither text nor urgency.
    SetDeadlineIsUrgent(!deadlineWaiting && deadline && today >= *deadline);
    SetCheck(CheckOf(row.Status));
}

Sync::Client::Commands::TodoState TodoItem::State() const
{
    Sync::Client::Commands::TodoState state;
    state.Id = m_id;
    state.WhenDate = m_whenDate;
    state.WhenEvening = m_whenEvening;
    state.Reminder = m_reminder;
    state.Deadline = m_deadline;
    state.RepeatRule = m_repeatRule;
    state.SeriesId = m_seriesId;
    state.TagIds = m_tagIds;
    state.Status = m_status;
    state.CompletedAt = m_completedAt;
    if (m_row) {
        state.Inbox = m_row->Inbox;
        state.ContactId = m_row->ContactId;
        state.DeadlineDismissed = m_row->DeadlineDismissed;
    }
    return state;
}

void TodoItem::ShowCompletion(bool cancel, const Foundation::OffsetInstant& completedAt)
{
    const QString status = cancel ? QStringLiteral("canceled") : QStringLiteral("completed");
    const QString text = completedAt.ToRoundTripText();
    // Set before the notifications, so a handler that asks DeferredVisibility already finds the
    // completion. The same text goes into CompletedAt, while the stored row stays unchanged.
    m_pendingCompletion = std::make_pair(status, text);
    SetStatus(status);
    SetCompletedAt(text);
    SetCheck(cancel ? TodoCheck::Canceled : TodoCheck::Completed);
}

// Resets status, time and check together, the same three that ShowCompletion sets, so none of them
// can contradict the others.
void TodoItem::ShowReopened()
{
    m_pendingCompletion.reset();
    SetStatus(QStringLiteral("open"));
    SetCompletedAt(std::nullopt);
    SetCheck(TodoCheck::Open);
}

std::optional<bool> TodoItem::DeferredVisibility(const Sync::Client::LogbookPolicy& policy,
                                                 const std::shared_ptr<Foundation::TimeProvider>& time) const
{
    // Checked first, so a null provider fails even when no completion is shown.
    if (!time)
        throw Foundation::ArgumentNullException(QStringLiteral("time"));
    if (!m_pendingCompletion)
        return std::nullopt;
    // Judges the status and time that were shown, not those of the stored row, which may not have
    // them yet.
    return policy.IsPending(m_pendingCompletion->first, m_pendingCompletion->second, time);
}

} // namespace Quillmere::Tasks::App
