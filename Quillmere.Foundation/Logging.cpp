/*
 * Hands out loggers by category from one process-wide factory, guarded by a mutex so that
 * installing or removing it cannot overlap a lookup.
 */
#include "Quillmere.Foundation/Logging.h"

#include "Quillmere.Foundation/Errors.h"

#include <mutex>

namespace Quillmere::Foundation {

std::shared_ptr<ILogger> NullLogger::Instance()
{
    static const std::shared_ptr<ILogger> instance = std::make_shared<NullLogger>();
    return instance;
}

namespace {
std::mutex g_factoryMutex;
AppLog::Factory g_factory;
} // namespace

std::shared_ptr<ILogger> AppLog::For(const QString& category)
{
    std::lock_guard lock(g_factoryMutex);
    if (!g_factory)
        return NullLogger::Instance();
    // Runs under the lock, so a factory must not call back into AppLog: the mutex is not
    // recursive.
    auto logger = g_factory(category);
    return logger ? logger : NullLogger::Instance();
}

void AppLog::Install(Factory factory)
{
    std::lock_guard lock(g_factoryMutex);
    g_factory = std::move(factory);
}

void AppLog::Uninstall()
{
    std::lock_guard lock(g_factoryMutex);
    g_factory = nullptr;
}

} // namespace Quillmere::Foundation
