/*
 * Moves the focus between named settings controls for an arrow key. Move first asks KeyOwnership
 * whether the key belongs to the region and which command it means, then collects the usable
 * controls under the root, looks up the target's name by the current control's name and focuses
 * the match. Nothing is kept between calls, and a false result means that the focus did not reach
 * a target.
 */
#include "Quillmere.Tasks.App/Settings/SettingsNeighbours.h"

#include "Quillmere.Tasks.App/Keyboard/FocusContext.h"
#include "Quillmere.Tasks.App/Keyboard/KeyOwnership.h"
#include "Quillmere.Tasks.App/Keyboard/Shortcuts.h"
#include "Quillmere.Tasks.App/QuickEntry/QuickEntryCursorNavigation.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QWidget>

namespace Quillmere::Tasks::App {

using namespace Keyboard;

namespace {

// A radio group: a widget holding a button group, whose checked button is its selected item.
QButtonGroup* RadioGroupOf(const QWidget* widget)
{
    // Only a group that is the widget's own child counts, so a container further up is not
    // mistaken for the radio group.
    return widget ? widget->findChild<QButtonGroup*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

bool IsControl(const QWidget* widget)
{
    return widget && (widget->focusPolicy() != Qt::NoFocus || RadioGroupOf(widget));
}

} // namespace

// Names match exactly and each row works one way: Down from "ServerBox" gives "SignInButton",
// while the way back needs its own FocusUp row. A pair without a row gives none.
std::optional<QString> SettingsNeighbours::Target(const QString& name, ShortcutCommand command)
{
    struct Row {
        const char16_t* From;
        ShortcutCommand Command;
        const char16_t* To;
    };
    static const Row table[] = {
        {u"ServerBox", ShortcutCommand::FocusUp, u"AccountTab"},
        {u"ServerBox", ShortcutCommand::FocusDown, u"SignInButton"},
        {u"AccountTab", ShortcutCommand::FocusDown, u"ServerBox"},
        {u"GeneralTab", ShortcutCommand::FocusDown, u"ThemeChoice"},
        {u"SignInButton", ShortcutCommand::FocusDetail, u"CreateButton"},
        {u"SignInButton", ShortcutCommand::FocusUp, u"ServerBox"},
        {u"CreateButton", ShortcutCommand::FocusMaster, u"SignInButton"},
        {u"CreateButton", ShortcutCommand::FocusUp, u"ServerBox"},
        {u"SignOutButton", ShortcutCommand::FocusMaster, u"SyncNowButton"},
        {u"SyncNowButton", ShortcutCommand::FocusDetail, u"SignOutButton"},
        {u"QuickEntryTab", ShortcutCommand::FocusDown, u"QuickEntryShortcut"},
    };
    if (name.isEmpty())
        return std::nullopt;
    for (const Row& row : table)
        if (row.Command == command && name == QStringView(row.From))
            return QString::fromUtf16(row.To);
    return std::nullopt;
}

bool SettingsNeighbours::Visible(const QWidget* control)
{
    return QuickEntryNeighbours::Visible(control);
}

QList<QWidget*> SettingsNeighbours::Descendants(QWidget* element)
{
    QList<QWidget*> all;
    if (!element)
        return all;
    all.append(element);
    // Child windows are left out with all they contain, since they are not part of the page's
    // surface.
    for (QObject* child : element->children())
        if (auto* widget = qobject_cast<QWidget*>(child); widget && !widget->isWindow())
            all.append(Descendants(widget));
    return all;
}

bool SettingsNeighbours::Move(QWidget* root, QWidget* element, std::int32_t key)
{
    KeyFocus focus;
    focus.Window = FocusWindow::Shell;
    focus.Region = ShellFocusRegion::Settings;
    focus.Scope = ShortcutScope::Shell;
    focus.TextInput = FocusContext::Path(element, {}).HasTextInput;
    focus.AtVerticalBoundary = true;
    focus.InContentArea = true;
    focus.ListVisible = true;
    focus.CanCreateHere = true;
    const KeyDecision decision = KeyOwnership::Resolve(focus, key, Shortcuts::ModifiersNow());
    if (decision.Recipient != KeyRecipient::Region || !decision.Command)
        return false;
    QList<QWidget*> candidates;
    for (QWidget* w : Descendants(root))
        if (IsControl(w) && Visible(w))
            candidates.append(w);
    // The starting control must itself be usable; a null, hidden or foreign element ends the move
    // here.
    if (!element || !candidates.contains(element))
        return false;
    const std::optional<QString> name = Target(element->objectName(), *decision.Command);
    if (!name)
        return false;
    QWidget* target = nullptr;
    for (QWidget* w : candidates)
        if (w->objectName() == *name) {
            target = w;
            break;
        }
    // The holder of a radio group is exchanged for its checked button. With none checked the
    // target becomes null and the move fails below.
    if (target && *name == QStringLiteral("ThemeChoice"))
        if (QButtonGroup* group = RadioGroupOf(target))
            target = group->checkedButton();
    if (!target)
        return false;
    target->setFocus(Qt::TabFocusReason);
    // setFocus may have no immediate effect, as in a window that is not active, so the outcome is
    // read back.
    return target->hasFocus();
}

} // namespace Quillmere::Tasks::App
