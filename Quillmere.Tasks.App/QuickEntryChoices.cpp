/*
 * Holds what has been picked for a to-do being written and turns it into badge texts for display
 * and a draft for saving. Changes go through a few setters: the shortcut and shift methods work
 * out a new value and pass it to SetWhen or SetDeadline, which compare, store and signal. The
 * reminder and the evening flag depend on a When that parses as a date, so SetWhen must run before
 * SetReminder. Nothing here reads a clock; callers pass in today where it matters.
 */
#include "Quillmere.Tasks.App/QuickEntryChoices.h"

#include "Quillmere.Tasks.App/Controls/CultureFormats.h"
#include "Quillmere.Tasks.App/Controls/Glyphs.h"
#include "Quillmere.Tasks.App/Strings.h"

#include <algorithm>

namespace Quillmere::Tasks::App {

namespace {

const QString SomedayText = QStringLiteral("someday");

// Gives no date for an empty When, for Someday and for text that does not parse. The setters and
// ShiftWhen use this as their test for a dated When.
std::optional<Foundation::Date> DateOf(const std::optional<QString>& when)
{
    if (!when || *when == SomedayText)
        return std::nullopt;
    return Foundation::Date::ParseIso(*when);
}

} // namespace

QuickEntryChoices::QuickEntryChoices(QObject* parent) : QObject(parent)
{
    m_destination.Title = Strings::Get(QStringLiteral("Lists_Inbox"));
}

QString QuickEntryChoices::DestinationGlyph() const
{
    using Controls::Glyphs;
    switch (m_destination.Kind) {
    case Place::Today:
        return Glyphs::Text(Glyphs::Today);
    case Place::Project:
        return Glyphs::Text(Glyphs::Project);
    case Place::Area:
        return Glyphs::Text(Glyphs::Area);
    case Place::Inbox:
        break;
    }
    return Glyphs::Text(Glyphs::Inbox);
}

void QuickEntryChoices::SetDestination(Destination destination)
{
    // Kind, Id and Title all take part in the comparison, so a new title for the same place still
    // signals.
    if (destination == m_destination)
        return;
    m_destination = std::move(destination);
    Q_EMIT DestinationChanged();
}

QuickEntryChoices::WhenBadge QuickEntryChoices::When(Foundation::Date today) const
{
    using Controls::Glyphs;
    WhenBadge badge;
    if (!m_when)
        return badge;
    badge.Shown = true;
    if (*m_when == SomedayText) {
        badge.Glyph = Glyphs::Text(Glyphs::Someday);
        badge.Text = Strings::Get(QStringLiteral("Lists_Someday"));
        return badge;
    }
    const std::optional<Foundation::Date> date = DateOf(m_when);
    if (date && *date == today) {
        badge.Glyph = Glyphs::Text(m_evening ? char16_t(0xE708) : Glyphs::Today);
        badge.Text = Strings::Get(m_evening ? QStringLiteral("Card_ThisEvening") : QStringLiteral("Lists_Today"));
        return badge;
    }
    badge.Glyph = Glyphs::Text(Glyphs::Upcoming);
    // Text that is neither Someday nor a readable date is shown as it stands instead of being
    // hidden.
    badge.Text =
        date ? Controls::CultureFormats::Format(*date, u"ddd, d MMM", Controls::CultureFormats::Current()) : *m_when;
    return badge;
}

void QuickEntryChoices::SetWhen(const std::optional<QString>& when, bool evening)
{
    // Evening and reminder are settled before the comparison, so asking for the evening on an
    // already chosen Someday is no change. Moving from one date to another keeps the reminder;
    // Someday or none drops it.
    const bool dated = DateOf(when).has_value();
    const bool newEvening = dated && evening;
    const std::optional<QString> reminder = dated ? m_reminder : std::nullopt;
    if (when == m_when && newEvening == m_evening && reminder == m_reminder)
        return;
    m_when = when;
    m_evening = newEvening;
    m_reminder = reminder;
    Q_EMIT Changed();
}

void QuickEntryChoices::SetReminder(const std::optional<QString>& reminder)
{
    const std::optional<QString> value = DateOf(m_when) ? reminder : std::nullopt;
    if (value == m_reminder)
        return;
    m_reminder = value;
    Q_EMIT Changed();
}

void QuickEntryChoices::SetDeadline(const std::optional<Foundation::Date>& deadline)
{
    if (deadline == m_deadline)
        return;
    m_deadline = deadline;
    Q_EMIT Changed();
}

void QuickEntryChoices::SetTags(const QStringList& ids, const QStringList& titles)
{
    if (ids == m_tagIds && titles == m_tagTitles)
        return;
    m_tagIds = ids;
    m_tagTitles = titles;
    Q_EMIT Changed();
}

void QuickEntryChoices::SetWhenShortcut(int code, Foundation::Date today)
{
    switch (code) {
    case 4:
        SetWhen(today.ToIso());
        break;
    case 5:
        SetWhen(today.ToIso(), true);
        break;
    case 7:
        SetWhen(SomedayText);
        break;
    default:
        SetWhen(std::nullopt);
        break;
    }
}

void QuickEntryChoices::ShiftWhen(int days, Foundation::Date today)
{
    const Foundation::Date from = DateOf(m_when).value_or(today);
    // With today 10 May and a When of 12 May, -7 days gives 5 May, which is raised to 10 May. The
    // evening flag is passed along because SetWhen would otherwise take its default of false.
    const Foundation::Date moved = std::max(from.AddDays(days), today);
    SetWhen(moved.ToIso(), m_evening);
}

void QuickEntryChoices::ShiftDeadline(int days, Foundation::Date today)
{
    if (!m_deadline) {
        if (days > 0)
            SetDeadline(today.AddDays(days));
        return;
    }
    // Unlike the When, the deadline is not held at today: from 10 May, -3 days gives 7 May even
    // when today is 9 May.
    SetDeadline(m_deadline->AddDays(days));
}

// The titles of the destination and tags stay behind, as the draft carries their ids. The deadline
// goes out as ISO text, like a dated When.
Sync::Client::Commands::QuickEntryDraft
QuickEntryChoices::Draft(const QString& title, const QString& notes,
                         const QList<Core::ClipboardChecklistItem>& checklist) const
{
    Sync::Client::Commands::QuickEntryDraft draft;
    draft.Title = title;
    draft.Notes = notes;
    draft.Place = m_destination.Kind;
    draft.PlaceId = m_destination.Id;
    draft.WhenDate = m_when;
    draft.WhenEvening = m_evening;
    draft.Reminder = m_reminder;
    draft.Deadline = m_deadline ? std::optional<QString>(m_deadline->ToIso()) : std::nullopt;
    draft.Tags = m_tagIds;
    draft.Checklist = checklist;
    return draft;
}

} // namespace Quillmere::Tasks::App
