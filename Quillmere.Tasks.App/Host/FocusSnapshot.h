#pragma once

#include <QString>
#include <QStringList>

class QObject;
class QWidget;

namespace Quillmere::Tasks::App {

// Text lines that describe the focus of a window: the window's state, the focus path, the selections
// of every list, the focused widget and its ancestors and the open popups. The lines name classes,
// object names, indexes and geometry only, never the text a user typed. UI thread.
class FocusSnapshot {
public:
    // The snapshot section of a focus history file, from "Focus snapshot" to the popup lines.
    static QStringList Capture(const QWidget* root, bool windowActive);
    // Appends one line per list under the element (the element first, then its children in order):
    // its description + " selectedRows=" + the selected indexes ascending, or "none".
    static void CaptureSelections(const QObject* element, QStringList& lines);
    // One line for any object: "none" for none; otherwise the short class name, " id=" + object name,
    // " focus=" + "Keyboard" or "Unfocused" for a widget ("n/a" otherwise), " row=" + the index of the
    // list row holding it (-1 when none), " native=" + the full class name of a widget or a window,
    // "none" for any other object.
    static QString Describe(const QObject* element);
    // The open popup windows of the application (menus, tool tips, popup hosts), in creation order.
    static QList<QWidget*> OpenPopups();
};

// The application lines of a focus history file: "selectedKey=" for the shell page, and for each to-do
// list its card session's state line and its row geometry, in tree order (parents first).
class FocusApplicationSnapshot {
public:
    static QStringList Capture(const QWidget* root);
    static void Visit(const QWidget* element, QStringList& lines);
};

namespace Views {
class SurfaceListView;
}

// The geometry of a list and of each realised row container, numbers in the user's locale.
class RowGeometrySnapshot {
public:
    static QStringList Capture(const Views::SurfaceListView* list);
};

} // namespace Quillmere::Tasks::App
