#pragma once

#include "Quillmere.Tasks.App/Platform/IKeyboardLayoutSystem.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <mutex>
#include <optional>

namespace Quillmere::Tasks::App::Platform {

// The desktop's keyboard layouts through XKB. Character tables come from keymaps that libxkbcommon
// compiles offline from the layout names (xkb-data). The configured layouts and the active group come
// from the X session's XKB state where there is one (read on the UI thread, remembered for other
// threads), else from XKB_DEFAULT_LAYOUT and XKB_DEFAULT_VARIANT, else "us". A layout that does not
// compile has an empty table.
//
// Virtual keys follow the Windows rule the key tables use: a key whose unshifted character is a Latin
// a-z takes that letter's code; every other key takes the code of its US position, unless a letter
// key took that code already. Dead keys type nothing.
class XkbKeyboardLayoutSystem final : public Keyboard::IKeyboardLayoutSystem {
public:
    XkbKeyboardLayoutSystem();
    ~XkbKeyboardLayoutSystem() override;

    QStringList Installed() override;
    QString Current() override;
    QString KeyText(const QString& layout, std::int32_t virtualKey, bool shifted) override;

    // The layouts named by an XKB layout list and variant list ("us,ru" and ",phonetic" give "us" and
    // "ru(phonetic)"); blank names are left out.
    static QStringList Combine(const QString& layouts, const QString& variants);
    // Whether XKB keymaps can be compiled here (libxkbcommon was built in).
    static bool Available();

private:
    using Table = QHash<std::int32_t, QString>; // virtual key * 2 + shifted -> text
    const Table& TableOf(const QString& layout);
    // The X session's layouts and active group; none without an X display.
    std::optional<std::pair<QStringList, int>> ReadSession();

    std::mutex m_lock;
    QHash<QString, Table> m_tables;
    std::optional<QStringList> m_sessionLayouts;
    int m_sessionGroup = 0;
};

} // namespace Quillmere::Tasks::App::Platform
