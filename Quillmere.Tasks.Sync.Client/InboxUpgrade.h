#pragma once

#include <functional>
#include <memory>

namespace Quillmere::Tasks::Sync::Client {

class DeviceClock;
class LocalStore;

// The one-time upgrade after a rebuild from an old projection version: open to-dos left without a
// place are flagged for the inbox. Runs as the writer's first job after opening.
class InboxUpgrade {
public:
    using ClockFactory = std::function<std::shared_ptr<DeviceClock>()>;

    // Missing store or factory: ArgumentNullException ("store", "clock"). The clock is made only
    // when the upgrade is due; answers the number of to-dos flagged.
    static int FillInbox(const std::shared_ptr<LocalStore>& store, const ClockFactory& clock);
};

} // namespace Quillmere::Tasks::Sync::Client
