#pragma once

#include "Quillmere.Foundation/Errors.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>

#include <exception>
#include <new>
#include <optional>
#include <utility>

namespace Quillmere::Tasks::App::SettingsFutures {

// Runs the handler with the finished (or cancelled) future on the context's thread, unless the
// context is gone by then: the watcher is the context's child and goes with it. Unlike a QFuture
// continuation with a context, a context destroyed first is no error, and the future keeps its one
// continuation slot free.
template <typename T, typename Handler> void OnFinished(QObject* context, const QFuture<T>& future, Handler handler)
{
    auto* watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher,
                     [watcher, handler = std::move(handler)]() mutable {
                         watcher->deleteLater();
                         handler(watcher->future());
                     });
    watcher->setFuture(future);
}

// The future's result, or none when it failed or was cancelled; running out of memory goes on.
template <typename T> std::optional<T> ResultOf(const QFuture<T>& future)
{
    try {
        QFuture<T> copy = future;
        copy.waitForFinished();
        if (copy.isCanceled() || copy.resultCount() == 0)
            return std::nullopt;
        return copy.result();
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
        return std::nullopt;
    }
}

// The failure a finished future holds (a cancellation counts as one), or none.
inline std::exception_ptr ErrorOf(const QFuture<void>& future)
{
    try {
        QFuture<void> copy = future;
        copy.waitForFinished();
        if (copy.isCanceled())
            throw Foundation::OperationCanceledException();
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

} // namespace Quillmere::Tasks::App::SettingsFutures
