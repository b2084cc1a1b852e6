/*
 * Turns items of a source into to-dos, and can undo and restore that, with one source_accepted row
 * for each item currently accepted. All three operations first work out what applies, then give
 * SourceBatch::WriteSourceBatch the field writes together with a callback that inserts or deletes
 * the rows. The receipts from AcceptSourceItems are the input of the other two. Undo acts on
 * receipts whose row still names their to-do, restore on those whose item has no row, so repeating
 * either finds nothing left to change. Undo only marks to-dos as deleted, which lets restore
 * revive them under the same ids.
 */
#include "Quillmere.Tasks.Sync.Client/SourceAcceptances.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sync.Client/Commands/Arguments.h"
#include "Quillmere.Tasks.Sync.Client/Commands/ListCommands.h"
#include "Quillmere.Tasks.Sync.Client/DeviceClock.h"
#include "Quillmere.Tasks.Sync.Client/FieldJson.h"
#include "Quillmere.Tasks.Sync.Client/JournalQueries.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Client/Placements.h"
#include "Quillmere.Tasks.Sync.Client/SourceBatch.h"
#include "Quillmere.Tasks.Sync.Client/SourceDeclines.h"
#include "Quillmere.Tasks.Sync.Client/SourceLinks.h"
#include "Quillmere.Tasks.Sync.Client/TodoRow.h"
#include "Quillmere.Tasks.Sync.Core/Rank.h"

#include <QSet>

namespace Quillmere::Tasks::Sync::Client {

using Commands::Arguments::RequireStoreAndClock;
using Commands::Arguments::RequireText;
using Sources::Abstractions::SourceItem;

namespace {

// Runs an insert or delete of the receipt's row.
void ExecuteReceipt(Foundation::SqliteConnection& db, const QString& sql, const SourceAcceptance& r)
{
    // InsertSql and DeleteSql use the same five parameter names, so this one binding serves both;
    // a change to either statement has to keep them.
    db.Execute(
        sql, {{u"$p", r.Provider}, {u"$a", r.Account}, {u"$area", r.AreaId}, {u"$id", r.ItemId}, {u"$todo", r.TodoId}});
}

// What identifies a receipt's acceptance: its item and the to-do it became.
QString ReceiptKey(const SourceAcceptance& r)
{
    // The separator keeps neighbouring parts distinct: "ab" and "c" do not give the same key as
    // "a" and "bc". Journal entries are left out, so receipts differing only in those count as the
    // same.
    return QStringList{r.Provider, r.Account, r.AreaId, r.ItemId, r.TodoId}.join(QChar(u'\x1f'));
}

// Covers the five texts that make up the row. JournalEntries is not checked, as it may rightly be
// empty.
void RequireReceipts(const QList<SourceAcceptance>& receipts)
{
    for (const SourceAcceptance& r : receipts) {
        RequireText(r.Provider, QStringLiteral("receipts"));
        RequireText(r.Account, QStringLiteral("receipts"));
        RequireText(r.AreaId, QStringLiteral("receipts"));
        RequireText(r.ItemId, QStringLiteral("receipts"));
        RequireText(r.TodoId, QStringLiteral("receipts"));
    }
}

// The to-do writes that delete (true) or revive (false) the receipts' to-dos and void or restore
// their journal entries: first every to-do, then every entry.
QList<LocalField> Toggle(const QList<SourceAcceptance>& kept, bool remove)
{
    // One value serves both kinds of write, so a to-do's deleted flag and its entries' void flag
    // change together. Two receipts with one and two entries give five writes: two for to-dos,
    // then three for entries.
    const QString value = FieldJson::Of(remove);
    QList<LocalField> writes;
    for (const SourceAcceptance& r : kept)
        writes.append(LocalField{QStringLiteral("todo"), r.TodoId, QStringLiteral("deleted"), value});
    for (const SourceAcceptance& r : kept)
        for (const QString& entry : r.JournalEntries)
            writes.append(LocalField{QStringLiteral("journal_entry"), entry, QStringLiteral("void"), value});
    return writes;
}

} // namespace

const QString& SourceAcceptances::InsertSql()
{
    static const QString text = QStringLiteral(
        "INSERT INTO source_accepted(provider,account,area_id,item_id,todo_id) VALUES($p,$a,$area,$id,$todo)");
    return text;
}

const QString& SourceAcceptances::DeleteSql()
{
    // The to-do id is part of the condition, so a row that ties the same item to another to-do is
    // left in place.
    static const QString text = QStringLiteral("DELETE FROM source_accepted WHERE provider=$p AND account=$a AND "
                                               "area_id=$area AND item_id=$id AND todo_id=$todo");
    return text;
}

const QString& SourceAcceptances::SelectSql()
{
    static const QString text =
        QStringLiteral("SELECT area_id,item_id FROM source_accepted WHERE provider=$p AND account=$a");
    return text;
}

const QString& SourceAcceptances::TodoSql()
{
    // Leaves the to-do out of the condition, because undo asks which one the item belongs to now
    // and compares it with the receipt.
    static const QString text = QStringLiteral(
        "SELECT todo_id FROM source_accepted WHERE provider=$p AND account=$a AND area_id=$area AND item_id=$id");
    return text;
}

SourceItemPairs SourceAcceptances::AcceptedSourceItems(LocalStore* store, const QString& provider,
                                                       const QString& account)
{
    return ReadSourceItemPairs(store, SelectSql(), provider, account);
}

QList<SourceAcceptance> SourceAcceptances::AcceptSourceItems(LocalStore* store, DeviceClock* clock,
                                                             const QString& provider, const QString& account,
                                                             const QList<SourceItem>& items, const QString& untitled)
{
    RequireStoreAndClock(store, clock);
    RequireText(provider, QStringLiteral("provider"));
    RequireText(account, QStringLiteral("account"));
    RequireText(untitled, QStringLiteral("untitled"));

    // Both sets are read once, before the loop; this one is not const because the loop adds to it.
    SourceItemPairs accepted = AcceptedSourceItems(store, provider, account);
    const SourceItemPairs declined = SourceDeclines::DeclinedSourceItems(store, provider, account);
    const Foundation::Date today = store->LocalToday();
    QString top; // null: no row of the Inbox has a rank
    // Finds the smallest rank in the Inbox. New to-dos are ranked below it and so come before the
    // rows that have a rank.
    for (const TodoRow& row : store->Inbox(today))
        if (row.Rank && (top.isNull() || *row.Rank < top))
            top = *row.Rank;

    QList<LocalField> writes;
    QList<SourceAcceptance> receipts;
    QString previous;
    for (const SourceItem& item : items) {
        // The result is dropped: the call is there for its check, and it runs before the skip
        // below, so items already accepted or declined are checked too. Nothing is written until
        // the loop ends, so an exception here leaves the store as it was.
        SourceLinks::AbsoluteUrlText(item.Url, QStringLiteral("items"));
        const SourceItemPair pair{item.AreaId, item.Id};
        if (declined.contains(pair) || accepted.contains(pair))
            continue;
        const SourceLink link = SourceLinks::From(provider, account, item);
        // Makes a repeat within the same call count as accepted: items A, B, A become two to-dos.
        accepted.insert(pair);
        const QString id = DeviceClock::NewEntityId();
        // Each rank falls between the one before and the top, so the batch keeps the order of the
        // items. The first has a null lower bound, and with no ranked row the upper bound is null
        // as well.
        previous = Sync::Core::Rank::Between(previous, top, clock->RankDigit());

        // With today the 10th, a due date of the 9th or 10th keeps the to-do out of the Inbox,
        // while the 11th or no date puts it there.
        const bool due = item.Due && *item.Due <= today;
        QString notes = u'<' + *link.Url + u'>';
        if (item.Description && !item.Description->isEmpty())
            notes += QStringLiteral("\n\n") + *item.Description;
        QList<Commands::FieldPair> extra{{QStringLiteral("inbox"), FieldJson::Of(!due)},
                                         {QStringLiteral("notes"), FieldJson::Of(notes)},
                                         {QStringLiteral("source_link"), FieldJson::Of(link)}};
        if (item.Due)
            extra.append({QStringLiteral("deadline"), FieldJson::Of(item.Due->ToIso())});
        // Trimming serves the test only; a title with some text keeps its surrounding spaces.
        const QString title = item.Title.trimmed().isEmpty() ? untitled : item.Title;
        const Commands::FieldChange change =
            Commands::ListCommands::Create(id, title, FieldJson::Of(TodoPlacement{{}, {}, {}, previous}), extra);
        for (const auto& [field, value] : change.Fields)
            writes.append(LocalField{QStringLiteral("todo"), id, field, value});
        // The entry list stays empty for now, since the journal ids are known only after the
        // write.
        receipts.append(SourceAcceptance{provider, account, item.AreaId, item.Id, id, {}});
    }
    // With nothing new to accept, no batch is written at all.
    if (receipts.isEmpty())
        return {};

    const LocalActionResult result = SourceBatch::WriteSourceBatch(
        store, writes,
        [&receipts](Foundation::SqliteConnection& db) {
            for (const SourceAcceptance& r : receipts)
                ExecuteReceipt(db, InsertSql(), r);
        },
        clock, provider);

    // The result names the entries of the whole batch without their to-dos. Each to-do's journal
    // is therefore read and cut down to the ids just written, which gives every receipt its own
    // entries.
    if (!result.JournalEntries.isEmpty()) {
        const QSet<QString> written(result.JournalEntries.begin(), result.JournalEntries.end());
        for (SourceAcceptance& r : receipts)
            for (const JournalEntryRow& entry : JournalQueries::Journal(store, r.TodoId))
                if (written.contains(entry.Id))
                    r.JournalEntries.append(entry.Id);
    }
    return receipts;
}

LocalActionResult SourceAcceptances::UndoSourceAcceptance(LocalStore* store, DeviceClock* clock,
                                                          const QList<SourceAcceptance>& receipts)
{
    RequireStoreAndClock(store, clock);
    RequireReceipts(receipts);
    QList<SourceAcceptance> kept;
    QSet<QString> seen;
    for (const SourceAcceptance& r : receipts) {
        if (seen.contains(ReceiptKey(r)))
            continue;
        seen.insert(ReceiptKey(r));
        const QList<QString> todo =
            store->Query<QString>(TodoSql(), [](const Foundation::SqliteStatement& row) { return row.Text(0); },
                                  {{QStringLiteral("$p"), r.Provider},
                                   {QStringLiteral("$a"), r.Account},
                                   {QStringLiteral("$area"), r.AreaId},
                                   {QStringLiteral("$id"), r.ItemId}});
        // An item may have been undone and accepted again as a different to-do. An old receipt
        // then no longer matches the row and is skipped, so the newer to-do is not deleted.
        if (!todo.isEmpty() && todo.front() == r.TodoId)
            kept.append(r);
    }
    // The same filtered list feeds the field writes and the row deletions, so a skipped receipt
    // affects neither.
    return SourceBatch::WriteSourceBatch(
        store, Toggle(kept, true),
        [kept](Foundation::SqliteConnection& db) {
            for (const SourceAcceptance& r : kept)
                ExecuteReceipt(db, DeleteSql(), r);
        },
        clock, std::nullopt);
}

LocalActionResult SourceAcceptances::RestoreSourceAcceptance(LocalStore* store, DeviceClock* clock,
                                                             const QList<SourceAcceptance>& receipts)
{
    RequireStoreAndClock(store, clock);
    RequireReceipts(receipts);
    QList<SourceAcceptance> kept;
    QSet<QString> seen;
    // Accepted pairs by provider and account, so that each such owner is read from the store just
    // once however many receipts it has.
    QHash<QPair<QString, QString>, SourceItemPairs> accepted;
    for (const SourceAcceptance& r : receipts) {
        const QPair<QString, QString> owner{r.Provider, r.Account};
        if (!accepted.contains(owner))
            accepted.insert(owner, AcceptedSourceItems(store, r.Provider, r.Account));
        const SourceItemPair pair{r.AreaId, r.ItemId};
        // One receipt per pair: a second receipt of the same item would break the table's key.
        if (accepted[owner].contains(pair) || seen.contains(ReceiptKey(r)))
            continue;
        seen.insert(ReceiptKey(r));
        // Counts the item as taken from here on: of two receipts for one item with different
        // to-dos, the first is restored and the second skipped.
        accepted[owner].insert(pair);
        kept.append(r);
    }
    // Reverses undo: the same fields are written with false, and the rows return with their former
    // to-do ids.
    return SourceBatch::WriteSourceBatch(
        store, Toggle(kept, false),
        [kept](Foundation::SqliteConnection& db) {
            for (const SourceAcceptance& r : kept)
                ExecuteReceipt(db, InsertSql(), r);
        },
        clock, std::nullopt);
}

} // namespace Quillmere::Tasks::Sync::Client
