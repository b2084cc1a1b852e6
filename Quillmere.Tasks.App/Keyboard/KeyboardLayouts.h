#pragma once

#include "Quillmere.Tasks.App/Platform/IKeyboardLayoutSystem.h"
#include "Quillmere.Tasks.Core/KeyboardLayoutSwap.h"

#include <QChar>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <mutex>

namespace Quillmere::Tasks::App::Keyboard {

// One entry of a layout's character table: the key (Windows virtual-key code), the shift state and the
// one UTF-16 character the key types.
struct LayoutCharacter {
    std::int32_t Key = 0;
    bool Shifted = false;
    QChar Character;

    bool operator==(const LayoutCharacter&) const = default;
};

// The configured keyboard layouts and what is built on them: the swaps that re-type text typed in the
// wrong layout, the display and stored forms of tag shortcuts (stored as the physical key's Latin letter
// or digit, shown as what that key types in the active layout), and the input-language notice.
//
// One process-wide instance (Instance) over the desktop's layouts; tests give it a fake system. Swaps
// and Readings are callable from any thread (the swap cache is guarded by a mutex and replaced whole);
// InputLanguageChanged is emitted on the thread that calls NotifyInputLanguageChanged, which the main
// window queues onto the UI thread.
class KeyboardLayouts : public QObject {
    Q_OBJECT

public:
    explicit KeyboardLayouts(std::shared_ptr<IKeyboardLayoutSystem> system, QObject* parent = nullptr);

    // The process-wide instance; made on first use over the desktop's layouts (XKB).
    static KeyboardLayouts& Instance();
    // The re-typings of the text through the process-wide swaps (KeyboardLayoutSwap::Readings): what a
    // search passes as its readings.
    static QStringList ReadingsOf(const QString& text);

    // Replaces the system (tests); the swap cache is dropped.
    void SetSystem(std::shared_ptr<IKeyboardLayoutSystem> system);
    std::shared_ptr<IKeyboardLayoutSystem> System() const;

    // The 49 keys of a character table, in order: digits, letters, seven and five punctuation keys, the
    // extra key of 102-key keyboards.
    static const QList<std::int32_t>& KeySet();
    // A layout's id for diagnostics: the 32-bit FNV-1a hash of the name's UTF-8 bytes, upper-case hex.
    static QString LayoutId(const QString& layout);

    QStringList Installed() const;
    // The active layout (the calling thread's; there is one for the desktop).
    QString Current() const;
    // The layout's characters: unshifted keys first, then shifted keys, each in key-set order; a key
    // that types anything but exactly one non-control character is left out.
    QList<LayoutCharacter> Characters(const QString& layout) const;
    // (from character, to character) of every (key, shift) that both layouts type.
    Core::KeyboardLayoutSwap Swap(const QString& from, const QString& to) const;
    // One swap per ordered pair of different installed layouts; rebuilt when the installed list changes.
    QList<Core::KeyboardLayoutSwap> Swaps() const;
    // The text of a stored shortcut in the layout: what its key types unshifted, else the text itself.
    QString ShortcutText(const QString& stored, const QString& layout) const;
    // The stored form of a typed shortcut: the lower-case Latin letter or digit of the key that types
    // the one character in the layout; the text unchanged when it is not one such character.
    QString ShortcutCode(const QString& typed, const QString& layout) const;

    // Emits InputLanguageChanged.
    void NotifyInputLanguageChanged();

Q_SIGNALS:
    void InputLanguageChanged();

private:
    std::shared_ptr<IKeyboardLayoutSystem> SystemNow() const;

    mutable std::mutex m_systemLock;
    std::shared_ptr<IKeyboardLayoutSystem> m_system;

    mutable std::mutex m_swapLock;
    mutable QStringList m_swapLayouts;
    mutable std::shared_ptr<const QList<Core::KeyboardLayoutSwap>> m_swaps;
};

} // namespace Quillmere::Tasks::App::Keyboard
