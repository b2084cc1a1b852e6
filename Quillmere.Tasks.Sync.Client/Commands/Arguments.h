#pragma once

#include "Quillmere.Foundation/Errors.h"

#include <QString>

namespace Quillmere::Tasks::Sync::Client {
class DeviceClock;
class LocalStore;
} // namespace Quillmere::Tasks::Sync::Client

// The argument checks the command planners share, with the same errors and texts everywhere.
namespace Quillmere::Tasks::Sync::Client::Commands::Arguments {

// An id or key that must be given: the null text and the empty text are refused, by name.
inline void RequireText(const QString& value, const QString& name)
{
    if (value.isNull())
        throw Foundation::ArgumentNullException(name);
    if (value.isEmpty())
        throw Foundation::ArgumentException(QStringLiteral("The value cannot be an empty string."), name);
}

// The store and the device clock a planner writes with; "store" is checked first.
inline void RequireStoreAndClock(const LocalStore* store, const DeviceClock* clock)
{
    if (!store)
        throw Foundation::ArgumentNullException(QStringLiteral("store"));
    if (!clock)
        throw Foundation::ArgumentNullException(QStringLiteral("clock"));
}

} // namespace Quillmere::Tasks::Sync::Client::Commands::Arguments
