/*
 * Replaces what Qt tells assistive technology about tab bars. Factory wraps each QTabBar in an
 * AccessibleTabBar, which creates an AccessibleTab when a child is first asked for, registers it
 * with QAccessible and remembers its id. A tab holds only its bar and index, so every answer is
 * read from the bar at the time of the call. The bar's interface deletes the tabs it registered
 * when it goes away.
 */
#include "Quillmere.Tasks.App/Controls/TabAccessibility.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>
#include <QTabBar>
#include <QToolButton>

namespace Quillmere::Tasks::App::Controls {

namespace {

// A tab's text as read: "&" marks a mnemonic and is not spoken; "&&" stands for one "&".
QString WithoutMnemonic(const QString& text)
{
    QString out;
    out.reserve(text.size());
    // "Save && &Exit" becomes "Save & Exit": the pair leaves one "&" and the single one is
    // dropped. A lone "&" at the end is dropped too.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'&') {
            out.append(text[i]);
        } else if (i + 1 < text.size() && text[i + 1] == u'&') {
            out.append(u'&');
            // Steps over the second half of the pair, which would otherwise be read as the start
            // of another: "&&&File" gives "&File".
            ++i;
        }
    }
    return out;
}

// One tab, known by its position. After tabs are moved or removed, the same interface describes
// whichever tab now stands at that index.
class AccessibleTab final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    AccessibleTab(QTabBar* bar, int index) : m_bar(bar), m_index(index) {}

    // The QPointer turns null when the bar is destroyed, and the index can lie past the end once
    // tabs are removed. Methods that read the bar check this first.
    bool isValid() const override { return m_bar && m_index < m_bar->count(); }
    // A tab of a QTabBar is no QObject, so Qt cannot find this interface through an object; it is
    // reached by its registered id.
    QObject* object() const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::PageTab; }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        // isVisible is also false while a parent is hidden, so the tabs of a hidden page count as
        // invisible.
        state.invisible = !m_bar->isVisible() || !m_bar->isTabVisible(m_index);
        state.disabled = !m_bar->isEnabled() || !m_bar->isTabEnabled(m_index);
        state.focusable = m_bar->focusPolicy() != Qt::NoFocus;
        state.selectable = true;
        state.selected = m_index == m_bar->currentIndex();
        // The keyboard is on a tab only while the bar has it: a hidden bar, or one the focus has
        // left, keeps its current tab selected but not focused.
        state.focused = state.selected && !state.invisible && m_bar->hasFocus();
        return state;
    }

    QRect rect() const override
    {
        if (!isValid() || !m_bar->isVisible())
            return {};
        const QRect tab = m_bar->tabRect(m_index);
        // tabRect is in the bar's coordinates, but accessibility rectangles are in screen
        // coordinates.
        return QRect(m_bar->mapToGlobal(tab.topLeft()), tab.size());
    }

    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        switch (t) {
        case QAccessible::Name: {
            // A name set for accessibility is read as it stands; only the visible text has its
            // mnemonic removed.
            const QString own = m_bar->accessibleTabName(m_index);
            return own.isEmpty() ? WithoutMnemonic(m_bar->tabText(m_index)) : own;
        }
        case QAccessible::Description:
            return m_bar->tabToolTip(m_index);
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}

    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_bar.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast matters: with two base classes the action part lies at its own address, and a
        // void pointer made straight from "this" would not point to it.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
        if (isValid() && name == pressAction())
            m_bar->setCurrentIndex(m_index);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    int Index() const { return m_index; }

private:
    QPointer<QTabBar> m_bar;
    int m_index;
};

class AccessibleTabBar final : public QAccessibleWidget {
public:
    explicit AccessibleTabBar(QTabBar* bar) : QAccessibleWidget(bar, QAccessible::PageTabList) {}
    ~AccessibleTabBar() override
    {
        // The tabs have no object whose destruction would make Qt drop them, so their registered
        // interfaces are deleted here.
        for (const QAccessible::Id id : std::as_const(m_tabs))
            QAccessible::deleteAccessibleInterface(id);
    }

    // The tabs, then the bar's scroll buttons.
    int childCount() const override { return Bar()->count() + static_cast<int>(ScrollButtons().size()); }

    QAccessibleInterface* child(int index) const override
    {
        if (index < 0)
            return nullptr;
        // Indexes past the tabs continue into the scroll buttons: with 3 tabs and 2 buttons, 3 and
        // 4 are the buttons, and 5 finds a null button and so no interface.
        const int tabs = Bar()->count();
        if (index >= tabs)
            return QAccessible::queryAccessibleInterface(ScrollButtons().value(index - tabs));
        // An index gets the same interface each time, so ids already handed out stay valid while
        // the bar's interface lives.
        if (const auto found = m_tabs.constFind(index); found != m_tabs.constEnd())
            return QAccessible::accessibleInterface(*found);
        auto* tab = new AccessibleTab(Bar(), index);
        m_tabs.insert(index, QAccessible::registerAccessibleInterface(tab));
        return tab;
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (!child)
            return -1;
        // The role alone does not prove the type; the parent check ties the tab to this bar before
        // the static_cast.
        if (child->role() == QAccessible::PageTab && child->parent() == this)
            return static_cast<const AccessibleTab*>(child)->Index();
        // A child that is no tool button casts to null, which is not in the list, and answers -1.
        const qsizetype button = ScrollButtons().indexOf(qobject_cast<QToolButton*>(child->object()));
        return button < 0 ? -1 : Bar()->count() + static_cast<int>(button);
    }

    // Unnamed, the bar reads as its current tab.
    QString text(QAccessible::Text t) const override
    {
        // A name given to the bar itself wins. The fallback needs a current tab, and an empty bar
        // has index -1.
        const QString own = QAccessibleWidget::text(t);
        if (t != QAccessible::Name || !own.isEmpty() || Bar()->currentIndex() < 0)
            return own;
        const QString tab = Bar()->accessibleTabName(Bar()->currentIndex());
        return tab.isEmpty() ? WithoutMnemonic(Bar()->tabText(Bar()->currentIndex())) : tab;
    }

private:
    QTabBar* Bar() const { return static_cast<QTabBar*>(widget()); }
    QList<QToolButton*> ScrollButtons() const { return Bar()->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly); }

    // Mutable because child() is const yet fills it on first use.
    mutable QHash<int, QAccessible::Id> m_tabs;
};

QAccessibleInterface* Factory(const QString& className, QObject* object)
{
    // The cast decides instead of the class name, so subclasses of QTabBar are covered. Null
    // leaves other objects to Qt's other factories.
    Q_UNUSED(className);
    if (auto* bar = qobject_cast<QTabBar*>(object))
        return new AccessibleTabBar(bar);
    return nullptr;
}

} // namespace

// Qt keeps an interface it has already made for a widget, so this must run before a tab bar is
// first queried.
void TabAccessibility::Install()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(&Factory);
}

} // namespace Quillmere::Tasks::App::Controls
