#pragma once

#include "Quillmere.Tasks.App/Motion/IMotionSettings.h"

#include <QObject>
#include <QPointer>

namespace Quillmere::Tasks::App::Motion {

// The animation setting as the list sees it: read once when made, then followed; Changed is raised
// only when the value really changed (after the new value is stored). Dispose stops following.
class MotionPreference final : public QObject {
    Q_OBJECT

public:
    explicit MotionPreference(IMotionSettings* settings, QObject* parent = nullptr);
    ~MotionPreference() override;

    bool AnimationsEnabled() const { return m_enabled; }
    void Dispose();

Q_SIGNALS:
    void Changed();

private:
    void OnSettingsChanged();

    QPointer<IMotionSettings> m_settings;
    QMetaObject::Connection m_subscription;
    bool m_enabled;
};

} // namespace Quillmere::Tasks::App::Motion
