/*
 * Works out what a key press does to a checklist and returns the field changes, the resulting
 * rows, and the item, text and caret to show. Create checks its input, finds the row and tries the
 * cases in order: Enter, removal of a selection, a join or deletion at a line's edge, and last an
 * edit left to the text field. An Enter that makes an empty line can return a draft instead of an
 * item, which CommitDraft stores once it has text. New keys come from ChecklistRanks, and rows it
 * moves are updated in both the result rows and the changes.
 */
#include "Quillmere.Tasks.Sync.Client/Commands/ChecklistSplitCommands.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sync.Client/Commands/Arguments.h"
#include "Quillmere.Tasks.Sync.Client/Commands/ChecklistRanks.h"
#include "Quillmere.Tasks.Sync.Client/Commands/ListOrder.h"
#include "Quillmere.Tasks.Sync.Client/FieldJson.h"
#include "Quillmere.Tasks.Sync.Client/FieldNames.h"
#include "Quillmere.Tasks.Sync.Core/Rank.h"

#include <algorithm>

namespace Quillmere::Tasks::Sync::Client::Commands {

using Foundation::ArgumentException;
using Foundation::ArgumentNullException;
using Foundation::ArgumentOutOfRangeException;

namespace {

// True when the position falls between the two halves of one character. In a text of "a" plus one
// emoji (size 3), position 2 is inside the pair, while 1 and 3 are not; the start and end of a
// text never are.
bool InsidePair(const QString& text, qsizetype position)
{
    return position >= 1 && position < text.size() && text[position - 1].isHighSurrogate()
        && text[position].isLowSurrogate();
}

QList<ChecklistRow> WithTitle(QList<ChecklistRow> rows, qsizetype index, const QString& title)
{
    rows[index].Title = title;
    return rows;
}

void AppendRename(QList<FieldChange>& changes, const ChecklistRow& row, const QString& title)
{
    if (auto rename = ChecklistSplitCommands::Rename(row, title))
        changes.append(std::move(*rename));
}

// Gives the moved rows their new keys, in the result rows and as placement changes.
void ApplyMoves(const ChecklistRanks::Plan& plan, QList<ChecklistRow>& rows, QList<FieldChange>& changes)
{
    for (const auto& [index, rank] : plan.Moved) {
        // Move records the row's present key as the old value, so it has to run before the key is
        // overwritten.
        changes.append(ChecklistRanks::Move(rows[index], rank));
        rows[index].Rank = rank;
    }
}

// A missing key sorts before every present one and two missing keys are equal; the rest compare by
// UTF-16 code unit, as the key checks in CommitDraft do.
bool RankLess(const std::optional<QString>& a, const std::optional<QString>& b)
{
    if (!a || !b)
        return !a && b;
    return QString::compare(*a, *b, Qt::CaseSensitive) < 0;
}

void SortByRankThenId(QList<ChecklistRow>& rows)
{
    std::stable_sort(rows.begin(), rows.end(), [](const ChecklistRow& a, const ChecklistRow& b) {
        if (RankLess(a.Rank, b.Rank))
            return true;
        if (RankLess(b.Rank, a.Rank))
            return false;
        return QString::compare(a.Id, b.Id, Qt::CaseSensitive) < 0;
    });
}

// The first row survives with its id, key and check mark; the second is deleted. secondText is
// passed when the second row is the one being edited, so its typed text wins over the stored
// title. Joining "Buy" and "milk" with caret 3 gives "Buymilk" with the caret at the seam.
ChecklistSplitResult Join(const QList<ChecklistRow>& rows, qsizetype first, qsizetype second, const QString& firstText,
                          qsizetype caret, const std::optional<QString>& secondText)
{
    const QString joined = firstText + (secondText ? *secondText : rows[second].Title);
    ChecklistSplitResult result;
    AppendRename(result.Changes, rows[first], joined);
    result.Changes.append(ChecklistSplitCommands::Delete(rows[second]));
    result.ItemId = rows[first].Id;
    result.Caret = caret;
    result.Text = joined;
    result.Rows = WithTitle(rows, first, joined);
    result.Rows.removeAt(second);
    return result;
}

// Nothing to write: the text field performs the ordinary edit itself.
ChecklistSplitResult Unchanged(const QList<ChecklistRow>& rows, qsizetype index, const QString& text, qsizetype caret)
{
    // The rows carry the typed text although no change is returned, so the title here can differ
    // from the stored one.
    return ChecklistSplitResult{{}, rows[index].Id, caret, text, WithTitle(rows, index, text), std::nullopt};
}

ChecklistSplitResult Split(const QList<ChecklistRow>& rows, qsizetype i, const QString& text, qsizetype start,
                           qsizetype length, QChar digit, const std::function<QString()>& newId, bool draftsAllowed)
{
    const ChecklistRow& row = rows[i];
    const QString before = text.left(start);
    const QString after = text.mid(start + length);
    // At the start of a line with text left, the new empty line goes above, so the existing item
    // keeps its text, id and check mark. Otherwise the tail moves to a new item below: "milk"
    // split at 2 keeps "mi" and creates "lk". On an empty line the new one also goes below.
    const bool above = start == 0 && !after.isEmpty();

    ChecklistSplitResult result;
    const QString kept = above ? after : before;
    AppendRename(result.Changes, row, kept);
    result.Rows = WithTitle(rows, i, kept);
    const QString newText = above ? QStringLiteral("") : after;
    const qsizetype insertAt = above ? i : i + 1;

    ChecklistRanks::Plan plan = ChecklistRanks::Insert(rows, insertAt, 1, digit);
    if (draftsAllowed && newText.isEmpty()) {
        // Nothing is stored yet, so no other row moves now; committing the draft re-checks its key.
        std::optional<QString> afterItem;
        if (!above)
            afterItem = row.Id;
        else if (i > 0)
            afterItem = rows[i - 1].Id;
        result.Draft = ChecklistDraft{row.TodoId, afterItem, plan.Ranks.first()};
        // Text and Caret describe the line to edit next: the existing row when the draft is above
        // it, or the draft itself, which has no id to give.
        result.ItemId = above ? std::optional<QString>(row.Id) : std::nullopt;
        result.Caret = 0;
        result.Text = after;
        return result;
    }

    const QString id = ChecklistSplitCommands::NewId(rows, newId);
    result.Changes.append(ChecklistSplitCommands::CreateItem(id, row.TodoId, plan.Ranks.first(), newText));
    // The plan's indexes count the rows without the new item, so the fresh keys are applied before
    // the insert shifts them.
    ApplyMoves(plan, result.Rows, result.Changes);
    result.Rows.insert(insertAt, ChecklistRow{id, row.TodoId, plan.Ranks.first(), newText, false});
    result.ItemId = above ? row.Id : id;
    result.Caret = 0;
    result.Text = after;
    return result;
}

// Runs only with the caret at the start and no selection. Remaining text is joined to the row
// above, or left alone on the first row. An empty line is deleted and the caret moves to the end
// of the row above; for the first row, no item is named.
ChecklistSplitResult Backspace(const QList<ChecklistRow>& rows, qsizetype i, const QString& text)
{
    if (!text.isEmpty()) {
        if (i == 0)
            return Unchanged(rows, i, text, 0);
        const QString& previousTitle = rows[i - 1].Title;
        return Join(rows, i - 1, i, previousTitle, previousTitle.size(), text);
    }
    ChecklistSplitResult result;
    result.Changes.append(ChecklistSplitCommands::Delete(rows[i]));
    if (i > 0) {
        result.ItemId = rows[i - 1].Id;
        result.Text = rows[i - 1].Title;
        result.Caret = result.Text.size();
    }
    result.Rows = rows;
    result.Rows.removeAt(i);
    return result;
}

} // namespace

void ChecklistSplitCommands::ValidateSelection(const QString& text, qsizetype start, qsizetype length)
{
    // The length is compared with what remains after start, which avoids overflow in start +
    // length and keeps the sums below within the text. For size 5 and start 3, a length up to 2
    // passes.
    if (start < 0 || start > text.size() || length < 0 || length > text.size() - start)
        throw ArgumentOutOfRangeException(QStringLiteral("start"), QStringLiteral("Selection is outside the text"));
    if (InsidePair(text, start) || InsidePair(text, start + length))
        throw ArgumentOutOfRangeException(QStringLiteral("start"),
                                          QStringLiteral("Selection splits a UTF-16 surrogate pair"));
}

QString ChecklistSplitCommands::NewId(const QList<ChecklistRow>& current, const std::function<QString()>& newId,
                                      const QStringList& taken)
{
    // The source is asked once; a clash throws rather than trying another id.
    const QString id = newId();
    Arguments::RequireText(id, QStringLiteral("id"));
    const bool exists = taken.contains(id)
        || std::any_of(current.begin(), current.end(), [&](const ChecklistRow& row) { return row.Id == id; });
    if (exists)
        throw ArgumentException(QStringLiteral("New checklist id already exists"), QStringLiteral("newId"));
    return id;
}

FieldChange ChecklistSplitCommands::CreateItem(const QString& id, const QString& todoId, const QString& rank,
                                               const QString& title, bool checked)
{
    // The old side holds just the deleted flag, since a new item has no earlier title, placement
    // or check mark. Placement carries the to-do id and the key as one field.
    return FieldChange{id,
                       {{QStringLiteral("title"), FieldJson::Of(title)},
                        {QStringLiteral("placement"), FieldJson::Of(ChecklistPlacement{todoId, rank})},
                        {QStringLiteral("checked"), FieldJson::Of(checked)}},
                       {{DeletedField(), FieldJson::Of(true)}}};
}

std::optional<FieldChange> ChecklistSplitCommands::Rename(const ChecklistRow& row, const QString& title)
{
    // The comparison is with the stored title, so a line whose text ends up as it was stored adds
    // no change.
    if (title == row.Title)
        return std::nullopt;
    return FieldChange{row.Id, {{QStringLiteral("title"), FieldJson::Of(title)}},
                       {{QStringLiteral("title"), FieldJson::Of(row.Title)}}};
}

FieldChange ChecklistSplitCommands::Delete(const ChecklistRow& row)
{
    return FieldChange{row.Id, {{DeletedField(), FieldJson::Of(true)}},
                       {{DeletedField(), FieldJson::Of(false)}}};
}

ChecklistSplitResult ChecklistSplitCommands::Create(const QList<ChecklistRow>& current, const QString& itemId,
                                                    const QString& text, qsizetype selectionStart,
                                                    qsizetype selectionLength, ChecklistSplitKey key, QChar rankDigit,
                                                    const std::function<QString()>& newId, bool draftsAllowed)
{
    if (text.isNull())
        throw ArgumentNullException(QStringLiteral("text"));
    if (!newId)
        throw ArgumentNullException(QStringLiteral("newId"));
    ValidateSelection(text, selectionStart, selectionLength);
    const int keyValue = static_cast<int>(key);
    // The cast catches values outside the enumerators; a key numbered above 2 would be refused
    // until this range grows.
    if (keyValue < 0 || keyValue > 2)
        throw ArgumentOutOfRangeException(QStringLiteral("key"));
    const auto found = std::find_if(current.begin(), current.end(), [&](const ChecklistRow& row) { return row.Id == itemId; });
    if (found == current.end())
        throw ArgumentException(QStringLiteral("Unknown checklist item"), QStringLiteral("itemId"));
    const qsizetype i = found - current.begin();

    // Enter comes before the selection case because Split drops the selected text itself while
    // dividing the line.
    if (key == ChecklistSplitKey::Enter)
        return Split(current, i, text, selectionStart, selectionLength, rankDigit, newId, draftsAllowed);

    // With a selection, Backspace and Delete act alike: "abcd" with start 1 and length 2 becomes
    // "ad" with the caret at 1. No rows are joined, even when the selection touches an edge.
    if (selectionLength > 0) {
        const QString remaining = QString(text).remove(selectionStart, selectionLength);
        ChecklistSplitResult result;
        AppendRename(result.Changes, current[i], remaining);
        result.ItemId = current[i].Id;
        result.Caret = selectionStart;
        result.Text = remaining;
        result.Rows = WithTitle(current, i, remaining);
        return result;
    }

    if (key == ChecklistSplitKey::Backspace && selectionStart == 0)
        return Backspace(current, i, text);

    if (key == ChecklistSplitKey::Delete && selectionStart == text.size() && i + 1 < current.size()) {
        if (!text.isEmpty())
            return Join(current, i, i + 1, text, text.size(), std::nullopt);
        // An empty line is deleted instead of joined, so the row below keeps its own id, key and
        // check mark.
        ChecklistSplitResult result;
        result.Changes.append(Delete(current[i]));
        result.ItemId = current[i + 1].Id;
        result.Caret = 0;
        result.Text = current[i + 1].Title;
        result.Rows = current;
        result.Rows.removeAt(i);
        return result;
    }

    return Unchanged(current, i, text, selectionStart);
}

ChecklistSplitResult ChecklistSplitCommands::CommitDraft(const QList<ChecklistRow>& current, const ChecklistDraft* draft,
                                                         const QString& text, const std::function<QString()>& newId)
{
    if (!draft)
        throw ArgumentNullException(QStringLiteral("draft"));
    if (text.isNull())
        throw ArgumentNullException(QStringLiteral("text"));
    if (!newId)
        throw ArgumentNullException(QStringLiteral("newId"));

    if (text.isEmpty())
        return ChecklistSplitResult{{}, std::nullopt, 0, text, current, *draft};

    // Taken only after the empty-text return, so a draft that stays pending uses up no id.
    const QString id = NewId(current, newId);
    ChecklistSplitResult result;
    result.Rows = current;

    // The draft's key was chosen when Enter was pressed; when it no longer sorts right after its
    // item (the neighbours had no room then, or the list changed since), place the line there anyway.
    qsizetype insertAt = 0;
    if (draft->AfterItemId) {
        const auto after = std::find_if(current.begin(), current.end(),
                                        [&](const ChecklistRow& row) { return row.Id == *draft->AfterItemId; });
        // -1 means the item the draft followed is gone. The position check is then skipped and the
        // drafted key is used as it stands.
        insertAt = after == current.end() ? -1 : (after - current.begin()) + 1;
    }
    QString rank = draft->Rank;
    // The last character of a key serves as the device digit, so replacement keys are made with
    // the same digit as the draft.
    const QChar digit = rank.isEmpty() ? QChar() : rank.back();
    const bool digitUsable = Sync::Core::Rank::DigitValue(digit) > 0;
    if (insertAt >= 0 && digitUsable) {
        const auto& lower = insertAt > 0 ? current[insertAt - 1].Rank : std::optional<QString>();
        // A missing or empty key above counts as sorting first, but a malformed one forces a new
        // plan. Both comparisons are strict, so a drafted key equal to either neighbour's is
        // replaced too.
        const bool afterLower = !lower || lower->isEmpty() ||
                                (ListOrder::Orderable(lower) && QString::compare(*lower, rank, Qt::CaseSensitive) < 0);
        const bool beforeUpper =
            insertAt == current.size() || (ListOrder::Orderable(current[insertAt].Rank) &&
                                           QString::compare(rank, *current[insertAt].Rank, Qt::CaseSensitive) < 0);
        if (!ListOrder::Orderable(rank) || !afterLower || !beforeUpper) {
            const ChecklistRanks::Plan plan = ChecklistRanks::Insert(current, insertAt, 1, digit);
            rank = plan.Ranks.first();
            result.Changes.append(CreateItem(id, draft->TodoId, rank, text));
            // result.Rows still matches current row for row here, which the plan's indexes rely
            // on; the new item is added afterwards.
            ApplyMoves(plan, result.Rows, result.Changes);
        }
    }
    // No changes yet means the drafted key was kept, so the item is created with it.
    if (result.Changes.isEmpty())
        result.Changes.append(CreateItem(id, draft->TodoId, rank, text));

    result.Rows.append(ChecklistRow{id, draft->TodoId, rank, text, false});
    // The new row was appended at the end, so its place comes from its key. Sorting must follow
    // ApplyMoves, or moved rows would be placed by their old keys.
    SortByRankThenId(result.Rows);
    result.ItemId = id;
    result.Caret = text.size();
    result.Text = text;
    return result;
}

} // namespace Quillmere::Tasks::Sync::Client::Commands
