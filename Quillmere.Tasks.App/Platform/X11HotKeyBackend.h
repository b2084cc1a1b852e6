#pragma once

#include "Quillmere.Tasks.App/Platform/GlobalHotKey.h"

#include <QAbstractNativeEventFilter>

#include <cstdint>
#include <memory>
#include <vector>

namespace Quillmere::Tasks::App::Platform {

// The system-wide hot key on X11: the chord's key is grabbed on the root window (XGrabKey through
// Qt's X11 display) under its modifiers and the NumLock and CapsLock variants of them, and its
// presses are read by a native event filter on Qt's event stream. A press repeated while the key is
// held is not delivered (the no-repeat flag). UI thread only.
class X11HotKeyBackend final : public IHotKeyBackend, public QAbstractNativeEventFilter {
public:
    X11HotKeyBackend();
    ~X11HotKeyBackend() override;

    // Whether the application runs on X11 (the "xcb" platform with its native display).
    static bool Available();

    void SetReceiver(Receiver receiver) override { m_receiver = std::move(receiver); }
    bool Register(int id, int modifiers, std::int32_t virtualKey) override;
    void Unregister(int id) override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

    // The X keysym of a Windows virtual-key code (letters, digits, space, editing and navigation keys,
    // F1-F24, keypad and the US punctuation keys); 0 for none.
    static unsigned long KeysymOf(std::int32_t virtualKey);

private:
    struct Grab {
        int Id = 0;
        unsigned int Keycode = 0;
        unsigned int Modifiers = 0;
        bool Down = false;
        std::uint32_t LastPress = 0; // server time of the last press or repeat
    };

    void Ungrab(const Grab& grab);
    unsigned int NumLockMask() const;

    Receiver m_receiver;
    std::vector<Grab> m_grabs;
    bool m_filterInstalled = false;
};

// Where there is no system-wide hot key (Wayland, no display): every registration fails.
class UnavailableHotKeyBackend final : public IHotKeyBackend {
public:
    void SetReceiver(Receiver) override {}
    bool Register(int, int, std::int32_t) override { return false; }
    void Unregister(int) override {}
    bool IsAvailable() const override { return false; }
};

// The backend for the running platform: X11 when available, else the unavailable one.
std::shared_ptr<IHotKeyBackend> CreateHotKeyBackend();

} // namespace Quillmere::Tasks::App::Platform
