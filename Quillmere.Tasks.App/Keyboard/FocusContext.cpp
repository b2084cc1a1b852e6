/*
 * Classifies where the keyboard focus is by walking from a widget up through its parents. Path
 * turns each widget into a FocusNode, and Classify folds the nodes, element first, into one
 * FocusPath. Capture does this for the focused widget and for the key's source and adds the facts
 * of list and window that BlocksSpace and CanClearSelection weigh. A widget's kind comes from its
 * marker property, then from being a popup window, then from its Qt class. The search helpers at
 * the end use the same classification, so a change in OwnerOf reaches them too.
 */
#include "Quillmere.Tasks.App/Keyboard/FocusContext.h"

#include "Quillmere.Navigation/PopupOwnership.h"
#include "Quillmere.Tasks.App/Controls/LogFolderButton.h"
#include "Quillmere.Tasks.App/Logging/AppLog.h"

#include <QApplication>
#include <QWidget>

#include <cstring>

namespace Quillmere::Tasks::App::Keyboard {

namespace {

// The classes the tables name, looked for along a widget's superclass chain.
constexpr const char* KnownClasses[] = {
    "QLineEdit",
    "QPlainTextEdit",
    "QTextEdit",
    "QMenu",
    "QAbstractButton",
    "QComboBox",
    FocusContext::LinkButtonClass,
    "QAbstractItemView",
    "QScrollBar",
};

// The walk goes from the most derived class to the base, so the nearest named class wins: a
// QPushButton gives "QAbstractButton", a QListView "QAbstractItemView". The order of the table
// plays no part.
QString KnownClassOf(const QMetaObject* meta)
{
    for (; meta; meta = meta->superClass())
        for (const char* known : KnownClasses)
            if (std::strcmp(meta->className(), known) == 0)
                return QString::fromLatin1(known);
    return {};
}

std::optional<FocusOwner> AppOwnerOf(const QWidget* w)
{
    const QVariant marked = w->property(FocusContext::OwnerProperty);
    // The number is cast without a range check, so a widget has to store a value of FocusOwner.
    if (marked.isValid())
        return static_cast<FocusOwner>(marked.toInt());
    // The sidebar's rows, the card, its notes box, the list surface and the tag filter bar mark
    // themselves: they stand on floors above this one.
    const QMetaObject* meta = w->metaObject();
    // Comparing the meta-object's address matches exactly this class, not one derived from it.
    if (meta == &Controls::LogFolderButton::staticMetaObject)
        return FocusOwner::NativeControl;
    return std::nullopt;
}

// In Classify a strong owner ends the search for the owner of Space; List and Navigation can still
// be replaced by a widget further out.
bool IsStrong(SpaceOwner owner)
{
    return owner == SpaceOwner::TextInput || owner == SpaceOwner::Card || owner == SpaceOwner::Popup ||
           owner == SpaceOwner::NativeControl;
}

bool IsButtonWidget(const QWidget* w)
{
    return FocusContext::NativeIsButton(KnownClassOf(w->metaObject()));
}

} // namespace

// parentWidget also leads from a window to its parent, so a popup or dialog counts as inside the
// widget that is its parent. Null on either side gives false.
bool FocusContext::Within(const QWidget* element, const QWidget* container)
{
    if (!element || !container)
        return false;
    for (const QWidget* w = element; w; w = w->parentWidget())
        if (w == container)
            return true;
    return false;
}

// The element must not be null; the callers here test it in their loops.
FocusNode FocusContext::Node(const QWidget* element)
{
    FocusNode node;
    node.NativeClassName = Navigation::PopupOwnership::NativeClassName(element);
    node.KnownClassName = KnownClassOf(element->metaObject());
    node.AppOwner = AppOwnerOf(element);
    node.PaneToggle = IsPaneToggle(element);
    node.PopupWindow = element->isWindow() && element->windowType() == Qt::Popup;
    return node;
}

FocusOwner FocusContext::NativeOwner(const QString& className)
{
    if (className == u"QLineEdit" || className == u"QPlainTextEdit" || className == u"QTextEdit")
        return FocusOwner::TextInput;
    if (className == u"QMenu")
        return FocusOwner::Popup;
    if (className == u"QAbstractButton" || className == u"QComboBox" || className == QLatin1String(LinkButtonClass))
        return FocusOwner::NativeControl;
    if (className == u"QAbstractItemView")
        return FocusOwner::ListSurface;
    // The empty name ends here, and so does "QScrollBar", which is in the class table only for
    // IsBlank.
    return FocusOwner::Surface;
}

bool FocusContext::NativeIsButton(const QString& className)
{
    // A link button is a button too: a press on a group header's link is the link's, not the row's.
    return className == u"QAbstractButton" || className == QLatin1String(LinkButtonClass);
}

// The marker goes first, so a popup window marked Card stays a Card; the class decides only when
// neither of the others applies.
FocusOwner FocusContext::OwnerOf(const FocusNode& node)
{
    if (node.AppOwner)
        return *node.AppOwner;
    if (node.PopupWindow)
        return FocusOwner::Popup;
    return NativeOwner(node.KnownClassName);
}

SpaceOwner FocusContext::SpaceOf(FocusOwner owner)
{
    switch (owner) {
    case FocusOwner::TextInput:
        return SpaceOwner::TextInput;
    case FocusOwner::Card:
        return SpaceOwner::Card;
    case FocusOwner::Popup:
        return SpaceOwner::Popup;
    case FocusOwner::Sidebar:
        return SpaceOwner::Navigation;
    case FocusOwner::ListRow:
    case FocusOwner::ListSurface:
        return SpaceOwner::List;
    case FocusOwner::NativeControl:
        return SpaceOwner::NativeControl;
    // Surface, PaneToggle and TagFilter land here and claim no Space of their own.
    default:
        return SpaceOwner::Surface;
    }
}

// For a QLineEdit inside a Card inside a ListSurface, Owner and SpaceOwner are both TextInput,
// while HasTextInput, InCard and OwnsArrows are all true. An empty list gives the default path,
// which is Surface with every flag false.
FocusPath FocusContext::Classify(const QList<FocusNode>& nodes)
{
    FocusPath path;
    if (nodes.isEmpty())
        return path;
    bool ownerFound = false;
    bool strongTaken = false;
    for (const FocusNode& node : nodes) {
        const FocusOwner owner = OwnerOf(node);
        // A pane toggle is a button and would otherwise count as NativeControl, which blocks
        // Space. The flags further down still use the plain owner.
        const FocusOwner counted = node.PaneToggle ? FocusOwner::PaneToggle : owner;
        if (!ownerFound && counted != FocusOwner::Surface) {
            path.Owner = counted;
            ownerFound = true;
        }
        // a pane toggle owns no space: Space there is the surface's
        const SpaceOwner space = SpaceOf(counted);
        // Weak owners overwrite each other until a strong one is met, so a ListRow inside a Popup
        // ends as Popup although Owner stays ListRow.
        if (!strongTaken && space != SpaceOwner::Surface) {
            path.SpaceOwner = space;
            strongTaken = IsStrong(space);
        }
        if (owner == FocusOwner::TextInput)
            path.HasTextInput = true;
        if (owner == FocusOwner::Card)
            path.InCard = true;
        // One widget anywhere on the path is enough to set the flag, and nothing resets it.
        switch (owner) {
        case FocusOwner::TextInput:
        case FocusOwner::Card:
        case FocusOwner::Popup:
        case FocusOwner::Sidebar:
        case FocusOwner::ListRow:
        case FocusOwner::ListSurface:
        case FocusOwner::TagFilter:
            path.OwnsArrows = true;
            break;
        default:
            // Both are normally NativeControl, whose other members, such as plain buttons, leave
            // the arrows free.
            if (node.PaneToggle || node.KnownClassName == u"QComboBox")
                path.OwnsArrows = true;
            break;
        }
    }
    // The direct flags describe the first node alone, whatever its ancestors are. The text box
    // flag goes by class and leaves out QTextEdit, which still counts as a text input.
    const FocusNode& self = nodes.front();
    const FocusOwner selfOwner = OwnerOf(self);
    path.IsTextInputDirect = selfOwner == FocusOwner::TextInput;
    path.IsListItemDirect = selfOwner == FocusOwner::ListRow;
    path.IsTextBoxDirect = self.KnownClassName == u"QLineEdit" || self.KnownClassName == u"QPlainTextEdit";
    path.IsHyperlinkDirect = self.KnownClassName == QLatin1String(LinkButtonClass);
    return path;
}

// A null element gives no nodes and so the default path.
FocusPath FocusContext::Path(const QWidget* element, const QList<QWidget*>& openPopups)
{
    QList<FocusNode> nodes;
    for (const QWidget* w = element; w; w = w->parentWidget())
        nodes.append(Node(w));
    FocusPath path = Classify(nodes);
    // Being inside an open popup overrides even a strong owner found on the way, such as a Card;
    // Owner and the flags stay as classified.
    for (const QWidget* popup : openPopups) {
        if (Within(element, popup)) {
            path.SpaceOwner = SpaceOwner::Popup;
            break;
        }
    }
    return path;
}

// InContentArea and InList look at the focused widget only, not at the source. BlocksPopup is set
// by any open popup that blocks arrows, wherever the focus is.
FocusContext FocusContext::Capture(const QWidget* focused, const QWidget* source, const QWidget* contentArea,
                                   const QWidget* list, const QList<QWidget*>& openPopups, bool listVisible,
                                   bool hasDraft, FocusWindow window)
{
    FocusContext context;
    context.Focus = Path(focused, openPopups);
    context.Source = Path(source, openPopups);
    context.InContentArea = Within(focused, contentArea);
    context.InList = Within(focused, list);
    for (const QWidget* popup : openPopups)
        if (Navigation::PopupOwnership::BlocksArrow(popup))
            context.BlocksPopup = true;
    context.ListVisible = listVisible;
    context.HasDraft = hasDraft;
    context.Window = window;
    return context;
}

// TextInput is a strong owner too but is not reported here.
bool FocusContext::BlocksSpace() const
{
    for (SpaceOwner owner : {Focus.SpaceOwner, Source.SpaceOwner})
        if (owner == SpaceOwner::Card || owner == SpaceOwner::Popup || owner == SpaceOwner::NativeControl)
            return true;
    return false;
}

// The focus and the source must both pass. popupOpen comes from the caller and is separate from
// BlocksPopup, which covers only popups that block arrows.
bool FocusContext::CanClearSelection(bool popupOpen) const
{
    return Window == FocusWindow::Shell && ListVisible && InList && !HasDraft && !popupOpen && !BlocksPopup &&
           Focus.SpaceOwner == SpaceOwner::List && Source.SpaceOwner == SpaceOwner::List && !Focus.HasTextInput &&
           !Source.HasTextInput && !Focus.InCard && !Source.InCard;
}

void FocusContext::RecordSelection(std::int64_t rowIndex, std::int64_t count)
{
    Logging::AppLog::FocusSelection(Logging::AppLog::For(QStringLiteral("Focus")), rowIndex, count);
}

// Compares the exact class name, so a derived class does not match, unlike in KnownClassOf. With
// selfOnly the loop ends after the element itself.
QWidget* FocusContext::FindNative(const QWidget* element, const char* className, bool selfOnly)
{
    for (const QWidget* w = element; w; w = selfOnly ? nullptr : w->parentWidget())
        if (std::strcmp(w->metaObject()->className(), className) == 0)
            return const_cast<QWidget*>(w);
    return nullptr;
}

QList<QWidget*> FocusContext::OpenPopups()
{
    QList<QWidget*> popups;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = top->windowType();
        if (top->isVisible() && (type == Qt::Popup || type == Qt::ToolTip))
            popups << top;
    }
    return popups;
}

// ListRow can come only from the marker property, since no Qt class maps to it; an unmarked row
// widget is not found.
QWidget* FocusContext::ListItem(const QWidget* element, bool selfOnly)
{
    for (const QWidget* w = element; w; w = selfOnly ? nullptr : w->parentWidget())
        if (OwnerOf(Node(w)) == FocusOwner::ListRow)
            return const_cast<QWidget*>(w);
    return nullptr;
}

QWidget* FocusContext::SidebarRow(const QWidget* element)
{
    for (const QWidget* w = element; w; w = w->parentWidget())
        if (w->property(FocusContext::OwnerProperty) == QVariant(static_cast<int>(FocusOwner::Sidebar)))
            return const_cast<QWidget*>(w);
    return nullptr;
}

// The row test comes first, so a row that is itself a button counts as a row. Meeting neither
// gives false.
bool FocusContext::ButtonBeforeListItem(const QWidget* element)
{
    for (const QWidget* w = element; w; w = w->parentWidget()) {
        if (OwnerOf(Node(w)) == FocusOwner::ListRow)
            return false;
        if (IsButtonWidget(w))
            return true;
    }
    return false;
}

bool FocusContext::IsBlank(const QWidget* container, const QWidget* source)
{
    if (!container || !source)
        return false;
    for (const QWidget* w = source; w; w = w->parentWidget()) {
        // The container is tested before its kind is looked at, so one that is itself a row or
        // button does not spoil the result, and a source equal to the container is blank.
        if (w == container)
            return true;
        if (OwnerOf(Node(w)) == FocusOwner::ListRow || IsButtonWidget(w) ||
            KnownClassOf(w->metaObject()) == u"QScrollBar")
            return false;
    }
    return false;
}

// Needs both the button class and the object name, so renaming the button breaks the recognition
// without an error.
bool FocusContext::IsPaneToggle(const QWidget* element)
{
    return element && IsButtonWidget(element) && element->objectName() == QLatin1String(PaneToggleName);
}

bool FocusContext::IsSidebarFooter(const QWidget* element)
{
    return element && IsButtonWidget(element) && element->objectName() == QLatin1String(SidebarFooterName);
}

} // namespace Quillmere::Tasks::App::Keyboard
