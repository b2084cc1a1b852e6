#pragma once

#include "Quillmere.Tasks.App/Motion/IMotionSettings.h"

namespace Quillmere::Tasks::App::Motion {

// The desktop's effects flag (QApplication::isEffectEnabled(Qt::UI_General)), read once when made.
// The desktop does not tell Qt when it changes, so Changed is never raised.
class LinuxMotionSettings final : public IMotionSettings {
    Q_OBJECT

public:
    explicit LinuxMotionSettings(QObject* parent = nullptr);
    bool AnimationsEnabled() const override { return m_enabled; }

private:
    bool m_enabled;
};

} // namespace Quillmere::Tasks::App::Motion
