#pragma once

#include "Quillmere.Foundation/Errors.h"

#include <QFuture>

#include <functional>
#include <mutex>
#include <optional>

namespace Quillmere::Foundation {

// One operation's task, made once and handed to every caller: the first Get starts the operation
// with its factory, under the lock, and every later Get answers the same future until Reset. Only
// the creation happens under the lock; nobody waits under it. The factory runs on the calling
// thread and should return at once (the work itself goes elsewhere). A factory that throws leaves
// nothing cached, so the next Get tries again.
template <typename T> class CachedTask {
public:
    using Factory = std::function<QFuture<T>()>;

    QFuture<T> Get(const Factory& start)
    {
        if (!start)
            throw ArgumentNullException(QStringLiteral("start"));
        std::lock_guard lock(m_mutex);
        if (!m_task)
            m_task = start();
        return *m_task;
    }

    // The cached future, or none before the first Get (and after Reset).
    std::optional<QFuture<T>> Peek() const
    {
        std::lock_guard lock(m_mutex);
        return m_task;
    }

    // Whether a task was made and has finished without failing or being cancelled.
    bool Succeeded() const
    {
        std::lock_guard lock(m_mutex);
        if (!m_task || !m_task->isFinished() || m_task->isCanceled())
            return false;
        try {
            QFuture<T> copy = *m_task;
            copy.waitForFinished(); // finished already: rethrows a stored failure at once
            return true;
        } catch (...) {
            return false;
        }
    }

    // Forgets the cached task (the operation itself is not touched), so the next Get starts anew.
    void Reset()
    {
        std::lock_guard lock(m_mutex);
        m_task.reset();
    }

private:
    mutable std::mutex m_mutex;
    std::optional<QFuture<T>> m_task;
};

} // namespace Quillmere::Foundation
