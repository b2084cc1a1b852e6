/*
 * Turns the keyboard enums and a key decision into text. Each name function casts its enum to a
 * number and looks it up through NameAt in a constant table, so a table's order is the mapping
 * itself. KeyDecision::ToString builds on these functions.
 */
#include "Quillmere.Tasks.App/Keyboard/FocusPath.h"
#include "Quillmere.Tasks.App/Keyboard/KeyDecision.h"
#include "Quillmere.Tasks.App/Keyboard/KeyFocus.h"

#include <iterator>

namespace Quillmere::Tasks::App::Keyboard {

namespace {

// N is deduced from the table passed in, so the bound follows the table's length by itself.
template <std::size_t N> QString NameAt(std::int32_t value, const char16_t* const (&names)[N])
{
    // A value without an entry is shown as its number: among the two phase names 1 gives "Bubble",
    // 2 gives "2" and -1 gives "-1".
    if (value < 0 || static_cast<std::size_t>(value) >= N)
        return QString::number(value);
    return QString::fromUtf16(names[value]);
}

// In this and the tables below, a name's position must equal its enumerator's number; an entry put
// in the wrong place shifts the names after it.
constexpr const char16_t* WindowNames[] = {u"Shell", u"QuickEntry", u"Global"};
constexpr const char16_t* RegionNames[] = {u"None", u"Sidebar", u"Settings", u"Header", u"TagFilter",
                                           u"List", u"Card",    u"Actions",  u"Sources"};
constexpr const char16_t* RecipientNames[] = {u"Native", u"Command", u"Region", u"Contain"};
constexpr const char16_t* PhaseNames[] = {u"Preview", u"Bubble"};
constexpr const char16_t* OwnerNames[] = {u"Surface",    u"TextInput", u"Card",        u"Popup",     u"Sidebar",
                                          u"PaneToggle", u"ListRow",   u"ListSurface", u"TagFilter", u"NativeControl"};
constexpr const char16_t* SpaceNames[] = {u"Surface", u"List",  u"Navigation",   u"TextInput",
                                          u"Card",    u"Popup", u"NativeControl"};

} // namespace

QString FocusWindowName(FocusWindow window)
{
    return NameAt(static_cast<std::int32_t>(window), WindowNames);
}

QString ShellFocusRegionName(ShellFocusRegion region)
{
    return NameAt(static_cast<std::int32_t>(region), RegionNames);
}

QString KeyRecipientName(KeyRecipient recipient)
{
    return NameAt(static_cast<std::int32_t>(recipient), RecipientNames);
}

QString KeyPhaseName(KeyPhase phase)
{
    return NameAt(static_cast<std::int32_t>(phase), PhaseNames);
}

QString FocusOwnerName(FocusOwner owner)
{
    return NameAt(static_cast<std::int32_t>(owner), OwnerNames);
}

QString SpaceOwnerName(SpaceOwner owner)
{
    return NameAt(static_cast<std::int32_t>(owner), SpaceNames);
}

QString KeyDecision::ToString() const
{
    // Recipient 1 with the command Inbox in phase 0 reads "Command Inbox Preview"; without a
    // command the middle word and its space are left out.
    QString text = KeyRecipientName(Recipient);
    if (Command)
        text += u' ' + ShortcutCommandName(*Command);
    return text + u' ' + KeyPhaseName(Phase);
}

} // namespace Quillmere::Tasks::App::Keyboard
