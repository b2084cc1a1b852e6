#pragma once

#include "Quillmere.Tasks.Core/HotKey.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace Quillmere::Tasks::App {

// The platform side of a system-wide hot key: grabs a chord for an id and delivers its presses as
// messages (message number, id) to the one receiver it was given. The X11 backend grabs the key
// on the root window; without X11 every registration fails. Tests use a fake.
class IHotKeyBackend {
public:
    // The receiver answers whether it took the message; anything it does not take passes on.
    using Receiver = std::function<bool(std::uint32_t message, std::uintptr_t id)>;

    virtual ~IHotKeyBackend() = default;
    virtual void SetReceiver(Receiver receiver) = 0;
    // Grabs the chord (modifier flags Alt 1 | Control 2 | Shift 4 | Windows 8, no-repeat 0x4000, and a
    // Windows virtual-key code) for the id; false when the system refuses it (taken or unknown).
    virtual bool Register(int id, int modifiers, std::int32_t virtualKey) = 0;
    virtual void Unregister(int id) = 0;
    // False where the platform has no system-wide hot keys at all (every Register fails).
    virtual bool IsAvailable() const { return true; }
};

// One system-wide hot key on a backend: Register grabs a chord (releasing the previous one first),
// Release frees it, and a press of it raises Pressed. Disposed once (the destructor disposes too):
// the chord is released and the backend no longer delivers here. UI thread only.
class GlobalHotKey : public QObject {
    Q_OBJECT

public:
    static constexpr int Id = 20805;
    static constexpr std::uint32_t HotKeyMessage = 786;
    static constexpr int NoRepeat = 0x4000;

    // A missing backend fails with ArgumentNullException ("backend").
    explicit GlobalHotKey(std::shared_ptr<IHotKeyBackend> backend, QObject* parent = nullptr);
    ~GlobalHotKey() override;

    bool Register(const std::optional<Core::HotKey>& hotKey);
    void Release();
    void Dispose();

    bool IsRegistered() const { return m_registered; }
    const std::optional<Core::HotKey>& Current() const { return m_current; }
    bool IsDisposed() const { return m_disposed; }

    // The message rule: the hot-key message (786) with our id (20805) raises Pressed and is taken;
    // every other message, also the hot-key message with another id, passes on (false).
    bool OnMessage(std::uint32_t message, std::uintptr_t id);

Q_SIGNALS:
    void Pressed();

private:
    std::shared_ptr<IHotKeyBackend> m_backend;
    std::optional<Core::HotKey> m_current;
    bool m_registered = false;
    bool m_disposed = false;
};

} // namespace Quillmere::Tasks::App
