#pragma once

#include "Quillmere.Foundation/Date.h"
#include "Quillmere.Foundation/Logging.h"

#include <memory>

namespace Quillmere::Tasks::Sync::Client::Commands {

class RepeatInstances;

// Runs the daily repeat work once per local calendar day. The day timer ticks it every minute as a
// store writer job; it is not thread-safe and is ticked only from writer jobs.
class RepeatDay {
public:
    // A missing engine: ArgumentNullException ("instances"). Without a logger, nothing is logged.
    explicit RepeatDay(std::shared_ptr<RepeatInstances> instances,
                       std::shared_ptr<Foundation::ILogger> logger = nullptr);

    // Nothing when today is the day last seen. Otherwise remembers today, logs the day change when a
    // previous day was known, makes the due copies, and answers whether a previous day was known
    // (so the first tick after start does the work silently and answers false).
    bool Tick(Foundation::Date today);

    Foundation::Date LastDay() const { return m_lastDay; }

private:
    std::shared_ptr<RepeatInstances> m_instances;
    std::shared_ptr<Foundation::ILogger> m_logger;
    Foundation::Date m_lastDay = Foundation::Date::MinValue();
};

} // namespace Quillmere::Tasks::Sync::Client::Commands
