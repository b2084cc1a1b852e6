#pragma once

#include <QList>
#include <QString>

class QObject;
class QWidget;

namespace Quillmere::Navigation {

// The open popups of a window and whether they take the arrow keys. Open popups are Qt's active popup
// (a menu, a combo box list, any Qt::Popup window) and the popups the program's popup host has
// reported open through Track; tool tips never count.
class PopupOwnership {
public:
    // The popups open over the window of the widget: the active popup widget, then every tracked popup
    // that is shown and belongs to that window (or, without a widget, to any window).
    static QList<QWidget*> OpenPopups(const QWidget* root);
    // True when any open popup of the root's window blocks arrows.
    static bool BlocksInput(const QWidget* root);
    // True unless the popup is a tool tip; no popup at all blocks as well.
    static bool BlocksArrow(const QWidget* popup);
    // The class name the object's meta-object reports; empty for none.
    static QString NativeClassName(const QObject* object);

    // The popup host reports a popup it opened; it counts while shown, until Untrack or its
    // destruction.
    static void Track(QWidget* popup);
    static void Untrack(QWidget* popup);
};

} // namespace Quillmere::Navigation
