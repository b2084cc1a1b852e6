/*
 * Turns a batch of source items into one store-writer job plus one undo entry that the two share.
 * Accept and Decline check their arguments, take their own list of the items, drop the redo
 * history, post the job and push the entry, in that order. The entry may be pushed while its
 * LocalInverse is still empty, because the job appends the undo steps when it runs on the writer
 * thread. The shared pointer keeps the entry alive for whichever side finishes last.
 */
#include "Quillmere.Tasks.App/Sources/SourceRowCommands.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.App/Logging/SourceLog.h"
#include "Quillmere.Tasks.Sync.Client/Commands/Arguments.h"
#include "Quillmere.Tasks.Sync.Client/DeviceClock.h"
#include "Quillmere.Tasks.Sync.Client/History/SourceAcceptanceUndo.h"
#include "Quillmere.Tasks.Sync.Client/History/SourceDeclineUndo.h"
#include "Quillmere.Tasks.Sync.Client/History/UndoLog.h"
#include "Quillmere.Tasks.Sync.Client/SourceAcceptances.h"
#include "Quillmere.Tasks.Sync.Client/SourceItemPair.h"
#include "Quillmere.Tasks.Sync.Client/StoreWriter.h"

#include <thread>

namespace Quillmere::Tasks::App {

using Sources::Abstractions::SourceItem;
using Sync::Client::LocalStore;
using Sync::Client::History::SourceAcceptanceUndo;
using Sync::Client::History::SourceDeclineUndo;
using Sync::Client::History::UndoEntry;
namespace Arguments = Sync::Client::Commands::Arguments;

namespace {

// An entry of local steps only; the writer job fills LocalInverse after the push.
std::shared_ptr<UndoEntry> NewEntry()
{
    auto entry = std::make_shared<UndoEntry>();
    entry->IsLocalAction = false;
    return entry;
}

// Once pushed, an entry's inverse lists belong to the writer thread.
void AssertWriterThread([[maybe_unused]] const Sync::Client::StoreWriter& writer)
{
    // Q_ASSERT checks this in debug builds only; release builds usually compile it out, hence the
    // maybe_unused parameter.
    Q_ASSERT(std::this_thread::get_id() == writer.ThreadId());
}

} // namespace

SourceRowCommands::SourceRowCommands(std::shared_ptr<Sync::Client::History::UndoLog> undo) : m_undo(std::move(undo))
{
    if (!m_undo)
        throw Foundation::ArgumentNullException(QStringLiteral("undo"));
}

void SourceRowCommands::Accept(const QString& provider, const QString& account, const QList<SourceItem>* items,
                               const QString& untitled, AcceptedCallback onAccepted)
{
    Arguments::RequireText(provider, QStringLiteral("provider"));
    Arguments::RequireText(account, QStringLiteral("account"));
    if (!items)
        throw Foundation::ArgumentNullException(QStringLiteral("items"));
    Arguments::RequireText(untitled, QStringLiteral("untitled"));
    // The job runs after this call may have returned, so it needs a list of its own rather than
    // the caller's pointer.
    const QList<SourceItem> copy = *items;
    if (copy.isEmpty())
        return;

    // Redo is dropped only after the checks and the empty test, so a rejected or empty call leaves
    // the history untouched.
    m_undo->ForgetRedo();
    auto entry = NewEntry();
    // The job holds the log itself rather than this object, so the clock can still be asked for if
    // the commands are destroyed first.
    auto clockSource = m_undo;
    Sync::Client::StoreWriter& writer = m_undo->Writer();
    writer.Post([entry, clockSource, &writer, provider, account, copy, untitled,
                 onAccepted = std::move(onAccepted)](LocalStore& store) {
        AssertWriterThread(writer);
        const std::shared_ptr<Sync::Client::DeviceClock> clock = clockSource->Clock();
        // One immutable list serves the log lines, the undo step and the callback, so all of them
        // see the same receipts. If accepting throws, none of them is reached.
        auto receipts = std::make_shared<const QList<Sync::Client::SourceAcceptance>>(
            Sync::Client::SourceAcceptances::AcceptSourceItems(&store, clock.get(), provider, account, copy, untitled));
        const auto logger = Logging::AppLog::For(QStringLiteral("Source"));
        for (const Sync::Client::SourceAcceptance& receipt : *receipts)
            Logging::SourceLog::Action(logger, provider, QStringLiteral("accept"), receipt.ItemId);
        // The whole batch is undone by a single step, recorded before the callback runs so that a
        // throwing callback can't lose it.
        entry->LocalInverse.append(std::make_shared<SourceAcceptanceUndo>(clock, receipts, false));
        if (onAccepted) {
            QStringList ids;
            for (const Sync::Client::SourceAcceptance& receipt : *receipts)
                ids.append(receipt.TodoId);
            onAccepted(ids);
        }
    });
    m_undo->Push(entry);
}

void SourceRowCommands::Decline(const QString& provider, const QString& account, const QList<SourceItem>* items,
                                DoneCallback done)
{
    Arguments::RequireText(provider, QStringLiteral("provider"));
    Arguments::RequireText(account, QStringLiteral("account"));
    if (!items)
        throw Foundation::ArgumentNullException(QStringLiteral("items"));
    QList<SourceItem> unique;
    Sync::Client::SourceItemPairs seen;
    for (const SourceItem& item : *items) {
        // The area id is part of the key, so equal ids in different areas stay apart: (A, 1), (B,
        // 1), (A, 1) keeps the first two.
        const Sync::Client::SourceItemPair key{item.AreaId, item.Id};
        if (seen.contains(key))
            continue;
        seen.insert(key);
        unique.append(item);
    }
    if (unique.isEmpty())
        return;

    m_undo->ForgetRedo();
    auto entry = NewEntry();
    Sync::Client::StoreWriter& writer = m_undo->Writer();
    writer.Post([entry, &writer, provider, account, unique, done = std::move(done)](LocalStore& store) {
        AssertWriterThread(writer);
        const auto logger = Logging::AppLog::For(QStringLiteral("Source"));
        for (const SourceItem& item : unique) {
            const SourceDeclineUndo step(provider, account, item.AreaId, item.Id, true);
            // Apply makes the change and returns the step that reverses it. Each inverse is stored
            // before the next item is handled, so a throw midway keeps those of the items already
            // declined.
            entry->LocalInverse.append(step.Apply(store));
            Logging::SourceLog::Action(logger, provider, QStringLiteral("decline"), item.Id);
        }
        if (done)
            done();
    });
    m_undo->Push(entry);
}

} // namespace Quillmere::Tasks::App
