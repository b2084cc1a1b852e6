/*
 * Holds where a new to-do will go, its when, reminder, deadline and tags, and offers a picker
 * popup for changing them. The pickers write their answer into the fields and emit
 * DestinationChanged or Changed, while keyboard changes run through the sync client's commands on
 * a DraftDates copy and come back through ApplyDates. Draft turns the fields into the form that is
 * saved, and Restore reads that form back. Across the pickers and Restore, a reminder is kept only
 * beside a when that has a date. The destination and tag pickers need the store and the clock; the
 * date pickers work without them.
 */
#include "Quillmere.Tasks.App/QuickEntry/QuickEntryChoices.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.App/Lists/OpenData.h"
#include "Quillmere.Tasks.App/Controls/CultureFormats.h"
#include "Quillmere.Tasks.App/Controls/DeadlinePicker.h"
#include "Quillmere.Tasks.App/Controls/FilterList.h"
#include "Quillmere.Tasks.App/Controls/Glyphs.h"
#include "Quillmere.Tasks.App/Lists/MovePicker.h"
#include "Quillmere.Tasks.App/Controls/PopupHost.h"
#include "Quillmere.Tasks.App/Lists/TagPicker.h"
#include "Quillmere.Tasks.App/Controls/WhenPicker.h"
#include "Quillmere.Tasks.App/Controls/DeadlineText.h"
#include "Quillmere.Tasks.App/Controls/FutureWatch.h"
#include "Quillmere.Tasks.App/Keyboard/KeyboardLayouts.h"
#include "Quillmere.Tasks.App/Lists/Lists.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.Sync.Client/Commands/DeadlineCommands.h"
#include "Quillmere.Tasks.Sync.Client/Commands/MoveCommands.h"
#include "Quillmere.Tasks.Sync.Client/Commands/WhenCommands.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Client/StoreWriter.h"
#include "Quillmere.Tasks.Sync.Client/TagTree.h"

#include <QLineEdit>
#include <QPointer>
#include <QSet>

namespace Quillmere::Tasks::App {

using Controls::Glyphs;
using Controls::PopupHost;
using Sync::Client::Commands::DeadlineCommands;
using Sync::Client::Commands::DraftDates;
using Sync::Client::Commands::MoveKind;
using Sync::Client::Commands::QuickEntryDraft;
using Sync::Client::Commands::QuickEntryPlace;
using Sync::Client::Commands::WhenCommands;

namespace {

// With PlaceOf this maps the four places to move kinds and back, so a destination survives Draft
// followed by Restore.
MoveKind KindOf(QuickEntryPlace place)
{
    switch (place) {
    case QuickEntryPlace::Today:
        return MoveKind::Today;
    case QuickEntryPlace::Project:
        return MoveKind::Project;
    case QuickEntryPlace::Area:
        return MoveKind::Area;
    case QuickEntryPlace::Inbox:
        break;
    }
    return MoveKind::Inbox;
}

// Kinds that a draft can't hold become Inbox; Destinations filters them out so that the picker
// does not offer them.
QuickEntryPlace PlaceOf(MoveKind kind)
{
    switch (kind) {
    case MoveKind::Today:
        return QuickEntryPlace::Today;
    case MoveKind::Project:
        return QuickEntryPlace::Project;
    case MoveKind::Area:
        return QuickEntryPlace::Area;
    default:
        return QuickEntryPlace::Inbox;
    }
}

// The stored when text as a value: "someday", a "yyyy-MM-dd" day (its evening with the flag), else none.
std::optional<Tasks::Core::WhenValue> WhenOf(const std::optional<QString>& text, bool evening)
{
    // No text, or a text that is neither "someday" nor a day, gives no value, so a draft with such
    // a text is restored without a when.
    if (!text)
        return std::nullopt;
    if (*text == QStringLiteral("someday"))
        return Tasks::Core::WhenValue::SomedayValue();
    const std::optional<Foundation::Date> day = DeadlineText::TryDate(*text);
    if (!day)
        return std::nullopt;
    return evening ? Tasks::Core::WhenValue::EveningOf(*day) : Tasks::Core::WhenValue::OnDate(*day);
}

} // namespace

QuickEntryChoices::QuickEntryChoices(std::shared_ptr<Sync::Client::LocalStore> store,
                                     std::shared_ptr<Sync::Client::DeviceClock> clock,
                                     std::shared_ptr<Foundation::TimeProvider> time, QObject* parent)
    : QObject(parent), m_store(std::move(store)), m_clock(std::move(clock)), m_time(std::move(time))
{
    // The Inbox is the destination until one is chosen, so Draft has a place from the start.
    m_destination.Kind = MoveKind::Inbox;
    m_destination.Title = Lists::Inbox().Title;
}

QString QuickEntryChoices::DestinationGlyph() const
{
    return Controls::MovePicker::GlyphOf(m_destination.Kind);
}

QuickEntryChoices::WhenBadge QuickEntryChoices::When(Foundation::Date today) const
{
    return When(today, Controls::CultureFormats::Current());
}

// The cases are tested in order: someday, no date, another day, this evening, today. The evening
// flag counts only when the date is today; on another day the badge shows just the date, such as
// "Tue, 4 Mar" in English. The default badge stands for no when.
QuickEntryChoices::WhenBadge QuickEntryChoices::When(Foundation::Date today, const Foundation::Culture& culture) const
{
    WhenBadge badge;
    if (!m_when)
        return badge;
    if (m_when->Someday)
        return {true, Glyphs::Text(Glyphs::Someday), Strings::Get(QStringLiteral("Lists_Someday"))};
    if (!m_when->Date)
        return badge;
    const Foundation::Date date = *m_when->Date;
    if (date != today)
        return {true, Glyphs::Text(Glyphs::Upcoming), Controls::CultureFormats::Format(date, u"ddd, d MMM", culture)};
    if (m_when->Evening)
        return {true, Glyphs::Text(char16_t(0xE708)), Strings::Get(QStringLiteral("Card_ThisEvening"))};
    return {true, Glyphs::Text(Glyphs::Today), Strings::Get(QStringLiteral("Lists_Today"))};
}

void QuickEntryChoices::ClearWhen()
{
    m_when.reset();
    // The reminder depends on the when's date, so it goes too.
    m_reminder.reset();
    Q_EMIT Changed();
}

void QuickEntryChoices::ClearDeadline()
{
    m_deadline.reset();
    Q_EMIT Changed();
}

DraftDates QuickEntryChoices::Dates() const
{
    return DraftDates{m_when, m_reminder, m_deadline};
}

// Setting the same values again emits nothing, so a key that changes no date does not make
// listeners redraw.
void QuickEntryChoices::ApplyDates(const DraftDates& dates)
{
    if (dates.When == m_when && dates.Reminder == m_reminder && dates.Deadline == m_deadline)
        return;
    m_when = dates.When;
    m_reminder = dates.Reminder;
    m_deadline = dates.Deadline;
    Q_EMIT Changed();
}

// Treats the draft as if it were a stored to-do: its dates become a state, the command works out
// the field change and Apply carries that change back into dates. The draft thereby follows the
// command's rules instead of repeating them here.
void QuickEntryChoices::SetWhen(const std::optional<WhenValue>& value)
{
    // The time source given to the constructor comes first; the open data's clock is used when
    // there was none.
    const Foundation::Date today = DeadlineText::Today(m_time ? m_time : OpenData::Current().Time());
    const DraftDates dates = Dates();
    const Sync::Client::Commands::TodoState state = dates.State();
    ApplyDates(dates.Apply(WhenCommands::Set(&state, value, m_reminder, today)));
}

// Code 4 sets today, 5 this evening and 7 someday; another code, such as 6, passes no value on to
// SetWhen.
void QuickEntryChoices::SetWhenShortcut(int code, Foundation::Date today)
{
    switch (code) {
    case 4:
        SetWhen(WhenValue::OnDate(today));
        break;
    case 5:
        SetWhen(WhenValue::EveningOf(today));
        break;
    case 7:
        SetWhen(WhenValue::SomedayValue());
        break;
    default:
        SetWhen(std::nullopt);
        break;
    }
}

// The state is a local that the command reads through a pointer, and the fields change only after
// Shift has returned, so an exception leaves the draft as it was.
void QuickEntryChoices::ShiftWhen(int days, Foundation::Date today)
{
    const DraftDates dates = Dates();
    const Sync::Client::Commands::TodoState state = dates.State();
    std::optional<Sync::Client::Commands::FieldChange> change;
    try {
        change = WhenCommands::Shift(&state, days, today);
    } catch (const Foundation::ArgumentOutOfRangeException&) {
        return; // at the last representable day: the key does nothing
    }
    ApplyDates(dates.Apply(change));
}

void QuickEntryChoices::ShiftDeadline(int days, Foundation::Date today)
{
    const DraftDates dates = Dates();
    const Sync::Client::Commands::TodoState state = dates.State();
    std::optional<Sync::Client::Commands::FieldChange> change;
    try {
        change = DeadlineCommands::Shift(&state, days, today);
    } catch (const Foundation::ArgumentOutOfRangeException&) {
        // As in ShiftWhen, a shift out of the range of dates leaves the deadline alone.
        return;
    }
    ApplyDates(dates.Apply(change));
}

QStringList QuickEntryChoices::TagTitles() const
{
    QStringList titles;
    if (!m_store || m_tagIds.isEmpty())
        return titles;
    // Titles come in the order of the tag tree, not in the order of choosing. An id that the store
    // does not list is skipped, which is why a tag just created has no title here until it has
    // been written; a tag without a title gives an empty text.
    const QSet<QString> chosen(m_tagIds.cbegin(), m_tagIds.cend());
    for (const Sync::Client::TagNode& node : Sync::Client::TagTree::Order(m_store->Tags()))
        if (chosen.contains(node.Tag.Id))
            titles.append(node.Tag.Title.value_or(QString()));
    return titles;
}

QList<QuickEntryChoices::MoveTarget> QuickEntryChoices::Destinations(Sync::Client::LocalStore* store)
{
    QList<MoveTarget> targets = Sync::Client::Commands::MoveCommands::For(store, std::nullopt);
    // Keeps the kinds that QuickEntryPlace can express. Another kind would turn into Inbox in
    // PlaceOf, and the to-do would be saved somewhere other than the user chose.
    targets.removeIf([](const MoveTarget& target) {
        return target.Kind != MoveKind::Inbox && target.Kind != MoveKind::Today && target.Kind != MoveKind::Project &&
               target.Kind != MoveKind::Area;
    });
    return targets;
}

// Throws when the store or the clock is missing. The pickers call it before they create a widget,
// so nothing is left behind when it throws.
Sync::Client::LocalStore* QuickEntryChoices::RequireStore() const
{
    if (!m_store || !m_clock)
        throw OpenData::NotOpen();
    return m_store.get();
}

PopupHost* QuickEntryChoices::Popup(const QString& pickerType, QWidget* anchor, QWidget* content)
{
    auto* popup = new PopupHost(QStringLiteral("QuickEntryChoices.") + pickerType, anchor ? anchor->window() : nullptr);
    popup->setObjectName(QStringLiteral("QuickEntryChoices_") + pickerType);
    // Closing the popup deletes it, so the handlers below hold it through a QPointer and test that
    // before they close it.
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->SetContent(content);
    return popup;
}

PopupHost* QuickEntryChoices::ChooseDestination(QWidget* anchor)
{
    Sync::Client::LocalStore* store = RequireStore();
    auto* picker = new Controls::MovePicker(nullptr, [] { return Keyboard::KeyboardLayouts::Instance().Swaps(); });
    const QList<MoveTarget> targets = Destinations(store);
    // the caption is fixed text, as in every language
    picker->Bind(&targets, QStringLiteral("Save to"));
    PopupHost* popup = Popup(QStringLiteral("MovePicker"), anchor, picker);
    QPointer<PopupHost> host(popup);
    // Only DestinationChanged is emitted here; the dates and tags are untouched. The field is set
    // before the signal, so a listener that asks for the glyph gets the new one.
    connect(picker, &Controls::MovePicker::Chosen, this, [this, host](const MoveTarget& target) {
        if (host)
            host->close();
        m_destination = target;
        Q_EMIT DestinationChanged();
    });
    connect(picker, &Controls::MovePicker::Dismissed, popup, [host] {
        if (host)
            host->close();
    });
    popup->ShowAt(anchor, PopupHost::Placement::Above);
    // The focus is set after the popup is shown, so that typing goes straight into the search box.
    picker->SearchBox()->setFocus(Qt::OtherFocusReason);
    return popup;
}

PopupHost* QuickEntryChoices::ChooseWhen(QWidget* anchor, Foundation::Date today)
{
    auto* picker = new Controls::WhenPicker();
    // The picker opens with the present choice, and the evening flag is read only when there is a
    // when.
    picker->Bind(today, m_when ? m_when->WhenDate() : std::nullopt, m_when && m_when->Evening, m_reminder,
                 &Controls::CultureFormats::Current());
    PopupHost* popup = Popup(QStringLiteral("WhenPicker"), anchor, picker);
    QPointer<PopupHost> host(popup);
    connect(picker, &Controls::WhenPicker::Chosen, this, [this, host](const Controls::WhenChoice& choice) {
        if (host)
            host->close();
        m_when = choice.When;
        // A reminder is dropped when the choice has no date: someday with a reminder keeps someday
        // alone.
        m_reminder = choice.When && choice.When->Date ? choice.Reminder : std::nullopt;
        Q_EMIT Changed();
    });
    connect(picker, &Controls::WhenPicker::Dismissed, popup, [host] {
        if (host)
            host->close();
    });
    popup->ShowAt(anchor, PopupHost::Placement::Below);
    picker->TextBox()->setFocus(Qt::OtherFocusReason);
    return popup;
}

PopupHost* QuickEntryChoices::ChooseDeadline(QWidget* anchor, Foundation::Date today)
{
    auto* picker = new Controls::DeadlinePicker();
    // The picker takes the deadline as ISO text but answers with a date, so only this direction is
    // converted.
    picker->Bind(today, m_deadline ? std::optional<QString>(m_deadline->ToIso()) : std::nullopt,
                 &Controls::CultureFormats::Current());
    PopupHost* popup = Popup(QStringLiteral("DeadlinePicker"), anchor, picker);
    QPointer<PopupHost> host(popup);
    connect(picker, &Controls::DeadlinePicker::Chosen, this, [this, host](std::optional<Foundation::Date> deadline) {
        if (host)
            host->close();
        // An answer without a date clears the deadline.
        m_deadline = deadline;
        Q_EMIT Changed();
    });
    connect(picker, &Controls::DeadlinePicker::Dismissed, popup, [host] {
        if (host)
            host->close();
    });
    popup->ShowAt(anchor, PopupHost::Placement::Below);
    picker->TextBox()->setFocus(Qt::OtherFocusReason);
    return popup;
}

PopupHost* QuickEntryChoices::ChooseTags(QWidget* anchor, std::function<void()> tagCreated)
{
    RequireStore();
    auto* picker = new Controls::TagPicker();
    picker->BindDraft(m_store, m_clock, m_tagIds);
    PopupHost* popup = Popup(QStringLiteral("TagPicker"), anchor, picker);
    QPointer<PopupHost> host(popup);
    QPointer<Controls::TagPicker> guard(picker);
    // The popup stays open here, unlike after the other pickers' choice, so several tags can be
    // changed in a row; each change is taken over at once.
    connect(picker, &Controls::TagPicker::TagsChanged, this, [this, guard] {
        if (!guard)
            return;
        m_tagIds = guard->TagIds();
        Q_EMIT Changed();
    });
    connect(picker, &Controls::TagPicker::TagCreated, this, [this, guard, tagCreated] {
        // The caller hears of the new tag at once, even when no data is open and the wait for the
        // writer below is skipped.
        if (tagCreated)
            tagCreated();
        // A new tag reaches the store through the writer after the picker has answered: once it is
        // there, the picker and the owner show its title.
        if (!OpenData::Current().IsOpen())
            return;
        Futures::OnFinished(this, OpenData::Current().Writer()->Flush(), [this, guard](const QFuture<bool>&) {
            // The popup may have closed while the writer was busy, so the picker is drawn again
            // only if it still exists and is visible. Changed is emitted either way, as TagTitles
            // can now find the title.
            if (guard && guard->isVisible())
                guard->Render();
            Q_EMIT Changed();
        });
    });
    connect(picker, &Controls::TagPicker::Dismissed, popup, [host] {
        if (host)
            host->close();
    });
    popup->ShowAt(anchor, PopupHost::Placement::Below);
    picker->Filter()->FilterBox()->setFocus(Qt::OtherFocusReason);
    return popup;
}

QuickEntryDraft QuickEntryChoices::Draft(const QString& title, const QString& notes,
                                         const QList<Core::ClipboardChecklistItem>& checklist) const
{
    QuickEntryDraft draft;
    draft.Title = title;
    draft.Notes = notes;
    draft.Place = PlaceOf(m_destination.Kind);
    // Today and Inbox have no id of their own, so PlaceId stays unset for them.
    if (draft.Place == QuickEntryPlace::Project || draft.Place == QuickEntryPlace::Area)
        draft.PlaceId = m_destination.Id;
    // Dates are stored as text, the form that WhenOf and TryDate read back in Restore.
    draft.WhenDate = m_when ? m_when->WhenDate() : std::nullopt;
    draft.WhenEvening = m_when && m_when->Evening;
    draft.Reminder = m_reminder;
    draft.Deadline = m_deadline ? std::optional<QString>(m_deadline->ToIso()) : std::nullopt;
    draft.Tags = m_tagIds;
    draft.Checklist = checklist;
    return draft;
}

// Replaces the whole choice. The title comes from the caller, as the draft carries only the id of
// the place.
void QuickEntryChoices::Restore(const QuickEntryDraft& draft, const QString& destinationTitle)
{
    m_destination = MoveTarget{KindOf(draft.Place), draft.PlaceId, destinationTitle, std::nullopt};
    m_when = WhenOf(draft.WhenDate, draft.WhenEvening);
    // Uses the when just parsed, not the draft's text: if that text gave no date, the stored
    // reminder is dropped with it.
    m_reminder = m_when && m_when->Date ? draft.Reminder : std::nullopt;
    m_deadline = DeadlineText::TryDate(draft.Deadline);
    m_tagIds = draft.Tags;
    // The signals wait until all fields are set, so a listener does not see a mix of the old and
    // the restored draft.
    Q_EMIT DestinationChanged();
    Q_EMIT Changed();
}

} // namespace Quillmere::Tasks::App
