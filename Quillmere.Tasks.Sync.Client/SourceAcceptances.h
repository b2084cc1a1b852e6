#pragma once

#include "Quillmere.Tasks.Sources.Abstractions/SourceItem.h"
#include "Quillmere.Tasks.Sync.Client/LocalActionResult.h"
#include "Quillmere.Tasks.Sync.Client/SourceAcceptance.h"
#include "Quillmere.Tasks.Sync.Client/SourceItemPair.h"

#include <QList>
#include <QString>

namespace Quillmere::Tasks::Sync::Client {

class DeviceClock;
class LocalStore;

// Accepting waiting source items as Inbox to-dos linked to their items, with receipts in
// source_accepted, and taking acceptances back and restoring them for undo and redo. The writes run
// on the writer thread; missing or empty arguments fail naming the parameter.
class SourceAcceptances {
public:
    // Makes one to-do per item that is neither declined nor accepted (the first of repeated pairs
    // wins), ranked before the whole Inbox in item order, and its receipt; all as one Source action.
    // Answers the receipts in item order; nothing taken: nothing written, an empty list. An item URL
    // that is not absolute fails with ArgumentException ("items") before anything is written.
    static QList<SourceAcceptance> AcceptSourceItems(LocalStore* store, DeviceClock* clock, const QString& provider,
                                                     const QString& account,
                                                     const QList<Sources::Abstractions::SourceItem>& items,
                                                     const QString& untitled);
    // Deletes the to-dos of the receipts whose row still names the same to-do, voids their journal
    // entries and removes the rows; one HistoryReplay action.
    static LocalActionResult UndoSourceAcceptance(LocalStore* store, DeviceClock* clock,
                                                  const QList<SourceAcceptance>& receipts);
    // Revives the to-dos of the receipts whose pair has no receipt now, restores their journal entries
    // and writes the rows again; one HistoryReplay action.
    static LocalActionResult RestoreSourceAcceptance(LocalStore* store, DeviceClock* clock,
                                                     const QList<SourceAcceptance>& receipts);
    // The (area id, item id) pairs with a receipt. Any thread.
    static SourceItemPairs AcceptedSourceItems(LocalStore* store, const QString& provider, const QString& account);

    static const QString& InsertSql();
    static const QString& DeleteSql();
    static const QString& SelectSql();
    static const QString& TodoSql();
};

} // namespace Quillmere::Tasks::Sync::Client
