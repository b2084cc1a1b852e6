/*
 * Detects a change of calendar day between ticks and runs RepeatInstances::CreateDue when it sees
 * one. The last day seen is the only state that changes, with Date::MinValue standing for none
 * yet.
 */
#include "Quillmere.Tasks.Sync.Client/Commands/RepeatDay.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sync.Client/Commands/RepeatInstances.h"
#include "Quillmere.Tasks.Sync.Client/StoreLog.h"

namespace Quillmere::Tasks::Sync::Client::Commands {

using Foundation::Date;

RepeatDay::RepeatDay(std::shared_ptr<RepeatInstances> instances, std::shared_ptr<Foundation::ILogger> logger)
    : m_instances(std::move(instances)),
      m_logger(logger ? std::move(logger) : Foundation::NullLogger::Instance())
{
    if (!m_instances)
        throw Foundation::ArgumentNullException(QStringLiteral("instances"));
}

bool RepeatDay::Tick(Date today)
{
    // Tests for a different day, not a later one, so a clock set back across midnight also
    // triggers a run.
    if (today == m_lastDay)
        return false;
    const bool known = m_lastDay != Date::MinValue();
    m_lastDay = today;
    if (known)
        StoreLog::DayChanged(m_logger, today.ToIso());
    m_instances->CreateDue(today);
    return known;
}

} // namespace Quillmere::Tasks::Sync::Client::Commands
