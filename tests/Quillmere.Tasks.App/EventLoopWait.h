#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

namespace Quillmere::Testing {

// Runs the event loop until the condition holds; false when it still does not after the given time.
inline bool WaitUntil(const std::function<bool()>& done, int milliseconds = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > milliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

} // namespace Quillmere::Testing
