/*
 * Runs a search bar made of widgets handed in by its owner and reports the query through
 * callbacks. Attach connects the widgets and the shortcut; after that Open, Close and Reset drive
 * the expander, the bar, the toggle and the focus, while a text change goes out through
 * OnTextChanged. The readings are made with the swaps that Open stored, so text set before the
 * first Open is read with an empty list. The elements other than Scope are used without a null
 * check and must be set.
 */
#include "Quillmere.Tasks.App/Sources/SourceInboxSearch.h"

#include "Quillmere.Tasks.App/Keyboard/KeyDispatcher.h"
#include "Quillmere.Tasks.App/Keyboard/KeyboardLayouts.h"
#include "Quillmere.Tasks.App/Keyboard/ShortcutCommand.h"
#include "Quillmere.Tasks.App/Keyboard/Shortcuts.h"
#include "Quillmere.Tasks.App/Sources/SourceInboxRows.h"

#include <QAbstractButton>
#include <QLineEdit>

namespace Quillmere::Tasks::App::Views {

using Keyboard::ShortcutCommand;
using Keyboard::ShortcutModifiers;

SourceInboxSearch::SourceInboxSearch(Elements elements, Callbacks callbacks, SwapSource swaps, QObject* parent)
    : QObject(parent), m_elements(elements), m_callbacks(std::move(callbacks)), m_swapSource(std::move(swaps))
{
    if (!m_swapSource)
        m_swapSource = [] { return Keyboard::KeyboardLayouts::Instance().Swaps(); };
}

SourceInboxSearch::~SourceInboxSearch()
{
    // The handler captures this, so it must leave the dispatcher before the object goes. Zero
    // means none was registered.
    if (m_accelerator)
        Keyboard::KeyDispatcher::Instance().Remove(m_accelerator);
}

void SourceInboxSearch::Attach()
{
    connect(m_elements.Toggle, &QAbstractButton::clicked, this, [this] { OnToggle(); });
    connect(m_elements.CloseButton, &QAbstractButton::clicked, this, [this] { Close(); });
    connect(m_elements.Box, &QLineEdit::textChanged, this, [this] { OnTextChanged(); });
    if (!m_elements.Scope)
        return;
    // The quick-find row whose modifiers are exactly Control (Ctrl+F); heard before the focused
    // control, and only while the panel is expanded (otherwise the chord travels on to the window).
    std::int32_t findKey = 0;
    for (const Keyboard::ShortcutDefinition& row : Keyboard::Shortcuts::All())
        if (row.Command == ShortcutCommand::QuickFind && row.Modifiers == ShortcutModifiers::Control) {
            findKey = row.KeyCode;
            break;
        }
    if (findKey == 0)
        return;
    m_accelerator = Keyboard::KeyDispatcher::Instance().AddPreview(
        m_elements.Scope, [this, findKey](const Keyboard::KeyInput& input) {
            if (input.Key != findKey || input.Modifiers != ShortcutModifiers::Control ||
                !m_elements.Expander->IsExpanded())
                return false;
            Open();
            return true;
        });
}

bool SourceInboxSearch::IsOpen() const
{
    // Asks relative to the parent, so an open bar still counts as open while the panel around it
    // is collapsed.
    return m_elements.Bar->isVisibleTo(m_elements.Bar->parentWidget());
}

void SourceInboxSearch::OnToggle()
{
    if (!IsOpen())
        Open();
    else
        Close();
}

void SourceInboxSearch::Open()
{
    // Expanding and showing come before the focus call, as a hidden box cannot take the keyboard.
    m_elements.Expander->SetExpanded(true);
    m_swaps = m_swapSource();
    m_elements.Toggle->setChecked(true);
    m_elements.Bar->setVisible(true);
    m_elements.Box->setFocus(Qt::TabFocusReason);
}

void SourceInboxSearch::Reset()
{
    m_elements.Toggle->setChecked(false);
    m_elements.Bar->setVisible(false);
    // Clearing an empty box raises no textChanged, so the empty query is reported by hand; either
    // way the listener hears of the reset.
    if (m_elements.Box->text().isEmpty()) {
        if (m_callbacks.QueryChanged)
            m_callbacks.QueryChanged(QString(), {});
    } else {
        m_elements.Box->clear(); // reports the change
    }
}

void SourceInboxSearch::Close()
{
    Reset();
    if (m_callbacks.Closed)
        m_callbacks.Closed();
    // Focus moves last, so it ends on the toggle even if the Closed callback moved it.
    m_elements.Toggle->setFocus(Qt::TabFocusReason);
}

void SourceInboxSearch::OnTextChanged()
{
    const QString text = m_elements.Box->text();
    if (m_callbacks.QueryChanged)
        m_callbacks.QueryChanged(text, Core::KeyboardLayoutSwap::Readings(text.trimmed(), m_swaps));
}

bool SourceInboxSearch::Navigate(std::int32_t key)
{
    if (key == Keyboard::Shortcuts::Get(ShortcutCommand::ClearSelection).KeyCode) {
        // Works in two steps: with "ab" in the box the first press clears it and leaves the bar
        // open, the second closes the bar.
        if (!m_elements.Box->text().isEmpty())
            m_elements.Box->clear();
        else
            Close();
        return true;
    }
    if (key == 0x28) { // Down
        if (m_callbacks.MoveDown)
            m_callbacks.MoveDown();
        return true;
    }
    if (key == 0x26) { // Up
        m_elements.Toggle->setFocus(Qt::TabFocusReason);
        return true;
    }
    return false;
}

} // namespace Quillmere::Tasks::App::Views
