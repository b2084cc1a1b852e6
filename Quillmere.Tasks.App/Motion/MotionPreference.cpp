/*
 * Holds a copy of the animation flag and compares it with the settings at each Changed signal
 * until Dispose cuts the connection.
 */
#include "Quillmere.Tasks.App/Motion/MotionPreference.h"

namespace Quillmere::Tasks::App::Motion {

MotionPreference::MotionPreference(IMotionSettings* settings, QObject* parent)
    : QObject(parent), m_settings(settings), m_enabled(settings && settings->AnimationsEnabled())
{
    if (settings)
        m_subscription = connect(settings, &IMotionSettings::Changed, this, &MotionPreference::OnSettingsChanged);
}

MotionPreference::~MotionPreference()
{
    Dispose();
}

void MotionPreference::Dispose()
{
    disconnect(m_subscription);
    m_settings = nullptr;
}

void MotionPreference::OnSettingsChanged()
{
    if (!m_settings)
        return;
    const bool enabled = m_settings->AnimationsEnabled();
    // A repeated signal with the same value stops here; passing it on would make ListMotion::Apply
    // end all running glides.
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    Q_EMIT Changed();
}

} // namespace Quillmere::Tasks::App::Motion
