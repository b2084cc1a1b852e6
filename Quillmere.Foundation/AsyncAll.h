#pragma once

#include "Quillmere.Foundation/Async.h"

#include <QFuture>

#include <chrono>
#include <initializer_list>
#include <optional>
#include <stop_token>

namespace Quillmere::Foundation::Async {

// Blocks until every future has finished (true) or the limit (system clock) passes first (false);
// no limit waits for all. The token stopping throws OperationCanceledException. No result is read,
// so a failed future counts as finished; the caller awaits each one to see its failure. Futures
// still running when the limit passes go on, and nothing waits for them.
bool WaitAll(std::initializer_list<WaitedFuture> futures, std::stop_token token = {},
             std::optional<std::chrono::milliseconds> limit = std::nullopt);

} // namespace Quillmere::Foundation::Async
