/*
 * Turns the showing and closing of menus, dialogs and popups into focus trace entries. Each Attach
 * fixes the logger, the source and the class name when it is called and hands them to handlers
 * that live as long as the watched object. Menus and popups have a signal for both ends; a
 * dialog's opening is caught by an event filter instead. The theme hook leads into the dialog's
 * Attach, so a dialog may come by both ways.
 */
#include "Quillmere.Tasks.App/Controls/FocusPopupJournal.h"

#include "Quillmere.Tasks.App/Controls/PopupHost.h"
#include "Quillmere.Tasks.App/Controls/ThemeService.h"

#include <QDialog>
#include <QEvent>
#include <QMenu>

#include <functional>

namespace Quillmere::Tasks::App::Logging {

namespace {

constexpr const char* JournaledProperty = "quillmereFocusJournaled";

Logger OrFocus(Logger logger)
{
    return logger ? std::move(logger) : AppLog::For(QStringLiteral("Focus"));
}

// Logs a dialog's showing; its closing comes from finished.
class ShowWatcher final : public QObject {
public:
    // The dialog is the parent and so deletes the watcher with itself; the caller need not keep
    // the pointer.
    ShowWatcher(QDialog* dialog, std::function<void()> shown) : QObject(dialog), m_shown(std::move(shown))
    {
        dialog->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A dialog shown again after closing logs another opening. The answer false lets the event
        // go on to the dialog.
        if (watched == parent() && event->type() == QEvent::Show)
            m_shown();
        return false;
    }

private:
    std::function<void()> m_shown;
};

} // namespace

QString FocusPopupJournal::KindOf(const QObject* object)
{
    if (!object)
        return {};
    // The meta-object names the nearest class declared with Q_OBJECT, so a subclass without that
    // macro goes by its base's name.
    const QString name = QString::fromLatin1(object->metaObject()->className());
    const qsizetype colon = name.lastIndexOf(u"::");
    // The 2 skips the colons themselves: "App::Controls::PopupHost" gives "PopupHost", while
    // "QMenu" has none and stays whole.
    return colon < 0 ? name : name.mid(colon + 2);
}

void FocusPopupJournal::Attach(QMenu* menu, const QString& source, Logger logger)
{
    if (!menu)
        return;
    logger = OrFocus(std::move(logger));
    const QString kind = KindOf(menu);
    QObject::connect(menu, &QMenu::aboutToShow, menu,
                     [logger, source, kind] { AppLog::FocusPopup(logger, source, QStringLiteral("opened"), kind); });
    QObject::connect(menu, &QMenu::aboutToHide, menu,
                     [logger, source, kind] { AppLog::FocusPopup(logger, source, QStringLiteral("closed"), kind); });
}

void FocusPopupJournal::Attach(QDialog* dialog, const QString& source, Logger logger)
{
    // The first call wins: a dialog attached by its maker and later themed keeps the maker's
    // source and logger.
    if (!dialog || dialog->property(JournaledProperty).toBool())
        return;
    dialog->setProperty(JournaledProperty, true);
    logger = OrFocus(std::move(logger));
    const QString kind = KindOf(dialog);
    new ShowWatcher(dialog,
                    [logger, source, kind] { AppLog::FocusPopup(logger, source, QStringLiteral("opened"), kind); });
    // finished comes for accepting and rejecting alike, so one handler covers both.
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [logger, source, kind] { AppLog::FocusPopup(logger, source, QStringLiteral("closed"), kind); });
}

void FocusPopupJournal::Attach(Controls::PopupHost* popup, const QString& source, Logger logger)
{
    if (!popup)
        return;
    logger = OrFocus(std::move(logger));
    const QString kind = KindOf(popup);
    QObject::connect(popup, &Controls::PopupHost::opened, popup,
                     [logger, source, kind] { AppLog::FocusPopup(logger, source, QStringLiteral("opened"), kind); });
    QObject::connect(popup, &Controls::PopupHost::closed, popup,
                     [logger, source, kind] { AppLog::FocusPopup(logger, source, QStringLiteral("closed"), kind); });
}

void FocusPopupJournal::InstallThemeHook()
{
    ThemeService::SetFocusJournalHook([](QWidget* element) {
        // The hook is handed widgets of other kinds too; the cast lets only dialogs through.
        if (auto* dialog = qobject_cast<QDialog*>(element))
            Attach(dialog, QStringLiteral("ContentDialog"));
    });
}

} // namespace Quillmere::Tasks::App::Logging
