/*
 * Checks its arguments, asks the store whether the inbox fill is due, and only then makes the
 * clock that the store fills with.
 */
#include "Quillmere.Tasks.Sync.Client/InboxUpgrade.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sync.Client/DeviceClock.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"

namespace Quillmere::Tasks::Sync::Client {

int InboxUpgrade::FillInbox(const std::shared_ptr<LocalStore>& store, const ClockFactory& clock)
{
    if (!store)
        throw Foundation::ArgumentNullException(QStringLiteral("store"));
    if (!clock)
        throw Foundation::ArgumentNullException(QStringLiteral("clock"));
    if (!store->NeedsInboxFill())
        return 0;
    const std::shared_ptr<DeviceClock> made = clock();
    // A factory that is set can still return null; this catches it before the dereference below.
    if (!made)
        throw Foundation::ArgumentNullException(QStringLiteral("clock"));
    return store->FillInbox(*made);
}

} // namespace Quillmere::Tasks::Sync::Client
