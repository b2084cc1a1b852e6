/*
 * Holds a to-do that is not stored yet: edits from the card land in members and in a
 * QuickEntryChoices object, and Build turns them into a batch. A change of the choices runs Show,
 * which copies them onto the draft row, while title and person are written to the row as they are
 * set. Checklist rows are kept in rank order, and moves, splits and pastes end in Remember, which
 * stores whole-list snapshots for undo and redo. Calls that take an item pass Require first, so
 * once the row object is replaced, Rebind has to run before they work again.
 */
#include "Quillmere.Tasks.App/Cards/NewTodoCard.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.App/Lists/ChecklistStructuralEdit.h"
#include "Quillmere.Tasks.App/Controls/CultureFormats.h"
#include "Quillmere.Tasks.App/Lists/PersonPicker.h"
#include "Quillmere.Tasks.App/Controls/PopupHost.h"
#include "Quillmere.Tasks.App/Controls/DeadlineText.h"
#include "Quillmere.Tasks.App/QuickEntry/QuickEntryChoices.h"
#include "Quillmere.Tasks.App/Lists/TodoItem.h"
#include "Quillmere.Tasks.App/Lists/ListDefinition.h"
#include "Quillmere.Tasks.Sync.Client/Commands/ContactQueries.h"
#include "Quillmere.Tasks.Sync.Client/Commands/ListOrder.h"
#include "Quillmere.Tasks.Sync.Client/Commands/NewTodoCommands.h"
#include "Quillmere.Tasks.Sync.Client/DeviceClock.h"
#include "Quillmere.Tasks.Sync.Core/Rank.h"

#include <QSet>
#include <QFuture>

#include <algorithm>

namespace Quillmere::Tasks::App::Views {

using Foundation::ArgumentNullException;
using Sync::Client::ChecklistRow;
namespace Commands = Sync::Client::Commands;

namespace {

// A missing rank compares as an empty string and so sorts first. Equal ranks fall back to the id,
// which keeps the order the same on each run. The comparison is case-sensitive: rows ranked none,
// "B" and "a" end up in exactly that order.
void SortByRank(QList<ChecklistRow>& rows)
{
    std::stable_sort(rows.begin(), rows.end(), [](const ChecklistRow& a, const ChecklistRow& b) {
        const int order = a.Rank.value_or(QString()).compare(b.Rank.value_or(QString()), Qt::CaseSensitive);
        return order != 0 ? order < 0 : a.Id.compare(b.Id, Qt::CaseSensitive) < 0;
    });
}

// Gives -1 both for no id and for an id that is not in the list. AddChecklistItem relies on this:
// -1 + 1 is index 0, the front of the list.
qsizetype IndexOfId(const QList<ChecklistRow>& rows, const std::optional<QString>& id)
{
    if (!id)
        return -1;
    for (qsizetype i = 0; i < rows.size(); ++i)
        if (rows[i].Id == *id)
            return i;
    return -1;
}

} // namespace

NewTodoCard::NewTodoCard(std::shared_ptr<Sync::Client::LocalStore> store,
                         std::shared_ptr<Sync::Client::DeviceClock> clock,
                         std::shared_ptr<Foundation::TimeProvider> time, TodoItem* draft, Commands::NewTodoPlace place,
                         std::function<void(TodoItem*)> collapse, std::function<void()> forgetRedo)
    : m_store(std::move(store)), m_clock(std::move(clock)), m_time(std::move(time)), m_draft(draft),
      m_place(std::move(place)), m_collapse(std::move(collapse)), m_forgetRedo(std::move(forgetRedo))
{
    if (!m_store)
        throw ArgumentNullException(QStringLiteral("store"));
    if (!m_clock)
        throw ArgumentNullException(QStringLiteral("clock"));
    if (!m_time)
        throw ArgumentNullException(QStringLiteral("time"));
    if (!draft)
        throw ArgumentNullException(QStringLiteral("draft"));
    m_choices = std::make_unique<QuickEntryChoices>(m_store, m_clock, m_time);
    // The place's When goes in before Changed is connected, so it triggers no Show of its own; the
    // single call below shows it.
    if (const std::optional<Core::WhenValue> when = WhenOf(m_place))
        m_choices->SetWhen(when);
    // The choices are sender and context at once, so the connection ends with them, and they end
    // with this card. That keeps the captured this valid.
    QObject::connect(m_choices.get(), &QuickEntryChoices::Changed, m_choices.get(), [this] { Show(); });
    Show();
    // If the lookup finds no contact, the person stays unset, although m_place keeps its
    // ContactId.
    if (m_place.ContactId) {
        if (const auto contact = Commands::ContactQueries::Contact(m_store.get(), *m_place.ContactId))
            SetPerson(contact->Id, contact->Title);
    }
}

// Defined here because the header only forward-declares QuickEntryChoices, and unique_ptr needs
// the complete type to delete it.
NewTodoCard::~NewTodoCard() = default;

Commands::NewTodoPlace NewTodoCard::PlaceOf(const ListDefinition* definition, const std::optional<QString>& groupKey,
                                            const std::optional<QString>& headingId)
{
    Commands::NewTodoPlace place = definition ? definition->NewTodoPlaceIn(groupKey) : Commands::NewTodoPlace{};
    // In a project the caller's heading replaces whatever the definition returned, even when the
    // caller passes none. Outside a project the definition's HeadingId is left as it came.
    if (place.ProjectId)
        place.HeadingId = headingId;
    return place;
}

// The evening flag counts only for a dated place: "someday" with Evening set still gives plain
// Someday. Text that does not parse as a date gives none rather than an error.
std::optional<Core::WhenValue> NewTodoCard::WhenOf(const Commands::NewTodoPlace& place)
{
    if (!place.WhenDate)
        return std::nullopt;
    if (*place.WhenDate == QStringLiteral("someday"))
        return Core::WhenValue::SomedayValue();
    if (const std::optional<Foundation::Date> day = DeadlineText::TryDate(place.WhenDate))
        return Core::WhenValue{day, false, place.Evening};
    return std::nullopt;
}

// Compares by object, not by id. m_draft is a QPointer and turns null when the row is deleted, so
// from then on each item is refused until Rebind supplies a new row.
void NewTodoCard::Require(const TodoItem* item) const
{
    if (!item || item != m_draft)
        throw ArgumentNullException(QStringLiteral("item"));
}

// Asked for at each use instead of being kept, so a card left open over midnight works with the
// new day at its next Show or Build.
Foundation::Date NewTodoCard::Today() const
{
    return DeadlineText::Today(m_time);
}

QChar NewTodoCard::RankDigit() const
{
    return m_clock->RankDigit();
}

QString NewTodoCard::NewId() const
{
    return Sync::Client::DeviceClock::NewEntityId();
}

// ---- content ----

void NewTodoCard::SetPerson(const std::optional<QString>& contactId, const std::optional<QString>& title)
{
    m_contactId = contactId;
    // The title is kept beside the id so that Rebind can show it on a new row without another
    // contact lookup. An id without a title gives an empty name, which differs from having no
    // person.
    m_personTitle = contactId ? std::optional<QString>(title.value_or(QString())) : std::nullopt;
    // The row may already be gone; the person is still kept in the members for Content and Rebind.
    if (m_draft)
        m_draft->SetPersonName(contactId ? std::optional<QString>(title.value_or(QString())) : std::nullopt);
}

Commands::NewTodoContent NewTodoCard::Content() const
{
    Commands::NewTodoContent content;
    content.Title = m_title;
    content.Notes = m_notes;
    if (const std::optional<Core::WhenValue>& when = m_choices->ChosenWhen()) {
        content.WhenDate = when->WhenDate();
        content.WhenEvening = when->Evening;
    }
    content.Reminder = m_choices->Reminder();
    if (const std::optional<Foundation::Date>& deadline = m_choices->Deadline())
        content.Deadline = deadline->ToIso();
    content.TagIds = m_choices->TagIds();
    // Sorted in a copy because this method is const. Only title and checked state are passed on,
    // so the position in content.Checklist carries the order, and the draft rows' own ids and
    // ranks stay behind.
    QList<ChecklistRow> rows = m_checklist;
    SortByRank(rows);
    for (const ChecklistRow& row : std::as_const(rows))
        content.Checklist.append({row.Title, row.Checked});
    content.ContactId = m_contactId;
    return content;
}

// Passes the draft row's id to Create together with the rank, and returns none when the row is
// gone. Nothing in the card changes, so a later call starts from the same draft with the same id.
std::optional<Commands::NewTodoBatch> NewTodoCard::Build(const std::optional<QString>& rank) const
{
    if (!m_draft)
        return std::nullopt;
    const Commands::NewTodoContent content = Content();
    return Commands::NewTodoCommands::Create(m_draft->Id(), rank, &m_place, &content, Today(),
                                             &Sync::Client::DeviceClock::NewEntityId, RankDigit());
}

void NewTodoCard::Show()
{
    // A change of the choices can arrive after the row was deleted; the choices keep their values,
    // and Rebind shows them later.
    TodoItem* row = m_draft;
    if (!row)
        return;
    const Foundation::Date today = Today();
    const std::optional<Core::WhenValue>& when = m_choices->ChosenWhen();
    row->SetWhenDate(when ? when->WhenDate() : std::nullopt);
    row->SetWhenEvening(when && when->Evening);
    // A When without a day, such as Someday, shows no reminder even if the choices still hold one.
    const bool dated = when && when->Date;
    row->SetReminder(dated ? m_choices->Reminder() : std::nullopt);
    row->SetHasReminder(dated && m_choices->Reminder());
    const std::optional<Foundation::Date>& deadline = m_choices->Deadline();
    row->SetDeadline(deadline ? std::optional<QString>(deadline->ToIso()) : std::nullopt);
    row->SetDeadlineText(deadline ? std::optional<QString>(DeadlineText::For(*deadline, today,
                                                                             &Controls::CultureFormats::Current()))
                                  : std::nullopt);
    // Urgent means due today or overdue: if today is the 10th, deadlines on the 9th and 10th are
    // urgent and the 11th is not.
    row->SetDeadlineIsUrgent(deadline && *deadline <= today);
    row->SetTagIds(m_choices->TagIds());
    row->SetHasTags(!m_choices->TagIds().isEmpty());
}

// Only what the row displays is copied over. Notes and checklist need no copying, since the card
// reads them through Notes and Checklist.
void NewTodoCard::Rebind(TodoItem* row)
{
    if (!row)
        throw ArgumentNullException(QStringLiteral("row"));
    // Must come before Show, which writes to m_draft. From here on Require refuses the old row and
    // accepts this one.
    m_draft = row;
    row->SetTitle(m_title);
    row->SetPersonName(m_personTitle);
    Show();
}

// ---- title, notes, tags ----

std::optional<QString> NewTodoCard::Notes(TodoItem* item) const
{
    Require(item);
    return m_notes;
}

void NewTodoCard::SetNotes(TodoItem* item, const QString& notes)
{
    Require(item);
    m_notes = notes;
}

void NewTodoCard::SetTitle(TodoItem* item, const QString& title)
{
    Require(item);
    // Content and Rebind read m_title, not the row, so both copies have to be set together.
    m_title = title;
    item->SetTitle(title);
}

QStringList NewTodoCard::TagTitles(TodoItem* item) const
{
    Require(item);
    return m_choices->TagTitles();
}

// ---- fields ----

Controls::PopupHost* NewTodoCard::OpenProperty(TodoItem* item, CardProperty property, QWidget* anchor)
{
    Require(item);
    switch (property) {
    case CardProperty::When:
        return m_choices->ChooseWhen(anchor, Today());
    case CardProperty::Deadline:
        return m_choices->ChooseDeadline(anchor, Today());
    case CardProperty::Tags:
        return m_choices->ChooseTags(anchor, m_forgetRedo);
    case CardProperty::Person:
        return OpenPerson(anchor);
    // Repeat has no popup for a draft, so the caller gets nullptr.
    case CardProperty::Repeat:
        break;
    }
    return nullptr;
}

Controls::PopupHost* NewTodoCard::OpenPerson(QWidget* anchor)
{
    // The choice lands on the choices' object, which lives as long as this card.
    QPointer<QuickEntryChoices> guard(m_choices.get());
    return Controls::PersonPicker::Open(
        m_store, m_clock, anchor,
        [this, guard](const std::optional<Sync::Client::ContactRow>& contact) {
            // The picker can answer after the card is gone. The guard dies with the card, so it
            // has to be tested before this is used.
            if (!guard)
                return;
            // An answer without a contact clears the person.
            if (contact)
                SetPerson(contact->Id, contact->Title);
            else
                SetPerson(std::nullopt, std::nullopt);
        },
        {m_contactId}, m_forgetRedo);
}

// Tags and Repeat match no branch and are left unchanged.
void NewTodoCard::ClearProperty(TodoItem* item, CardProperty property)
{
    Require(item);
    if (property == CardProperty::When)
        m_choices->ClearWhen();
    else if (property == CardProperty::Deadline)
        m_choices->ClearDeadline();
    else if (property == CardProperty::Person)
        SetPerson(std::nullopt, std::nullopt);
}

void NewTodoCard::Collapse(TodoItem* item)
{
    Require(item);
    if (m_collapse)
        m_collapse(item);
}

// ---- checklist ----

QList<ChecklistRow> NewTodoCard::Checklist(TodoItem* item) const
{
    Require(item);
    return m_checklist;
}

// Inserts after afterId, or at the front when that is none or unknown, and ranks the row between
// its new neighbours. With rows A and B and afterId A, index is 1, the rank falls between those of
// A and B, and the list stays in rank order without sorting. No undo step is recorded;
// PasteChecklist calls this repeatedly and records one step itself.
QString NewTodoCard::AddChecklistItem(TodoItem* item, const QString& title, const std::optional<QString>& afterId)
{
    Require(item);
    const qsizetype index = IndexOfId(m_checklist, afterId) + 1;
    // An empty string marks an open end: no row before the first place, or none after the last.
    const QString before = index > 0 ? m_checklist[index - 1].Rank.value_or(QString()) : QString();
    const QString after = index < m_checklist.size() ? m_checklist[index].Rank.value_or(QString()) : QString();
    ChecklistRow row;
    row.Id = NewId();
    row.TodoId = item->Id();
    row.Rank = Sync::Core::Rank::Between(before, after, RankDigit());
    row.Title = title;
    m_checklist.insert(index, row);
    return row.Id;
}

// An unknown id is ignored, and no undo step is recorded.
void NewTodoCard::RenameChecklistItem(TodoItem* item, const QString& id, const QString& title)
{
    Require(item);
    for (ChecklistRow& row : m_checklist)
        if (row.Id == id) {
            row.Title = title;
            break;
        }
}

void NewTodoCard::CheckChecklistItem(TodoItem* item, const QString& id, bool checked)
{
    Require(item);
    for (ChecklistRow& row : m_checklist)
        if (row.Id == id) {
            row.Checked = checked;
            break;
        }
}

void NewTodoCard::DeleteChecklistItem(TodoItem* item, const QString& id)
{
    Require(item);
    m_checklist.removeIf([&](const ChecklistRow& row) { return row.Id == id; });
}

// Does its work before returning; the future is already finished. False means that no rank
// changed, and then the text is not taken over either.
QFuture<bool> NewTodoCard::MoveChecklistItem(TodoItem* item, const QString& id, const QString& text, bool down)
{
    Require(item);
    QList<Commands::RankedId> pairs;
    pairs.reserve(m_checklist.size());
    for (const ChecklistRow& row : std::as_const(m_checklist))
        pairs.append({row.Id, row.Rank});
    // Shift works on ids and ranks alone and returns the rows that need a new rank, which can be
    // more than the moved one.
    const Commands::RankAssignment changes =
        Commands::ListOrder::Shift(pairs, QSet<QString>{id}, down ? 1 : -1, RankDigit());
    if (changes.isEmpty())
        return QtFuture::makeReadyFuture(false);
    const QList<ChecklistRow> before = m_checklist;
    for (const auto& [changedId, rank] : changes)
        for (ChecklistRow& row : m_checklist)
            if (row.Id == changedId) {
                row.Rank = rank;
                // The text from the editor is stored in the same step as the new rank, so one undo
                // takes back both.
                if (row.Id == id)
                    row.Title = text;
            }
    // The rows were re-ranked in place. They have to be sorted before Remember takes its After
    // snapshot, and AddChecklistItem later reads neighbours by index.
    SortByRank(m_checklist);
    Remember(before);
    return QtFuture::makeReadyFuture(true);
}

QFuture<Commands::ChecklistSplitResult> NewTodoCard::SplitChecklist(TodoItem* item, const std::optional<QString>& itemId,
                                                                    const QString& text, qsizetype selectionStart,
                                                                    qsizetype selectionLength,
                                                                    Commands::ChecklistSplitKey key,
                                                                    const std::optional<QString>& afterId)
{
    Require(item);
    const Commands::ChecklistSplitResult result =
        ChecklistStructuralEdit::Create(m_checklist, item->Id(), itemId, afterId, text, selectionStart, selectionLength,
                                        key, RankDigit(), &Sync::Client::DeviceClock::NewEntityId);
    // The split is computed apart from m_checklist, so a result without changes leaves the list
    // and the undo history alone. The result is returned in both cases.
    if (!result.Changes.isEmpty()) {
        const QList<ChecklistRow> before = m_checklist;
        m_checklist = result.Rows;
        Remember(before);
    }
    return QtFuture::makeReadyFuture(result);
}

// The first line fills the existing row, or a new row after afterId if that row is not found, and
// each further line goes below the one before. Pasting X, Y, Z onto row E gives E the title X,
// puts Y after E and Z after Y, and returns E's id.
QString NewTodoCard::PasteChecklist(TodoItem* item, const std::optional<QString>& existingId,
                                    const std::optional<QString>& afterId,
                                    const QList<Commands::NewChecklistItem>& lines)
{
    Require(item);
    // Nothing pasted means no undo step, so the redo steps survive.
    if (lines.isEmpty())
        return existingId.value_or(QString());
    const QList<ChecklistRow> before = m_checklist;
    QString firstId;
    if (existingId && IndexOfId(m_checklist, existingId) >= 0) {
        firstId = *existingId;
        ChecklistRow& target = m_checklist[IndexOfId(m_checklist, existingId)];
        target.Title = lines.first().Title;
        target.Checked = lines.first().Checked;
    } else {
        firstId = AddChecklistItem(item, lines.first().Title, afterId);
        // AddChecklistItem takes no checked state, so the new row is looked up again by its id to
        // set it.
        m_checklist[IndexOfId(m_checklist, firstId)].Checked = lines.first().Checked;
    }
    QString previous = firstId;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        previous = AddChecklistItem(item, lines[i].Title, previous);
        m_checklist[IndexOfId(m_checklist, previous)].Checked = lines[i].Checked;
    }
    // One step covers all the pasted lines.
    Remember(before);
    return firstId;
}

// Call this after m_checklist has changed, because the current list becomes the After snapshot. A
// new step makes the undone ones unreachable, so they are dropped.
void NewTodoCard::Remember(const QList<ChecklistRow>& before)
{
    // The token's identity is the pointer itself; the 0 it points to carries no meaning.
    m_lastToken = std::make_shared<int>(0);
    m_undo.append(DraftPaste{m_lastToken, before, m_checklist});
    m_redo.clear();
}

// The token of the latest recorded step, null before the first one. Undo and redo do not change
// it.
ChecklistPasteToken NewTodoCard::CurrentPasteToken() const
{
    return m_lastToken;
}

// Only the newest step on a stack can be replayed, and only while the list still equals the state
// that step left. A rename or a tick made since then makes the lists differ and blocks the replay.
bool NewTodoCard::CanReplayChecklistPaste(const ChecklistPasteToken& token, bool redo) const
{
    const QList<DraftPaste>& stack = redo ? m_redo : m_undo;
    if (!token || stack.isEmpty() || stack.last().Token != token)
        return false;
    return m_checklist == (redo ? stack.last().Before : stack.last().After);
}

// Moves the entry from one stack to the other. After a paste turned [A] into [A, B], undo expects
// [A, B] and restores [A]; redo then expects [A] and restores [A, B]. The token stays with the
// entry, so it works in both directions.
bool NewTodoCard::ReplayChecklistPaste(const ChecklistPasteToken& token, bool redo)
{
    if (!CanReplayChecklistPaste(token, redo))
        return false;
    QList<DraftPaste>& from = redo ? m_redo : m_undo;
    QList<DraftPaste>& to = redo ? m_undo : m_redo;
    DraftPaste entry = from.takeLast();
    m_checklist = redo ? entry.After : entry.Before;
    to.append(std::move(entry));
    return true;
}

} // namespace Quillmere::Tasks::App::Views
