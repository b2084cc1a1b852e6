/*
 * Runs a focus action once, after a write that changed something and the Settled that follows it.
 * Complete records the outcome, OnSettled acts on it, and each way out passes through Detach. The
 * subscribed handlers own the object, a cycle that only Detach breaks. Shared state is guarded by
 * a mutex that is released before unsubscribing or running the action.
 */
#include "Quillmere.Tasks.App/Shell/IconWriteFocus.h"

#include "Quillmere.Tasks.App/Lists/OpenData.h"
#include "Quillmere.Tasks.Sync.Client/StoreWriter.h"

#include <utility>

namespace Quillmere::Tasks::App {

std::shared_ptr<IconWriteFocus> IconWriteFocus::Create(std::shared_ptr<Sync::Client::StoreWriter> writer,
                                                       std::function<void()> focus)
{
    if (!writer)
        throw OpenData::NotOpen();
    // Subscribing is a separate step because shared_from_this works only once a shared_ptr owns
    // the object, which is not yet so in the constructor.
    std::shared_ptr<IconWriteFocus> made(new IconWriteFocus(std::move(writer), std::move(focus)));
    made->Subscribe();
    return made;
}

IconWriteFocus::IconWriteFocus(std::shared_ptr<Sync::Client::StoreWriter> writer, std::function<void()> focus)
    : m_writer(std::move(writer)), m_focus(std::move(focus))
{
}

IconWriteFocus::~IconWriteFocus() = default;

void IconWriteFocus::Subscribe()
{
    // Each handler holds this object until Detach drops the subscriptions.
    std::shared_ptr<IconWriteFocus> self = shared_from_this();
    // Held across both subscriptions, so a handler firing on the writer thread waits until both
    // tokens are stored.
    std::lock_guard lock(m_mutex);
    m_attached = true;
    m_settled = m_writer->Settled().Subscribe([self] { self->OnSettled(); });
    m_failed = m_writer->Failed().Subscribe([self](const std::exception_ptr&) { self->OnFailed(); });
}

void IconWriteFocus::Complete(bool changed)
{
    {
        std::lock_guard lock(m_mutex);
        m_outcome = changed ? Outcome::Changed : Outcome::Unchanged;
    }
    // Called after the lock is released, since Detach takes the same non-recursive mutex.
    if (!changed)
        Detach();
}

void IconWriteFocus::OnSettled()
{
    std::function<void()> focus;
    {
        std::lock_guard lock(m_mutex);
        if (!m_attached || m_outcome != Outcome::Changed)
            return;
        // Copied under the lock and run after Detach, so a later Settled finds nothing attached
        // and cannot run it again.
        focus = m_focus;
    }
    Detach();
    if (focus)
        focus();
}

// The handler does not look at which write failed: any Failed from the writer ends the wait
// without moving focus.
void IconWriteFocus::OnFailed()
{
    Detach();
}

void IconWriteFocus::Detach()
{
    Sync::Client::StoreEvent<>::Token settled = 0;
    Sync::Client::StoreEvent<std::exception_ptr>::Token failed = 0;
    {
        std::lock_guard lock(m_mutex);
        // Of several concurrent callers only the first gets past this test, so each token is
        // unsubscribed once.
        if (!m_attached)
            return;
        m_attached = false;
        settled = std::exchange(m_settled, 0);
        failed = std::exchange(m_failed, 0);
    }
    // The handlers (and with them the last references to this object) go with the subscriptions: keep
    // this object alive until the end of the call.
    const std::shared_ptr<IconWriteFocus> keep = shared_from_this();
    m_writer->Settled().Unsubscribe(settled);
    m_writer->Failed().Unsubscribe(failed);
}

bool IconWriteFocus::Attached() const
{
    std::lock_guard lock(m_mutex);
    return m_attached;
}

} // namespace Quillmere::Tasks::App
