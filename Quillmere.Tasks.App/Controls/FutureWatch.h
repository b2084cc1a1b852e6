#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>

#include <utility>

namespace Quillmere::Tasks::App::Futures {

// Runs the handler with the finished (or cancelled) future on the context's thread, unless the
// context is gone by then: the watcher is the context's child and goes with it. A continuation with a
// context (QFuture::then(context, ...)) asserts when its context is destroyed before the future
// finishes, which a closed window or popup easily is; a watcher also leaves the future's one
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

} // namespace Quillmere::Tasks::App::Futures
