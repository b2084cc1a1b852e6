/*
 * Keeps at most one chord registered with a backend under a fixed id and turns its messages into
 * the Pressed signal. The constructor installs the receiver and Dispose clears it, after which
 * Register throws.
 */
#include "Quillmere.Tasks.App/Platform/GlobalHotKey.h"

#include "Quillmere.Foundation/Errors.h"

#include <QPointer>

namespace Quillmere::Tasks::App {

GlobalHotKey::GlobalHotKey(std::shared_ptr<IHotKeyBackend> backend, QObject* parent)
    : QObject(parent), m_backend(std::move(backend))
{
    if (!m_backend)
        throw Foundation::ArgumentNullException(QStringLiteral("backend"));
    // The backend is shared and may outlive this object; the guarded pointer then makes the
    // callback answer false.
    QPointer<GlobalHotKey> self(this);
    m_backend->SetReceiver(
        [self](std::uint32_t message, std::uintptr_t id) { return self ? self->OnMessage(message, id) : false; });
}

GlobalHotKey::~GlobalHotKey()
{
    Dispose();
}

bool GlobalHotKey::Register(const std::optional<Core::HotKey>& hotKey)
{
    if (!hotKey)
        throw Foundation::ArgumentNullException(QStringLiteral("hotKey"));
    if (m_disposed)
        throw Foundation::ObjectDisposedException(QStringLiteral("GlobalHotKey"));
    // The old chord goes first because both use the same id. If the new one is refused, no chord
    // is held and Current() is empty.
    Release();
    m_registered = m_backend->Register(Id, hotKey->Modifiers() | NoRepeat, hotKey->Key);
    m_current = m_registered ? hotKey : std::nullopt;
    return m_registered;
}

void GlobalHotKey::Release()
{
    if (!m_registered)
        return;
    m_backend->Unregister(Id);
    m_registered = false;
    m_current.reset();
}

void GlobalHotKey::Dispose()
{
    if (m_disposed)
        return;
    // Set before the teardown so that OnMessage already turns away messages arriving during it.
    m_disposed = true;
    Release();
    m_backend->SetReceiver({});
}

bool GlobalHotKey::OnMessage(std::uint32_t message, std::uintptr_t id)
{
    if (m_disposed || message != HotKeyMessage || id != static_cast<std::uintptr_t>(Id))
        return false;
    Q_EMIT Pressed();
    return true;
}

} // namespace Quillmere::Tasks::App
