/*
 * Gives menu actions an accessible interface that splits an entry's text at its tab into a name
 * and a chord. Qt asks the installed factory for an interface; the factory answers just for
 * actions that stand in a menu and have not opted out by property. The interface keeps no copy of
 * the entry's state: queries read the action and look up its menu anew. Name and Chord parse the
 * same text that WithChord puts together, and WithChord installs the factory itself, so callers
 * using it need no separate Install.
 */
#include "Quillmere.Tasks.App/Controls/MenuEntryAccessibility.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QPointer>
#include <QStyle>
#include <QWindow>

#include <mutex>

namespace Quillmere::Tasks::App::Controls {

namespace {

// The index of the mnemonic marker in the text ("&F" of "&File"; "&&" is a shown '&'), or -1.
qsizetype MnemonicAt(const QString& text)
{
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text.at(i) != u'&')
            continue;
        if (text.at(i + 1) != u'&')
            return i;
        // Steps over the second '&' of a pair so that it is not taken for a marker: in "A&&&B" the
        // pair at 1 and 2 is skipped and 3 is returned. A lone '&' at the very end is never
        // reached.
        ++i;
    }
    return -1;
}

// The menu that shows the action: the first menu among the widgets it was added to.
QMenu* OwnerOf(const QAction* action)
{
    if (!action)
        return nullptr;
    for (QObject* object : action->associatedObjects())
        if (auto* menu = qobject_cast<QMenu*>(object))
            return menu;
    return nullptr;
}

// The action is held by a guarded pointer and not owned. Once it is destroyed or taken out of its
// menus, isValid turns false and the queries fall back to empty answers, so a reader still holding
// the interface does no harm by asking.
class MenuEntryAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    explicit MenuEntryAccessible(QAction* action) : m_action(action) {}

    bool isValid() const override { return m_action && Owner(); }
    QObject* object() const override { return m_action; }

    QWindow* window() const override
    {
        QMenu* owner = Owner();
        if (!owner)
            return nullptr;
        // A menu that has not been shown yet may have no window handle; the nearest native
        // parent's window stands in for it.
        if (QWindow* window = owner->windowHandle())
            return window;
        const QWidget* native = owner->nativeParentWidget();
        return native ? native->windowHandle() : nullptr;
    }

    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(Owner()); }

    QAccessibleInterface* child(int index) const override
    {
        return index == 0 && m_action && m_action->menu() ? QAccessible::queryAccessibleInterface(m_action->menu())
                                                          : nullptr;
    }
    int childCount() const override { return m_action && m_action->menu() ? 1 : 0; }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        // Compares the objects behind the interfaces, not the interface pointers; the only
        // possible child is the submenu, at index 0.
        return child && m_action && child->role() == QAccessible::PopupMenu && child->object() == m_action->menu() ? 0
                                                                                                                   : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        QAccessibleInterface* submenu = child(0);
        return submenu && submenu->rect().contains(x, y) ? submenu : nullptr;
    }

    QString text(QAccessible::Text t) const override
    {
        if (!m_action)
            return {};
        switch (t) {
        case QAccessible::Name:
            return MenuEntryAccessibility::Name(m_action->text());
        case QAccessible::Accelerator: {
            // The first source that has something wins: the action's real shortcut, then the chord
            // written after the tab, then the mnemonic. "Rename\tF2" without a shortcut gives F2,
            // and "&File" with neither gives Alt joined with F.
            if (const QKeySequence key = m_action->shortcut(); !key.isEmpty())
                return key.toString();
            if (QString chord = MenuEntryAccessibility::Chord(m_action->text()); !chord.isEmpty())
                return chord;
            const QString text = m_action->text();
            const qsizetype at = MnemonicAt(text);
            return at < 0 ? QString() : QKeySequence(Qt::ALT).toString(QKeySequence::NativeText) + text.at(at + 1);
        }
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override
    {
        QMenu* owner = Owner();
        if (!owner || !m_action)
            return {};
        // actionGeometry is relative to the menu, while accessibility wants screen coordinates.
        return owner->actionGeometry(m_action).translated(owner->mapToGlobal(QPoint(0, 0)));
    }

    QAccessible::Role role() const override
    {
        return m_action && m_action->isSeparator() ? QAccessible::Separator : QAccessible::MenuItem;
    }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        QMenu* owner = Owner();
        if (!m_action || !owner)
            return state;
        if (!owner->testAttribute(Qt::WA_WState_Visible) || !m_action->isVisible())
            state.invisible = true;
        // The highlighted entry counts as focused, because entries are actions and cannot hold
        // widget focus themselves.
        if (owner->activeAction() == m_action)
            state.focused = true;
        if (owner->style()->styleHint(QStyle::SH_Menu_MouseTracking))
            state.hotTracked = true;
        if (m_action->isSeparator() || !m_action->isEnabled())
            state.disabled = true;
        state.checked = m_action->isChecked();
        state.checkable = m_action->isCheckable();
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QStringList actionNames() const override
    {
        if (!m_action || m_action->isSeparator())
            return {};
        // An entry offers a single action, and doAction compares against these same names.
        return {m_action->menu() ? showMenuAction() : pressAction()};
    }

    void doAction(const QString& name) override
    {
        if (!m_action || !m_action->isEnabled())
            return;
        if (name == pressAction()) {
            m_action->trigger();
        } else if (name == showMenuAction()) {
            // Works as a toggle: an open submenu is hidden, otherwise the entry is made the active
            // one in its owner, which brings its submenu up.
            QMenu* owner = Owner();
            if (m_action->menu() && m_action->menu()->isVisible())
                m_action->menu()->hide();
            else if (owner)
                owner->setActiveAction(m_action);
        }
    }

    // The chord is read as the entry's accelerator, which the bridge passes on as its key binding.
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QMenu* Owner() const { return OwnerOf(m_action); }

    QPointer<QAction> m_action;
};

QAccessibleInterface* Factory(const QString& className, QObject* object)
{
    // Qt tries the class names up the inheritance chain, so subclasses of QAction arrive here
    // under this name too. A null answer lets Qt go on looking for another interface.
    if (className != QLatin1String("QAction") || !object ||
        object->property(MenuEntryAccessibility::OwnFaceProperty).toBool())
        return nullptr;
    auto* action = static_cast<QAction*>(object);
    // An action that is in no menu, such as one only on a toolbar, is left alone. QAccessible
    // takes over ownership of the new interface.
    return OwnerOf(action) ? new MenuEntryAccessible(action) : nullptr;
}

} // namespace

void MenuEntryAccessibility::Install()
{
    static std::once_flag once;
    // WithChord comes through here for every text it makes; after the first call this does
    // nothing.
    std::call_once(once, [] { QAccessible::installFactory(&Factory); });
}

QString MenuEntryAccessibility::WithChord(const QString& text, const QString& chord)
{
    Install();
    return chord.isEmpty() ? text : text + u'\t' + chord;
}

QString MenuEntryAccessibility::Name(const QString& text)
{
    QString name = text.section(u'\t', 0, 0);
    // The marker must go before the pairs are folded. "Save && &Close" loses the '&' at 8 and then
    // reads "Save & Close"; folded first, the shown '&' would be taken for the marker and dropped.
    if (const qsizetype at = MnemonicAt(name); at >= 0)
        name.remove(at, 1);
    return name.replace(QStringLiteral("&&"), QStringLiteral("&"));
}

QString MenuEntryAccessibility::Chord(const QString& text)
{
    // Splits at the first tab, as Name does, so the two never overlap; any later tab stays in the
    // chord.
    const qsizetype tab = text.indexOf(u'\t');
    return tab < 0 ? QString() : text.mid(tab + 1);
}

} // namespace Quillmere::Tasks::App::Controls
