/*
 * Builds a popup around an icon picker, queues its showing and leaves the rest to signals. Opening
 * moves focus to the search box, choosing starts the icon write and then hides the popup, and
 * closing deletes the popup and queues the on-closed action. The handlers outlive the call that
 * made them, so they capture copies and hold the anchor weakly. A choice subscribes its focus step
 * before it starts the write, so the settling of that write cannot be missed.
 */
#include "Quillmere.Tasks.App/Shell/AreaIconMenu.h"

#include "Quillmere.Tasks.App/Lists/AppSettings.h"
#include "Quillmere.Tasks.App/Controls/AreaIcon.h"
#include "Quillmere.Tasks.App/Controls/IconPicker.h"
#include "Quillmere.Tasks.App/Controls/PopupHost.h"
#include "Quillmere.Tasks.App/Controls/IconCatalog.h"
#include "Quillmere.Tasks.App/Shell/IconWriteFocus.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QMetaObject>
#include <QPointer>

namespace Quillmere::Tasks::App {

namespace {

// OpenPopup finds the popup by this object name, which Show must therefore set.
const QString PopupName = QStringLiteral("AreaIconPopup");

} // namespace

bool AreaIconMenu::Show(const QString& areaId, QWidget* anchor, std::function<void()> onClosed, Writes writes)
{
    if (!anchor)
        return false;
    // The anchor may be destroyed while the popup waits or is open; the QPointer then reads null
    // instead of dangling.
    const QPointer<QWidget> weakAnchor(anchor);
    auto* popup = new Controls::PopupHost(QStringLiteral("IconPicker"), anchor->window());
    popup->setObjectName(PopupName);
    auto* picker = new Controls::IconPicker(popup);
    picker->Bind(AppSettings::Current().RecentAreaIcons);
    popup->SetContent(picker);

    // Focus waits for the opened signal because the popup is shown only in a later event.
    QObject::connect(popup, &Controls::PopupHost::opened, picker,
                     [picker] { picker->SearchBox()->setFocus(Qt::OtherFocusReason); });
    QObject::connect(popup, &Controls::PopupHost::closed, popup, [popup, weakAnchor, onClosed] {
        // The popup is the sender of this signal, so it must not be deleted before the emission
        // has returned.
        popup->deleteLater();
        // The anchor is the context of the queued call: if it is destroyed before the event runs,
        // Qt drops the call.
        if (weakAnchor && onClosed)
            QMetaObject::invokeMethod(weakAnchor.data(), onClosed, Qt::QueuedConnection);
    });
    QObject::connect(picker, &Controls::IconPicker::Dismissed, popup, &QWidget::hide);
    QObject::connect(picker, &Controls::IconPicker::Chosen, popup,
                     [popup, areaId, weakAnchor, onClosed, writes](const QString& emoji) {
                         UiActionFailure::Guard(
                             QStringLiteral("SetAreaIcon"),
                             [&] {
                                 // The same shortened value goes to the write and to the recent
                                 // icons, so the two cannot differ.
                                 const QString icon = Controls::AreaIcon::FirstCluster(emoji);
                                 // Runs on the writer thread: it only queues the focus step.
                                 const auto focus = IconWriteFocus::Create(writes.Writer, [weakAnchor, onClosed] {
                                     // Queued on the application object because this runs on the
                                     // writer thread, while the anchor may be tested only on the
                                     // UI thread, where it lives.
                                     QMetaObject::invokeMethod(
                                         QCoreApplication::instance(),
                                         [weakAnchor, onClosed] {
                                             if (weakAnchor && onClosed)
                                                 onClosed();
                                         },
                                         Qt::QueuedConnection);
                                 });
                                 try {
                                     writes.SetAreaIcon(areaId, icon,
                                                        [focus](bool changed) { focus->Complete(changed); });
                                 } catch (...) {
                                     // No Complete will follow a write that threw, and the
                                     // subscriptions would keep the focus object alive. Drop them,
                                     // then let Guard have the exception.
                                     focus->Detach();
                                     throw;
                                 }
                                 // Reached only when SetAreaIcon did not throw. The icon is
                                 // remembered whatever Complete later reports, even for an
                                 // unchanged area.
                                 AppSettings& settings = AppSettings::Current();
                                 settings.RecentAreaIcons = IconCatalog::Remember(settings.RecentAreaIcons, icon);
                                 settings.Save();
                             },
                             writes.Failure);
                         popup->hide();
                     });

    // The popup shows once the current event (the menu's closing) has finished.
    return QMetaObject::invokeMethod(
        anchor,
        [popup = QPointer<Controls::PopupHost>(popup), weakAnchor] {
            if (!popup)
                return;
            // This popup was never opened, so the closed handler cannot be relied on to delete it.
            if (!weakAnchor) {
                popup->deleteLater();
                return;
            }
            popup->ShowAt(weakAnchor, Controls::PopupHost::Placement::Below);
        },
        Qt::QueuedConnection);
}

Controls::PopupHost* AreaIconMenu::OpenPopup(QWidget* anchor)
{
    if (!anchor)
        return nullptr;
    // A popup still waiting to be shown, or closed and awaiting its deferred deletion, is also
    // found by name; IsOpen filters those out.
    for (auto* popup : anchor->window()->findChildren<Controls::PopupHost*>(PopupName))
        if (popup->IsOpen())
            return popup;
    return nullptr;
}

} // namespace Quillmere::Tasks::App
