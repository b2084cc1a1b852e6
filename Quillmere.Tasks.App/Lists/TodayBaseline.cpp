#include "Quillmere.Tasks.App/Lists/TodayBaseline.h"

#include "Quillmere.Tasks.App/Lists/AppSettings.h"

namespace Quillmere::Tasks::App::Views {

void TodayBaseline::Publish(const std::optional<QString>& seenOn)
{
    // QString's shared buffer counts its references atomically, so a copy may cross threads.
    const std::lock_guard lock(m_mutex);
    m_seenOn = seenOn;
    m_published = true;
}

void TodayBaseline::PublishFrom(const AppSettings& settings)
{
    Publish(settings.TodaySeenOn);
}

std::optional<QString> TodayBaseline::SeenOn() const
{
    const std::lock_guard lock(m_mutex);
    return m_seenOn;
}

bool TodayBaseline::IsPublished() const
{
    const std::lock_guard lock(m_mutex);
    return m_published;
}

} // namespace Quillmere::Tasks::App::Views
