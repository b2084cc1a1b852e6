/*
 * Keeps a process-wide set of paths in use, guarded by one mutex, and works out the age limit for
 * leftovers.
 */
#include "Quillmere.Tasks.Sync.Client/LeftoverFiles.h"

#include "Quillmere.Foundation/TimeProvider.h"

#include <QSet>

#include <mutex>

namespace Quillmere::Tasks::Sync::Client::LeftoverFiles {

namespace {

std::mutex InUseMutex;
QSet<QString>& InUse()
{
    static QSet<QString> paths;
    return paths;
}

} // namespace

QDateTime StaleBefore()
{
    return Foundation::TimeProvider::System().UtcNow().ToQDateTime().addSecs(-std::chrono::seconds(StaleAfter).count());
}

void MarkInUse(const QString& path)
{
    std::lock_guard lock(InUseMutex);
    // A set, not a count: after two marks of the same path, a single UnmarkInUse already frees it.
    InUse().insert(path);
}

void UnmarkInUse(const QString& path)
{
    std::lock_guard lock(InUseMutex);
    InUse().remove(path);
}

bool InUseHere(const QString& path)
{
    std::lock_guard lock(InUseMutex);
    return InUse().contains(path);
}

} // namespace Quillmere::Tasks::Sync::Client::LeftoverFiles
