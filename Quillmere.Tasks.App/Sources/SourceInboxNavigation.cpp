#include "Quillmere.Tasks.App/Sources/SourceInboxNavigation.h"

#include "Quillmere.Navigation/KeyState.h"
#include "Quillmere.Tasks.App/Keyboard/ShortcutCommand.h"
#include "Quillmere.Tasks.App/Keyboard/Shortcuts.h"
#include "Quillmere.Tasks.App/Sources/SourceIncomingRows.h"
#include "Quillmere.Tasks.App/Lists/Items.h"
#include "Quillmere.Tasks.App/Sources/SourceInboxPresentation.h"
#include "Quillmere.Tasks.App/Sources/SourceInboxRows.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QStyle>

namespace Quillmere::Tasks::App::Views {

using Keyboard::ShortcutCommand;

namespace {

constexpr std::int32_t VkLeft = 0x25;
constexpr std::int32_t VkUp = 0x26;
constexpr std::int32_t VkRight = 0x27;
constexpr std::int32_t VkDown = 0x28;

std::int32_t KeyOf(ShortcutCommand command)
{
    return Keyboard::Shortcuts::Get(command).KeyCode;
}

bool Shown(const QWidget* widget)
{
    return widget && widget->isEnabled() && widget->isVisible();
}

} // namespace

SourceInboxNavigation::SourceInboxNavigation(Elements elements, Callbacks callbacks, QObject* parent)
    : QObject(parent), m_elements(elements), m_callbacks(std::move(callbacks))
{
}

void SourceInboxNavigation::Attach()
{
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (QWidget* row = AncestorRow(now))
            m_index = m_elements.Rows->IndexOf(row);
    });
}

bool SourceInboxNavigation::Focus(QWidget* widget)
{
    if (!widget || !widget->isEnabled() || !widget->isVisible() || widget->focusPolicy() == Qt::NoFocus)
        return false;
    widget->setFocus(Qt::TabFocusReason);
    return widget->hasFocus() || QApplication::focusWidget() == widget || !widget->window()->isActiveWindow();
}

bool SourceInboxNavigation::Within(const QWidget* element, const QWidget* ancestor)
{
    return element && ancestor && (element == ancestor || ancestor->isAncestorOf(element));
}

QWidget* SourceInboxNavigation::AncestorRow(QWidget* element) const
{
    for (QWidget* w = element; w; w = w->parentWidget()) {
        if (qobject_cast<SourceInboxRowContainer*>(w))
            return m_elements.Rows->IndexOf(w) >= 0 ? w : nullptr;
        if (w == m_elements.Rows)
            return nullptr;
    }
    return nullptr;
}

bool SourceInboxNavigation::FocusEntry()
{
    if (m_elements.Expander->IsExpanded() && m_elements.Rows->Count() > 0)
        return FocusRow(m_index);
    return Focus(m_elements.Expander);
}

bool SourceInboxNavigation::FocusRowOrList(int index)
{
    if (m_elements.Rows->Count() > 0)
        return FocusRow(index);
    if (m_callbacks.FocusBelow)
        m_callbacks.FocusBelow();
    return true;
}

bool SourceInboxNavigation::FocusRow(int index)
{
    const int count = m_elements.Rows->Count();
    if (count == 0)
        return Focus(m_elements.Expander);
    index = std::clamp(index, 0, count - 1);
    m_index = index;
    m_elements.Rows->ScrollTo(index);
    SourceInboxRowContainer* container = m_elements.Rows->ContainerAt(index);
    if (!container)
        return false;
    if (!qobject_cast<SourceIncomingRow*>(container->Row())) {
        const QList<QWidget*> actions = container->Actions();
        return !actions.isEmpty() && Focus(actions.first());
    }
    return Focus(container);
}

bool SourceInboxNavigation::Navigate(QWidget* element, std::int32_t key)
{
    QWidget* row = AncestorRow(element);
    if (key == KeyOf(ShortcutCommand::ClearSelection)) {
        if (row && element != row)
            return Focus(row);
        if (m_callbacks.FocusBelow)
            m_callbacks.FocusBelow();
        return true;
    }
    if (!row)
        return NavigateHeader(element, key);

    const int index = m_elements.Rows->IndexOf(row);
    m_index = index;
    auto* container = static_cast<SourceInboxRowContainer*>(row);
    QObject* entry = container->Row();

    if (key == KeyOf(ShortcutCommand::Delete) && element == row && qobject_cast<SourceIncomingRow*>(entry)) {
        if (m_callbacks.Decline)
            m_callbacks.Decline(entry);
        return true;
    }
    if (key == VkUp || key == VkDown) {
        if (key == VkUp && index == 0) {
            if (m_elements.SearchBar && m_elements.SearchBar->isVisible())
                return Focus(m_elements.SearchBox);
            return Focus(m_elements.Expander);
        }
        return FocusRow(key == VkUp ? index - 1 : index + 1);
    }
    if ((key == VkRight || key == VkLeft) && qobject_cast<SourceIncomingGroup*>(entry)) {
        if (m_callbacks.Activate)
            m_callbacks.Activate(entry, key == VkRight);
        return true;
    }
    if (element == row)
        return key == KeyOf(ShortcutCommand::OpenSelection) && !container->Actions().isEmpty() &&
               Focus(container->Actions().first());
    if (key == VkRight || key == VkLeft) {
        const QList<QWidget*> actions = container->Actions();
        int at = -1;
        for (int i = 0; i < actions.size(); ++i)
            if (Within(element, actions[i])) {
                at = i;
                break;
            }
        if (at < 0)
            return false;
        const int next = at + (key == VkRight ? 1 : -1);
        if (next >= 0 && next < actions.size() && Focus(actions[next]))
            return true;
        return true;
    }
    return false;
}

QList<QWidget*> SourceInboxNavigation::HeaderControls() const
{
    QList<QWidget*> controls;
    for (QWidget* w : {static_cast<QWidget*>(m_elements.SelectAll), static_cast<QWidget*>(m_elements.DeclineSelected),
                       static_cast<QWidget*>(m_elements.AcceptAll), static_cast<QWidget*>(m_elements.SearchToggle),
                       static_cast<QWidget*>(m_elements.CheckNow), static_cast<QWidget*>(m_elements.Options),
                       static_cast<QWidget*>(m_elements.Expander)})
        if (Shown(w))
            controls.append(w);
    return controls;
}

bool SourceInboxNavigation::NavigateHeader(QWidget* element, std::int32_t key)
{
    const QList<QWidget*> controls = HeaderControls();
    int at = -1;
    for (int i = 0; i < controls.size(); ++i)
        if (Within(element, controls[i])) {
            at = i;
            break;
        }
    const bool withinExpander = Within(element, m_elements.Expander);
    if (key == VkDown) {
        if (at >= 0 && m_elements.SearchBar && m_elements.SearchBar->isVisible())
            return Focus(m_elements.SearchBox);
        if (withinExpander) {
            m_elements.Expander->SetExpanded(true);
            return m_elements.Rows->Count() > 0 ? FocusRow(0) : true;
        }
        if (at >= 0)
            return Focus(m_elements.Expander);
        return false;
    }
    if (key == VkUp) {
        if (withinExpander)
            return Shown(m_elements.CheckNow) ? Focus(m_elements.CheckNow) : Focus(m_elements.AcceptAll);
        return true;
    }
    if (key == VkLeft || key == VkRight) {
        if (at < 0)
            return false;
        const int next = at + (key == VkRight ? 1 : -1);
        if (next >= 0 && next < controls.size())
            Focus(controls[next]);
        return true;
    }
    return false;
}

void SourceInboxSelectionInput::Attach(SourceInboxRowsList* rows, SourceInboxPresentation* presentation,
                                       std::function<void()> changed)
{
    QObject::connect(rows, &SourceInboxRowsList::ItemClicked, rows, [rows, presentation, changed](QObject* row) {
        auto* item = qobject_cast<SourceIncomingRow*>(row);
        if (!item)
            return;
        QList<Sources::Abstractions::SourceItem> visible;
        for (QObject* r : rows->Rows().Rows())
            if (auto* i = qobject_cast<SourceIncomingRow*>(r))
                visible.append(i->Item());
        const bool shift = Navigation::KeyState::IsDown(16);
        const bool control = Navigation::KeyState::IsDown(17);
        presentation->Selection().Select(item->Item(), visible, shift, control);
        if (changed)
            changed();
    });
}

void SourceInboxSelectionInput::SetAcceptStyle(QAbstractButton* button, bool accent)
{
    if (!button || button->property("accent").toBool() == accent)
        return;
    button->setProperty("accent", accent);
    button->style()->unpolish(button);
    button->style()->polish(button);
}

} // namespace Quillmere::Tasks::App::Views
