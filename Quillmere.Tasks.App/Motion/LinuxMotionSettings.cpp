/*
 * Copies Qt's general effects flag into m_enabled during construction, so later queries answer
 * from that copy.
 */
#include "Quillmere.Tasks.App/Motion/LinuxMotionSettings.h"

#include <QApplication>

namespace Quillmere::Tasks::App::Motion {

LinuxMotionSettings::LinuxMotionSettings(QObject* parent)
    : IMotionSettings(parent), m_enabled(QApplication::isEffectEnabled(Qt::UI_General))
{
}

} // namespace Quillmere::Tasks::App::Motion
