#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace Quillmere::Tasks::Sync::Client {

// A thread-safe list of subscribers. Handlers run on the raising thread, outside the list's lock,
// in subscription order; a handler removed while a raise is under way on another thread may still
// run once for that raise. UI code that subscribes moves its work to the UI thread itself (a queued
// QMetaObject::invokeMethod).
template <typename... Args>
class StoreEvent {
public:
    using Handler = std::function<void(const Args&...)>;
    using Token = std::uint64_t;

    Token Subscribe(Handler handler)
    {
        std::lock_guard lock(m_mutex);
        const Token token = ++m_lastToken;
        auto next = std::make_shared<std::vector<std::pair<Token, Handler>>>(*m_handlers);
        next->emplace_back(token, std::move(handler));
        m_handlers = std::move(next);
        return token;
    }

    void Unsubscribe(Token token)
    {
        std::lock_guard lock(m_mutex);
        auto next = std::make_shared<std::vector<std::pair<Token, Handler>>>();
        for (const auto& entry : *m_handlers)
            if (entry.first != token)
                next->push_back(entry);
        m_handlers = std::move(next);
    }

    void Clear()
    {
        std::lock_guard lock(m_mutex);
        m_handlers = std::make_shared<std::vector<std::pair<Token, Handler>>>();
    }

    // Runs every handler. onError(handler exception) is called for each handler that throws; the
    // remaining handlers still run. Without onError an exception leaves Raise.
    template <typename OnError>
    void Raise(const Args&... args, OnError&& onError) const
    {
        // Held by name for the whole loop: a temporary of the range expression would be gone before
        // the first handler runs, leaving the list to a Subscribe, Unsubscribe or Clear elsewhere.
        const auto handlers = Snapshot();
        for (const auto& entry : *handlers) {
            try {
                entry.second(args...);
            } catch (...) {
                onError(std::current_exception());
            }
        }
    }

    void Raise(const Args&... args) const
    {
        const auto handlers = Snapshot(); // held for the whole loop, as above
        for (const auto& entry : *handlers)
            entry.second(args...);
    }

    bool Empty() const { return Snapshot()->empty(); }

private:
    std::shared_ptr<const std::vector<std::pair<Token, Handler>>> Snapshot() const
    {
        std::lock_guard lock(m_mutex);
        return m_handlers;
    }

    mutable std::mutex m_mutex;
    Token m_lastToken = 0;
    std::shared_ptr<const std::vector<std::pair<Token, Handler>>> m_handlers =
        std::make_shared<std::vector<std::pair<Token, Handler>>>();
};

} // namespace Quillmere::Tasks::Sync::Client
