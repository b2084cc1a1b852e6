#pragma once

#include "Quillmere.Tasks.Sync.Client/StoreEvent.h"

#include <functional>
#include <memory>
#include <mutex>

namespace Quillmere::Tasks::Sync::Client {
class StoreWriter;
}

namespace Quillmere::Tasks::App {

// Gives focus back once an area's icon write has settled: the sidebar is rebuilt after the store
// settles, so the area's item only exists again then. Lives from the icon choice until the write has
// settled, failed or changed nothing, then unsubscribes from the writer (each subscription keeps it
// alive until then).
//
// Complete, OnSettled and OnFailed run on the writer thread: the focus action must only queue work
// onto the UI thread. Detach may run on any thread.
class IconWriteFocus final : public std::enable_shared_from_this<IconWriteFocus> {
public:
    // Subscribes to the writer's Settled and Failed. A missing writer: the store-not-open error.
    static std::shared_ptr<IconWriteFocus> Create(std::shared_ptr<Sync::Client::StoreWriter> writer,
                                                  std::function<void()> focus);
    ~IconWriteFocus();

    // The icon write has run: remembers whether it changed anything; when it did not, detaches at once.
    void Complete(bool changed);
    // The store settled: after a write that changed something, detaches and runs the focus action.
    // A Settled that comes before the icon write has run (another write's) is ignored.
    void OnSettled();
    // A write failed: detaches.
    void OnFailed();
    // Unsubscribes from both events; idempotent.
    void Detach();

    bool Attached() const;

private:
    IconWriteFocus(std::shared_ptr<Sync::Client::StoreWriter> writer, std::function<void()> focus);
    void Subscribe();

    enum class Outcome { Waiting, Changed, Unchanged };

    mutable std::mutex m_mutex;
    std::shared_ptr<Sync::Client::StoreWriter> m_writer;
    std::function<void()> m_focus;
    Outcome m_outcome = Outcome::Waiting;
    bool m_attached = false;
    Sync::Client::StoreEvent<>::Token m_settled = 0;
    Sync::Client::StoreEvent<std::exception_ptr>::Token m_failed = 0;
};

} // namespace Quillmere::Tasks::App
