#pragma once

#include "Quillmere.Foundation/Culture.h"
#include "Quillmere.Foundation/Date.h"
#include "Quillmere.Tasks.App/Lists/ListEntries.h"
#include "Quillmere.Tasks.Sync.Client/Commands/StandardListEntry.h"
#include "Quillmere.Tasks.Sync.Client/Commands/StandardListSnapshot.h"

namespace Quillmere::Tasks::App {

// Turns a dated-list snapshot (Upcoming, the deadlines view) into entries with display texts.
class DatedListEntries {
public:
    // One entry per snapshot entry, in order. A header of an unknown kind fails with ArgumentException
    // ("entry"); a malformed header date with FormatException. A null culture fails with
    // ArgumentNullException ("culture").
    static ListEntries Build(const Sync::Client::Commands::StandardListSnapshot& snapshot, Foundation::Date today,
                             const Foundation::Culture* culture);
    static ListEntry Localize(const Sync::Client::Commands::StandardListEntry& entry, Foundation::Date today,
                              const Foundation::Culture& culture);
};

} // namespace Quillmere::Tasks::App
