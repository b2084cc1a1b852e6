#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace Quillmere::Tasks::App::Keyboard {

// Who owns the focus, by the kind of widget met first on the way up from the focused widget.
enum class FocusOwner : std::int32_t {
    Surface = 0,
    TextInput = 1,
    Card = 2,
    Popup = 3,
    Sidebar = 4,
    PaneToggle = 5,
    ListRow = 6,
    ListSurface = 7,
    TagFilter = 8,
    NativeControl = 9,
};

// Who owns the Space key. TextInput, Card, Popup and NativeControl (3 to 6) are the strong owners.
enum class SpaceOwner : std::int32_t {
    Surface = 0,
    List = 1,
    Navigation = 2,
    TextInput = 3,
    Card = 4,
    Popup = 5,
    NativeControl = 6,
};

// One widget of a focus path.
struct FocusNode {
    // The widget's own class name ("QLineEdit", "Quillmere::Tasks::App::Controls::TodoCard").
    QString NativeClassName;
    // The first class of the widget's superclass chain that the classification tables name (for
    // example "QAbstractButton" for a QCheckBox); empty when none is named.
    QString KnownClassName;
    // Set for the program's own widget types.
    std::optional<FocusOwner> AppOwner;
    // A button named FocusContext::PaneToggleName.
    bool PaneToggle = false;
    // A window of type Qt::Popup (a menu, a combo box list, a popup of the popup host).
    bool PopupWindow = false;

    bool operator==(const FocusNode&) const = default;
};

// The classification of a focused widget and its ancestors.
struct FocusPath {
    FocusOwner Owner = FocusOwner::Surface;
    Keyboard::SpaceOwner SpaceOwner = Keyboard::SpaceOwner::Surface;
    bool IsTextInputDirect = false;
    bool HasTextInput = false;
    bool InCard = false;
    bool OwnsArrows = false;
    bool IsListItemDirect = false;
    bool IsTextBoxDirect = false;
    bool IsHyperlinkDirect = false;

    bool operator==(const FocusPath&) const = default;
};

QString FocusOwnerName(FocusOwner owner);
QString SpaceOwnerName(SpaceOwner owner);

} // namespace Quillmere::Tasks::App::Keyboard
