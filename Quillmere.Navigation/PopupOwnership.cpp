/*
 * Decides whether an open popup keeps keys from the navigation of a root. Candidates are Qt's
 * active popup and those tracked widgets that are visible and hang from the root's window;
 * BlocksArrow then lets tooltips pass. The registry holds guarded pointers, so a destroyed popup
 * turns null and is dropped at the next query.
 */
#include "Quillmere.Navigation/PopupOwnership.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

namespace Quillmere::Navigation {

namespace {

QList<QPointer<QWidget>>& Tracked()
{
    static QList<QPointer<QWidget>> popups;
    return popups;
}

// Whether the popup hangs from the window: its parent chain, across windows, reaches it.
bool BelongsTo(const QWidget* popup, const QWidget* window)
{
    // The walk crosses window borders: a popup opened from a dialog whose parent is the main
    // window belongs to both windows.
    for (const QWidget* w = popup; w; w = w->parentWidget())
        if (w->window() == window)
            return true;
    return false;
}

} // namespace

QList<QWidget*> PopupOwnership::OpenPopups(const QWidget* root)
{
    QList<QWidget*> open;
    // The active popup counts whichever window it hangs from, since Qt directs keyboard input to
    // it while it is open.
    if (QWidget* active = QApplication::activePopupWidget())
        open.append(active);
    const QWidget* window = root ? root->window() : nullptr;
    auto& tracked = Tracked();
    // Null entries must go first, as the loop dereferences each pointer.
    tracked.removeAll(QPointer<QWidget>());
    for (const QPointer<QWidget>& popup : tracked)
        if (popup->isVisible() && !open.contains(popup.data()) && (!window || BelongsTo(popup, window)))
            open.append(popup.data());
    return open;
}

bool PopupOwnership::BlocksInput(const QWidget* root)
{
    for (QWidget* popup : OpenPopups(root))
        if (BlocksArrow(popup))
            return true;
    return false;
}

bool PopupOwnership::BlocksArrow(const QWidget* popup)
{
    // A null popup counts as blocking.
    if (!popup)
        return true;
    // QTipLabel is the class Qt shows its own tooltips with; the name is tested besides the window
    // type.
    return popup->windowType() != Qt::ToolTip && !popup->inherits("QTipLabel");
}

QString PopupOwnership::NativeClassName(const QObject* object)
{
    return object ? QString::fromLatin1(object->metaObject()->className()) : QString();
}

void PopupOwnership::Track(QWidget* popup)
{
    if (popup && !Tracked().contains(popup))
        Tracked().append(popup);
}

void PopupOwnership::Untrack(QWidget* popup)
{
    Tracked().removeAll(QPointer<QWidget>(popup));
}

} // namespace Quillmere::Navigation
