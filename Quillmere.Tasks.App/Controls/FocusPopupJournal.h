#pragma once

#include "Quillmere.Tasks.App/Logging/AppLog.h"

#include <QString>

class QDialog;
class QMenu;
class QObject;

namespace Quillmere::Tasks::App::Controls {
class PopupHost;
}

namespace Quillmere::Tasks::App::Logging {

// Puts the opening and closing of the program's menus, dialogs and popups into the focus trace
// (event 466 "Popup {Source} {Phase}: {Kind}", phases "opened" and "closed", kind = the class name
// without its namespace). Without a logger each call takes the "Focus" logger. UI thread only.
//
// Menus and popups gain handlers on every call, so a second call logs every opening twice; callers
// attach each once, when they make it. A dialog is journaled once however often it is attached (a
// dynamic property marks it, so nothing keeps a closed dialog alive).
class FocusPopupJournal {
public:
    static void Attach(QMenu* menu, const QString& source, Logger logger = {});
    static void Attach(QDialog* dialog, const QString& source, Logger logger = {});
    static void Attach(Controls::PopupHost* popup, const QString& source, Logger logger = {});

    // The class name of the object without its namespace ("QMenu", "PopupHost").
    static QString KindOf(const QObject* object);

    // Lets the theme service journal every dialog it themes, under the source "ContentDialog".
    static void InstallThemeHook();
};

} // namespace Quillmere::Tasks::App::Logging
