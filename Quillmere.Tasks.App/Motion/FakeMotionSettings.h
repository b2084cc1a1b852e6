#pragma once

#include "Quillmere.Tasks.App/Motion/IMotionSettings.h"

namespace Quillmere::Tasks::App::Motion {

// A setting that tests turn on and off; Set raises Changed every time, as a platform may.
class FakeMotionSettings final : public IMotionSettings {
    Q_OBJECT

public:
    explicit FakeMotionSettings(bool enabled, QObject* parent = nullptr) : IMotionSettings(parent), m_enabled(enabled)
    {
    }

    bool AnimationsEnabled() const override { return m_enabled; }
    void Set(bool enabled)
    {
        m_enabled = enabled;
        Q_EMIT Changed();
    }

private:
    bool m_enabled;
};

} // namespace Quillmere::Tasks::App::Motion
