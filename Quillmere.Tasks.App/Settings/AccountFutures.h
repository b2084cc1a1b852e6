#pragma once

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.App/Controls/FutureWatch.h"

#include <QFuture>

#include <exception>
#include <new>
#include <optional>
#include <utility>

namespace Quillmere::Tasks::App::SettingsFutures {

using Futures::OnFinished;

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
