/*
 * Writes navigation keys to the log as readable text. Record drops keys that Records does not
 * accept, then turns key, phase, scope, recipient and command into names for AppLog. It keeps no
 * state and does not influence how a key is routed.
 */
#include "Quillmere.Tasks.App/Keyboard/FocusKeyJournal.h"

#include "Quillmere.Tasks.App/Keyboard/ShortcutCommand.h"
#include "Quillmere.Tasks.App/Keyboard/ShortcutScope.h"

namespace Quillmere::Tasks::App::Logging {

bool FocusKeyJournal::Records(std::int32_t key)
{
    return key == 9 || key == 27 || (key >= 33 && key <= 40) || key == 117;
}

void FocusKeyJournal::Record(const Logger& logger, std::int32_t key, Keyboard::KeyPhase phase,
                             const Keyboard::KeyFocus& focus, const Keyboard::KeyDecision& decision, bool handled)
{
    // This test sits in Record alone; a caller that logs through AppLog itself, as the pane key
    // trace does, has to choose its own keys.
    if (!Records(key))
        return;
    AppLog::FocusNavigation(
        logger, KeyName(key), Keyboard::KeyPhaseName(phase), Keyboard::ShortcutScopeName(focus.Scope),
        Keyboard::KeyRecipientName(decision.Recipient),
        decision.Command ? Keyboard::ShortcutCommandName(*decision.Command) : QStringLiteral("none"), handled);
}

// Names more keys than Records accepts, such as Enter, Space and Divide, because other traces use
// it too. An unnamed key 65 gives "65".
QString FocusKeyJournal::KeyName(std::int32_t key)
{
    switch (key) {
    case 9:
        return QStringLiteral("Tab");
    case 13:
        return QStringLiteral("Enter");
    case 27:
        return QStringLiteral("Escape");
    case 32:
        return QStringLiteral("Space");
    case 33:
        return QStringLiteral("PageUp");
    case 34:
        return QStringLiteral("PageDown");
    case 35:
        return QStringLiteral("End");
    case 36:
        return QStringLiteral("Home");
    case 37:
        return QStringLiteral("Left");
    case 38:
        return QStringLiteral("Up");
    case 39:
        return QStringLiteral("Right");
    case 40:
        return QStringLiteral("Down");
    case 111:
        return QStringLiteral("Divide");
    case 112:
        return QStringLiteral("F1");
    case 117:
        return QStringLiteral("F6");
    default:
        return QString::number(key);
    }
}

} // namespace Quillmere::Tasks::App::Logging
