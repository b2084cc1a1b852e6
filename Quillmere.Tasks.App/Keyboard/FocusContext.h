#pragma once

#include "Quillmere.Tasks.App/Keyboard/FocusPath.h"
#include "Quillmere.Tasks.App/Keyboard/KeyFocus.h"

#include <QList>
#include <QString>

class QWidget;

namespace Quillmere::Tasks::App::Keyboard {

// Where the focus is: the paths of the focused widget and of the key's source widget, with facts of the
// list and the window. The classification functions walk the live widget tree (parent widgets, across
// windows); the rest is pure.
struct FocusContext {
    FocusPath Focus;
    FocusPath Source;
    bool InContentArea = false;
    bool InList = false;
    bool BlocksPopup = false;
    bool ListVisible = false;
    bool HasDraft = false;
    FocusWindow Window = FocusWindow::Shell;

    bool operator==(const FocusContext&) const = default;

    // Focus or source has the space owner Card, Popup or NativeControl.
    bool BlocksSpace() const;
    // Whether Esc in the list may clear its selection.
    bool CanClearSelection(bool popupOpen) const;

    // The dynamic property (an int FocusOwner) by which a widget of the program names its owner kind:
    // the list's row widget carries ListRow, a sidebar row Sidebar, the to-do card Card, its notes box
    // TextInput, the list surface ListSurface and the tag filter bar TagFilter, each set by the widget's
    // own constructor.
    static constexpr const char* OwnerProperty = "focusOwner";
    // The class of the program's link button: a native control, and a hyperlink for the path.
    static constexpr const char* LinkButtonClass = "Quillmere::Tasks::App::Controls::LinkButton";
    // The object names of the footer's pane button and of the sidebar's new-list button: the shell
    // names its buttons with them, and the paths below recognise the buttons by them.
    static constexpr const char* PaneToggleName = "TogglePaneButton";
    static constexpr const char* SidebarFooterName = "NewListButton";

    // The open popup windows of the application (menus, tool tips, popup hosts), in creation order.
    static QList<QWidget*> OpenPopups();
    static FocusPath Path(const QWidget* element, const QList<QWidget*>& openPopups);
    static FocusContext Capture(const QWidget* focused, const QWidget* source, const QWidget* contentArea,
                                const QWidget* list, const QList<QWidget*>& openPopups, bool listVisible, bool hasDraft,
                                FocusWindow window);

    static FocusNode Node(const QWidget* element);
    static FocusOwner OwnerOf(const FocusNode& node);
    // By the class names of the tables: "QLineEdit", "QPlainTextEdit", "QTextEdit" TextInput; "QMenu"
    // Popup; "QAbstractButton", "QComboBox" and the link button NativeControl; "QAbstractItemView"
    // ListSurface; anything else Surface.
    static FocusOwner NativeOwner(const QString& className);
    static bool NativeIsButton(const QString& className);
    static SpaceOwner SpaceOf(FocusOwner owner);
    // The path of nodes given element first.
    static FocusPath Classify(const QList<FocusNode>& nodes);

    // Logs the selection of the list (event FocusSelection).
    static void RecordSelection(std::int64_t rowIndex, std::int64_t count);

    // Searches from the element itself up through its parents.
    static QWidget* FindNative(const QWidget* element, const char* className, bool selfOnly);
    // The enclosing widget classified ListRow.
    static QWidget* ListItem(const QWidget* element, bool selfOnly);
    // The enclosing sidebar row.
    static QWidget* SidebarRow(const QWidget* element);
    // True when a button comes before any list row on the way up.
    static bool ButtonBeforeListItem(const QWidget* element);
    // True when the way from the source up to the container (not tested) meets no list row, button or
    // scroll bar; false when the container is not an ancestor of the source.
    static bool IsBlank(const QWidget* container, const QWidget* source);
    static bool IsPaneToggle(const QWidget* element);
    static bool IsSidebarFooter(const QWidget* element);
    // The element is the container or lies inside it.
    static bool Within(const QWidget* element, const QWidget* container);
};

} // namespace Quillmere::Tasks::App::Keyboard
