/*
 * Turns arrow keys in the Quick Entry window into focus moves. The callback that Attach gives the
 * navigation session calls Move, which rebuilds the groups, finds the position of the element,
 * lets KeyOwnership turn the key into a command and QuickEntryFocusPolicy turn that into a target.
 * Nothing is kept between keys, so a row shown or removed since the last key counts at once.
 * PickerOwnsInput stands apart and asks FocusContext about open popups.
 */
#include "Quillmere.Tasks.App/QuickEntry/QuickEntryCursorNavigation.h"

#include "Quillmere.Navigation/CursorNavigation.h"
#include "Quillmere.Navigation/NavigationSession.h"
#include "Quillmere.Tasks.App/Cards/ChecklistItemRow.h"
#include "Quillmere.Tasks.App/Keyboard/FocusContext.h"
#include "Quillmere.Tasks.App/Keyboard/FocusPolicies.h"
#include "Quillmere.Tasks.App/Keyboard/KeyDispatcher.h"
#include "Quillmere.Tasks.App/Keyboard/KeyOwnership.h"
#include "Quillmere.Tasks.App/Keyboard/Shortcuts.h"

#include <QApplication>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>

namespace Quillmere::Tasks::App {

using namespace Keyboard;

bool QuickEntryNeighbours::Visible(const QWidget* control)
{
    if (!control || !control->isEnabled())
        return false;
    // isEnabled already takes disabled parents into account, but isHidden speaks for one widget
    // only, so the parents have to be walked.
    for (const QWidget* w = control; w; w = w->parentWidget())
        if (w->isHidden())
            return false;
    return true;
}

bool QuickEntryNeighbours::Within(const QWidget* element, const QWidget* ancestor)
{
    if (!ancestor)
        return false;
    // The element counts as within itself; a null element is within nothing.
    for (const QWidget* w = element; w; w = w->parentWidget())
        if (w == ancestor)
            return true;
    return false;
}

QList<QWidget*> QuickEntryNeighbours::Named(QWidget* root, const QStringList& names)
{
    QList<QWidget*> found;
    if (!root)
        return found;
    for (const QString& name : names) {
        // findChild searches descendants only, hence the separate test of the root. Only its first
        // match is tried: if that one is hidden or takes no focus, the name is left out.
        QWidget* w = root->objectName() == name ? root : root->findChild<QWidget*>(name);
        if (w && w->focusPolicy() != Qt::NoFocus && Visible(w))
            found.append(w);
    }
    return found;
}

QList<QList<QWidget*>> QuickEntryNeighbours::Groups(QWidget* root)
{
    QList<QWidget*> texts;
    for (QWidget* w : Named(root, {QStringLiteral("TitleBox"), QStringLiteral("NotesBox")}))
        if (KeyDispatcher::IsTextInputWidget(w))
            texts.append(w);
    if (QWidget* panel = root ? root->findChild<QWidget*>(QStringLiteral("ChecklistItems")) : nullptr) {
        QList<Controls::ChecklistItemRow*> rows;
        // The layout gives the order of the lines on screen, which child order need not follow.
        // Spacers have no widget and fail the cast.
        if (QLayout* layout = panel->layout()) {
            for (int i = 0; i < layout->count(); ++i)
                if (auto* row = qobject_cast<Controls::ChecklistItemRow*>(layout->itemAt(i)->widget()))
                    rows.append(row);
        } else {
            rows = panel->findChildren<Controls::ChecklistItemRow*>(Qt::FindDirectChildrenOnly);
        }
        for (Controls::ChecklistItemRow* row : rows)
            if (Visible(row->TitleBox()))
                texts.append(row->TitleBox());
    }
    // The outer list has four entries even when some are empty; Move relies on that when it reads
    // groups[0] to groups[3].
    return {texts, Named(root, {QStringLiteral("WhenRow"), QStringLiteral("DeadlineRow"), QStringLiteral("TagChips")}),
            Named(root, {QStringLiteral("AddWhen"), QStringLiteral("AddTags"), QStringLiteral("AddChecklist"),
                         QStringLiteral("AddDeadline")}),
            Named(root, {QStringLiteral("Destination"), QStringLiteral("CancelButton"), QStringLiteral("SaveButton")})};
}

bool QuickEntryNeighbours::Move(QWidget* root, QWidget* element, std::int32_t key)
{
    const QList<QList<QWidget*>> groups = Groups(root);
    std::optional<QuickEntryPosition> position;
    // With title, notes and two checklist lines shown, focus in the second line gives {0, 3}.
    // Within also accepts focus on an inner child of a listed widget.
    for (int g = 0; g < groups.size() && !position; ++g)
        for (int i = 0; i < groups[g].size() && !position; ++i)
            if (Within(element, groups[g][i]))
                position = QuickEntryPosition{g, i};
    if (!position)
        return false;
    KeyFocus focus;
    focus.Window = FocusWindow::QuickEntry;
    focus.Region = ShellFocusRegion::Card;
    focus.Scope = ShortcutScope::QuickEntry;
    // Only this value is read from the element. AtVerticalBoundary is set without asking for the
    // caret, so whether the caret can still move inside the text has to be settled before this
    // call.
    focus.TextInput = FocusContext::Path(element, {}).HasTextInput;
    focus.AtVerticalBoundary = true;
    focus.InContentArea = true;
    focus.ListVisible = true;
    focus.CanCreateHere = true;
    const KeyDecision decision = KeyOwnership::Resolve(focus, key, Shortcuts::ModifiersNow());
    if (decision.Recipient != KeyRecipient::Region || !decision.Command)
        return false;
    const std::optional<QuickEntryPosition> target = QuickEntryFocusPolicy::Move(
        *position, *decision.Command, static_cast<int>(groups[0].size()), static_cast<int>(groups[1].size()),
        static_cast<int>(groups[2].size()), static_cast<int>(groups[3].size()));
    // The policy sees only the group sizes, so its answer is checked before indexing: {1, 0} with
    // an empty group 1 fails because 0 >= 0.
    if (!target || target->Group < 0 || target->Group >= groups.size() || target->Index < 0 ||
        target->Index >= groups[target->Group].size())
        return false;
    QWidget* next = groups[target->Group][target->Index];
    if (target->Group == 0)
        return Navigation::CursorNavigation::FocusForEditing(next);
    next->setFocus(Qt::TabFocusReason);
    // setFocus in an inactive window does not give the widget the keyboard, so the result is read
    // back instead of assumed.
    return next->hasFocus();
}

std::unique_ptr<Navigation::NavigationSession> QuickEntryCursorNavigation::Attach(QWidget* root)
{
    auto options = std::make_shared<Navigation::CursorNavigationOptions>();
    options->Enabled = true;
    // The callback can outlive the root; it then reports no move instead of using a dangling
    // pointer.
    QPointer<QWidget> guard(root);
    options->Navigate = [guard](QWidget* element, int key) {
        return guard && QuickEntryNeighbours::Move(guard, element, key);
    };
    return Navigation::CursorNavigation::Attach(root, options);
}

bool QuickEntryCursorNavigation::PickerOwnsInput(QWidget* root, QWidget* keySource)
{
    QList<QWidget*> popups;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowType() == Qt::Popup)
            popups.append(w);
    return FocusContext::Capture(QApplication::focusWidget(), keySource, root, nullptr, popups, false, true,
                                 FocusWindow::QuickEntry)
        .BlocksPopup;
}

} // namespace Quillmere::Tasks::App
