/*
 * Turns a Quick Entry draft into field values and writes them as one local action. Save has Build
 * validate the draft, read the last order key of the target list and assemble the to-do with its
 * checklist; only then does it flatten everything into one field list and write it. Because the
 * new key depends on what the store holds at that moment, the read and the write belong in the
 * same writer job. Ids and rank digits come from the device clock class.
 */
#include "Quillmere.Tasks.Sync.Client/Commands/QuickEntry.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Core/NotesText.h"
#include "Quillmere.Tasks.Sync.Client/Commands/Arguments.h"
#include "Quillmere.Tasks.Sync.Client/Commands/ListOrder.h"
#include "Quillmere.Tasks.Sync.Client/DeviceClock.h"
#include "Quillmere.Tasks.Sync.Client/FieldJson.h"
#include "Quillmere.Tasks.Sync.Client/FieldNames.h"
#include "Quillmere.Tasks.Sync.Client/LocalActions.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Core/Rank.h"

#include <QSet>

namespace Quillmere::Tasks::Sync::Client::Commands {

using Foundation::ArgumentException;
using Foundation::ArgumentNullException;
using Foundation::Date;

namespace {

// Empty text counts as blank, since the loop then finds nothing to object to.
bool IsBlank(const QString& text)
{
    for (const QChar c : text) {
        if (!c.isSpace())
            return false;
    }
    return true;
}

// The text without white space at its end; an indent at the start stays.
QString TrimEnd(const QString& text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    return text.left(end);
}

// The greatest order key among the rows, ordinally; rows without one (or with one Rank cannot
// order, which could not serve as a neighbour) are ignored.
std::optional<QString> GreatestRank(const QList<TodoRow>& rows)
{
    std::optional<QString> greatest;
    for (const auto& row : rows) {
        if (!ListOrder::Orderable(row.Rank))
            continue;
        if (!greatest || QString::compare(*row.Rank, *greatest, Qt::CaseSensitive) > 0)
            greatest = row.Rank;
    }
    return greatest;
}

} // namespace

const QString& QuickEntry::TitleMessage()
{
    static const QString text = QStringLiteral("A to-do from Quick Entry needs a title (Save is off without one).");
    return text;
}

QuickEntry::QuickEntry(LocalStore* store, DeviceClock* clock) : m_store(store), m_clock(clock)
{
    // Fails construction on a null pointer, which is why Save can dereference both members without
    // testing them.
    Arguments::RequireStoreAndClock(store, clock);
}

QString QuickEntry::Save(const QuickEntryDraft* draft, Date today)
{
    // The draft checks throw in here, before any field is handed to the write.
    const CreationBatch batch = Build(*m_store, *m_clock, draft, today);
    QList<LocalField> fields;
    // The to-do's fields go in ahead of those of its items, whose placements refer to its id.
    for (const auto& [field, value] : batch.Todo.Fields)
        fields.append(LocalField{TodoType(), batch.Todo.EntityId, field, value});
    for (const auto& item : batch.ChecklistItems) {
        for (const auto& [field, value] : item.Fields)
            fields.append(LocalField{ChecklistItemType(), item.EntityId, field, value});
    }
    // Quick Entry creations are not undoable: the inverse the action answers is dropped.
    LocalActions::WriteLocalAction(m_store, m_clock, fields, LocalActionTag{LocalActionKind::User, std::nullopt});
    return batch.Todo.EntityId;
}

QuickEntry::CreationBatch QuickEntry::Build(LocalStore& store, DeviceClock& clock, const QuickEntryDraft* draft,
                                            Date today)
{
    if (!draft)
        throw ArgumentNullException(QStringLiteral("draft"));
    const QString title = draft->Title.trimmed();
    if (title.isEmpty())
        throw ArgumentException(TitleMessage(), QStringLiteral("draft"));

    const QString id = DeviceClock::NewEntityId();
    // At most one of project and area is set, and only for the matching place. A Project or Area
    // place without an id leaves both none, and the to-do is then treated like one from the Inbox.
    const std::optional<QString> project =
        draft->Place == QuickEntryPlace::Project ? draft->PlaceId : std::optional<QString>();
    const std::optional<QString> area = draft->Place == QuickEntryPlace::Area ? draft->PlaceId : std::optional<QString>();
    const std::optional<QString> last = LastRank(store, *draft, today);
    // No last key becomes a null lower bound, so the first to-do of a list is handled by the same
    // call. The open upper bound puts the new one at the end.
    const QString rank = Sync::Core::Rank::Between(last.value_or(QString()), QString(), clock.RankDigit());

    const QString todayText = today.ToIso();
    // Dates in yyyy-MM-dd form sort as text in calendar order, so no parsing is needed:
    // "2024-05-09" is less than "2024-05-10". A deadline of today counts as due.
    const bool deadlineDue =
        draft->Deadline && QString::compare(*draft->Deadline, todayText, Qt::CaseSensitive) <= 0;
    // A date picked in the draft wins over the place; the Today list supplies its own date only
    // when none was picked.
    std::optional<QString> when = draft->WhenDate;
    if (!when && draft->Place == QuickEntryPlace::Today)
        when = todayText;

    QList<FieldPair> fields;
    fields.append({QStringLiteral("title"), FieldJson::Of(title)});
    // Notes arrive in whatever line breaks the window's text box used; they are stored canonical.
    const QString notes = Tasks::Core::NotesText::Canonical(draft->Notes);
    // Only the end is trimmed, so an indented first line keeps its indent. Notes made up of white
    // space alone are not written.
    if (!IsBlank(notes))
        fields.append({QStringLiteral("notes"), FieldJson::Of(TrimEnd(notes))});
    fields.append({QStringLiteral("placement"), FieldJson::Of(TodoPlacement{project, std::nullopt, area, rank})});
    // The flag is written only when it is true. A draft from the Inbox that has a date or a due
    // deadline gets no flag, and neither does one from Today, whose date was filled in above.
    if (!project && !area && !when && !deadlineDue)
        fields.append({QStringLiteral("inbox"), FieldJson::Of(true)});
    AppendProperties(fields, *draft, when);

    return CreationBatch{CreationFields{id, fields}, Checklist(id, *draft, clock)};
}

QList<QuickEntry::CreationFields> QuickEntry::Checklist(const QString& todoId, const QuickEntryDraft& draft,
                                                        DeviceClock& clock)
{
    QList<CreationFields> items;
    QString rank; // none before the first kept line
    for (const auto& line : draft.Checklist) {
        const QString title = line.Title.trimmed();
        if (title.isEmpty())
            continue;
        // Carrying the key over from line to line makes each item sort after the one before it.
        // With the lines "a", blank, "b", the key of "b" follows directly on that of "a".
        rank = Sync::Core::Rank::Between(rank, QString(), clock.RankDigit());
        QList<FieldPair> fields;
        fields.append({QStringLiteral("title"), FieldJson::Of(title)});
        fields.append({QStringLiteral("placement"), FieldJson::Of(ChecklistPlacement{todoId, rank})});
        if (line.Checked)
            fields.append({QStringLiteral("checked"), FieldJson::Of(true)});
        items.append(CreationFields{DeviceClock::NewEntityId(), fields});
    }
    return items;
}

void QuickEntry::AppendProperties(QList<FieldPair>& fields, const QuickEntryDraft& draft,
                                  const std::optional<QString>& when)
{
    // Evening and reminder depend on a concrete day, so they are dropped both without a When and
    // for "someday". The when passed in is the resolved one, so a Today draft without a picked
    // date still keeps its reminder.
    if (when) {
        fields.append({QStringLiteral("when_date"), FieldJson::Of(*when)});
        if (*when != QStringLiteral("someday")) {
            if (draft.WhenEvening)
                fields.append({QStringLiteral("when_evening"), FieldJson::Of(true)});
            if (draft.Reminder)
                fields.append({QStringLiteral("reminder"), FieldJson::Of(*draft.Reminder)});
        }
    }
    if (draft.Deadline)
        fields.append({QStringLiteral("deadline"), FieldJson::Of(*draft.Deadline)});
    // Repeated tags are written once, at the position of their first occurrence: x, y, x gives x,
    // y.
    if (!draft.Tags.isEmpty()) {
        QStringList tags;
        QSet<QString> seen;
        for (const auto& tag : draft.Tags) {
            if (!seen.contains(tag)) {
                seen.insert(tag);
                tags.append(tag);
            }
        }
        fields.append({QStringLiteral("tags"), FieldJson::Of(tags)});
    }
}

// Picks the list whose end the new to-do should follow. Each case with a usable place returns
// directly, and whatever breaks out of the switch takes the greatest key of the Inbox.
std::optional<QString> QuickEntry::LastRank(LocalStore& store, const QuickEntryDraft& draft, Date today)
{
    switch (draft.Place) {
    case QuickEntryPlace::Today:
        return GreatestRank(store.Today(today));
    case QuickEntryPlace::Project:
        if (draft.PlaceId)
            return store.LastProjectTodoRank(*draft.PlaceId, std::nullopt);
        // Without an id there is no project to look in. Build leaves the owner none in the same
        // situation, so the key and the placement both fall back to the Inbox.
        break;
    case QuickEntryPlace::Area:
        if (draft.PlaceId)
            return store.LastAreaTodoRank(*draft.PlaceId);
        break;
    case QuickEntryPlace::Inbox:
        break;
    }
    return GreatestRank(store.Inbox(store.LocalToday()));
}

} // namespace Quillmere::Tasks::Sync::Client::Commands
