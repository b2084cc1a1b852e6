#pragma once

#include <QObject>

namespace Quillmere::Tasks::App::Motion {

// The desktop's setting that turns animations on or off. Changed is raised on the UI thread.
class IMotionSettings : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    virtual bool AnimationsEnabled() const = 0;

Q_SIGNALS:
    void Changed();
};

} // namespace Quillmere::Tasks::App::Motion
