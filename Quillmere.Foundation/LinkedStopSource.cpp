#include "Quillmere.Foundation/LinkedStopSource.h"

#include "Quillmere.Foundation/TimeProvider.h"

namespace Quillmere::Foundation {

LinkedStopSource::LinkedStopSource(std::stop_token parent)
{
    m_link.emplace(std::move(parent), Forward{this});
}

LinkedStopSource::LinkedStopSource(std::stop_token parent, std::chrono::milliseconds timeout, TimeProvider& time)
    : LinkedStopSource(std::move(parent))
{
    m_timeout = timeout;
    if (m_source.stop_requested())
        return;
    m_timer = time.CreateTimer([this] { OnTimeout(); }, timeout, std::chrono::milliseconds(0));
}

std::unique_ptr<LinkedStopSource> LinkedStopSource::SystemClock(std::stop_token parent,
                                                                std::chrono::milliseconds timeout)
{
    return std::make_unique<LinkedStopSource>(std::move(parent), timeout, TimeProvider::System());
}

LinkedStopSource::~LinkedStopSource()
{
    // The timer first: once Stop returns its callback no longer runs, so it never sees a freed source.
    if (m_timer)
        m_timer->Stop();
    m_link.reset();
}

void LinkedStopSource::RestartTimeout()
{
    if (m_timer && !m_source.stop_requested())
        m_timer->Change(m_timeout, std::chrono::milliseconds(0));
}

void LinkedStopSource::OnTimeout() noexcept
{
    if (m_source.stop_requested())
        return;
    m_timedOut.store(true);
    if (!m_source.request_stop())
        m_timedOut.store(false); // the parent or Cancel got there first
}

} // namespace Quillmere::Foundation
