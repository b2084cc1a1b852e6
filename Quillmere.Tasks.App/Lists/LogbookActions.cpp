/*
 * Turns a change of logbook mode, or a request to log now, into new settings values and then hands
 * over to one shared last step. That step saves the settings, gives the store a policy built from
 * them and queues the writer job whose future the caller receives.
 */
#include "Quillmere.Tasks.App/Lists/LogbookActions.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/TimeProvider.h"
#include "Quillmere.Tasks.App/Lists/AppSettings.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Client/LogbookPolicy.h"
#include "Quillmere.Tasks.Sync.Client/StoreWriter.h"

namespace Quillmere::Tasks::App {

using Sync::Client::LocalStore;
using Sync::Client::LogbookPolicy;

LogbookActions::LogbookActions(AppSettings* settings, std::shared_ptr<LocalStore> store,
                               std::shared_ptr<Sync::Client::StoreWriter> writer,
                               std::shared_ptr<Foundation::TimeProvider> time)
    : m_settings(settings), m_store(std::move(store)), m_writer(std::move(writer)), m_time(std::move(time))
{
    if (!m_settings)
        throw Foundation::ArgumentNullException(QStringLiteral("settings"));
    if (!m_store)
        throw Foundation::ArgumentNullException(QStringLiteral("store"));
    if (!m_writer)
        throw Foundation::ArgumentNullException(QStringLiteral("writer"));
    if (!m_time)
        throw Foundation::ArgumentNullException(QStringLiteral("time"));
}

QFuture<bool> LogbookActions::SetModeAsync(const QString& mode)
{
    if (mode.isEmpty())
        throw Foundation::ArgumentException(QStringLiteral("The logbook mode is empty."), QStringLiteral("mode"));
    // The new mode and mark are worked out from the old pair, so both are read before either
    // setting is overwritten.
    const LogbookPolicy current(m_settings->LogbookMoveCompleted(), m_settings->LogbookLoggedThrough);
    const LogbookPolicy changed = current.ChangeMode(mode, m_time);
    m_settings->LogbookLoggedThrough = changed.LoggedThrough();
    m_settings->SetLogbookMoveCompleted(changed.Mode());
    return SaveAndApplyAsync();
}

QFuture<bool> LogbookActions::LogCompletedAsync()
{
    // Only the mark moves, to the current instant at offset 0 (UTC); the mode stays as it is.
    m_settings->LogbookLoggedThrough = Foundation::OffsetInstant{m_time->UtcNow(), 0};
    return SaveAndApplyAsync();
}

QFuture<bool> LogbookActions::SaveAndApplyAsync()
{
    // Saving comes first: if it throws, the store keeps its old policy and no job is queued,
    // though the settings object already holds the new values.
    m_settings->Save();
    // The saved mode: the settings keep an unknown one as "Daily".
    m_store->SetLogbookPolicy(LogbookPolicy(m_settings->LogbookMoveCompleted(), m_settings->LogbookLoggedThrough));
    // The future covers this job alone; saving and the policy change are done by the time it is
    // returned.
    return m_writer->Run<bool>([](LocalStore& store) {
        store.ExpireRepeatCreationProofs();
        return true;
    });
}

} // namespace Quillmere::Tasks::App
