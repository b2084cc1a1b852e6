/*
 * Shows one tag as a row widget and turns what the user does in it into signals of the bound
 * entry. SetEntry ties the row to an entry, whose PropertyChanged leads to Render; the event
 * filter on the three child widgets leads back through FinishTitle and SendShortcut to the entry's
 * signals, and the pane's answer changes the entry, which renders the row again. m_code holds the
 * shortcut as a code, and the box's text is derived from it for the current layout. m_selfWrite
 * and m_finishing keep the row's own updates from being taken for user input.
 */
#include "Quillmere.Tasks.App/Settings/TagEntryRow.h"

#include "Quillmere.Tasks.App/Controls/Automation.h"
#include "Quillmere.Tasks.App/Controls/ElidedLabel.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.App/Keyboard/KeyboardLayouts.h"
#include "Quillmere.Tasks.App/Settings/TagEntry.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

namespace Quillmere::Tasks::App::Controls {

using Keyboard::KeyboardLayouts;

TagEntryRow::TagEntryRow(QWidget* parent)
    : QWidget(parent), m_titleText(new ElidedLabel(this)), m_titleBox(new QLineEdit(this)),
      m_shortcutBox(new QLineEdit(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 0, 4, 0);
    layout->setSpacing(8);
    // A long name ends in "…" before the shortcut box, whole in its tooltip and its accessible name.
    m_titleText->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    layout->addWidget(m_titleText, 1);
    layout->addWidget(m_titleBox, 1);
    m_titleBox->hide();
    m_shortcutBox->setFixedWidth(36);
    m_shortcutBox->setAlignment(Qt::AlignCenter);
    m_shortcutBox->setMaxLength(8);
    layout->addWidget(m_shortcutBox);
    Automation::SetId(m_titleBox, QStringLiteral("TagTitle"));
    Automation::SetId(m_shortcutBox, QStringLiteral("TagShortcut"));
    // The title box's text is read as its value; its name says what it holds.
    Automation::SetName(m_titleBox, Strings::Get(QStringLiteral("Tags_TitleBox.Name")));
    m_titleText->installEventFilter(this);
    m_titleBox->installEventFilter(this);
    m_shortcutBox->installEventFilter(this);
    connect(m_shortcutBox, &QLineEdit::textChanged, this, &TagEntryRow::OnShortcutEdited);
}

TagEntry* TagEntryRow::Entry() const
{
    return m_entry.data();
}

// Rebinds the row: the connections from the old entry to this row go first, so an entry no longer
// shown here cannot repaint it. With null, Render returns at once and the widgets keep their last
// text.
void TagEntryRow::SetEntry(TagEntry* entry)
{
    if (m_entry == entry)
        return;
    if (m_entry)
        disconnect(m_entry, nullptr, this, nullptr);
    m_entry = entry;
    if (m_entry) {
        connect(m_entry, &TagEntry::PropertyChanged, this, [this] { Render(); });
        // A revert goes straight to RenderShortcut, since Render leaves the shortcut box alone
        // while it has focus.
        connect(m_entry, &TagEntry::ShortcutReverted, this, [this] {
            if (!m_entry)
                return;
            m_code = m_entry->Shortcut().value_or(QString());
            RenderShortcut();
        });
        connect(m_entry, &QObject::destroyed, this, [this] { m_entry = nullptr; });
    }
    Render();
}

void TagEntryRow::Render()
{
    if (!m_entry)
        return;
    m_titleText->SetText(m_entry->Title());
    const bool editing = m_entry->IsEditing();
    m_titleText->setVisible(!editing);
    m_titleBox->setVisible(editing);
    if (editing) {
        if (m_titleBox->text() != m_entry->Title())
            m_titleBox->setText(m_entry->Title());
        // Posted so that the focus moves after the event that began the edit is over;
        // FocusTitleBox checks again, as the edit may have ended by then.
        QTimer::singleShot(0, this, [this] { FocusTitleBox(); });
    }
    // While the box has focus, m_code is what the user is typing, and a render caused by another
    // property must not overwrite it.
    if (!m_shortcutBox->hasFocus()) {
        m_code = m_entry->Shortcut().value_or(QString());
        RenderShortcut();
    }
    Automation::SetName(this, m_entry->Title());
    Automation::SetName(m_shortcutBox, Strings::Format(QStringLiteral("Tags_Shortcut.Name"), {m_entry->Title()}));
}

void TagEntryRow::RenderShortcut()
{
    const KeyboardLayouts& layouts = KeyboardLayouts::Instance();
    const QString text = layouts.ShortcutText(m_code, layouts.Current());
    if (m_shortcutBox->text() == text)
        return;
    // setText emits textChanged before it returns. Without the flag OnShortcutEdited would turn
    // the displayed text back into a code and replace m_code with the result.
    m_selfWrite = true;
    try {
        m_shortcutBox->setText(text);
    } catch (...) {
        m_selfWrite = false;
        throw;
    }
    m_selfWrite = false;
}

void TagEntryRow::FocusTitleBox()
{
    if (!m_entry || !m_entry->IsEditing())
        return;
    if (!m_titleBox->isVisible()) {
        m_focusWhenShown = true; // not shown yet: try again once it is
        return;
    }
    m_titleBox->setFocus(Qt::OtherFocusReason);
    m_titleBox->setCursorPosition(static_cast<int>(m_titleBox->text().size()));
}

void TagEntryRow::FinishTitle()
{
    if (!m_entry || !m_entry->IsEditing() || m_finishing)
        return;
    // Handling the signal can hide or remove the title box, and its loss of focus calls
    // FinishTitle again; the flag stops that second commit or cancel. The text "  Home " is
    // committed as "Home", while "   " cancels.
    m_finishing = true;
    const QString text = m_titleBox->text().trimmed();
    QPointer<TagEntry> entry = m_entry;
    if (text.isEmpty())
        entry->CancelEdit();
    else
        entry->RaiseCommitted(text);
    m_finishing = false;
}

void TagEntryRow::OnShortcutEdited(const QString& text)
{
    if (m_selfWrite)
        return;
    const KeyboardLayouts& layouts = KeyboardLayouts::Instance();
    m_code = layouts.ShortcutCode(text.trimmed(), layouts.Current());
}

void TagEntryRow::SendShortcut()
{
    if (m_entry)
        m_entry->RaiseShortcutChanged(m_code);
}

bool TagEntryRow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_titleText && event->type() == QEvent::MouseButtonPress) {
        if (m_entry)
            m_entry->SetIsEditing(true);
        return true;
    }
    if (watched == m_titleBox) {
        if (event->type() == QEvent::KeyPress && m_entry && m_entry->IsEditing()) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                FinishTitle();
                return true;
            }
            if (key == Qt::Key_Escape) {
                m_entry->CancelEdit();
                return true;
            }
        }
        if (event->type() == QEvent::FocusOut)
            FinishTitle();
        return QWidget::eventFilter(watched, event);
    }
    if (watched == m_shortcutBox) {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                SendShortcut();
                return true;
            }
            if (key == Qt::Key_Escape && m_entry) {
                // Escape leaves the pane without taking what was typed: the box shows the stored
                // shortcut again, so losing focus as the pane closes sends no change. The key goes on.
                m_code = m_entry->Shortcut().value_or(QString());
                RenderShortcut();
            }
        }
        // Sent on each loss of focus, changed or not; the pane's CommitShortcut drops a code equal
        // to the entry's own.
        if (event->type() == QEvent::FocusOut)
            SendShortcut();
    }
    return QWidget::eventFilter(watched, event);
}

void TagEntryRow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_languageConnection) {
        m_languageConnection =
            connect(&KeyboardLayouts::Instance(), &KeyboardLayouts::InputLanguageChanged, this, [this] {
                // Called directly because Render skips a focused box; m_code stays as it is, and
                // only its text follows the new layout.
                RenderShortcut();
                Render();
            });
    }
    if (m_focusWhenShown) {
        m_focusWhenShown = false;
        QTimer::singleShot(0, this, [this] { FocusTitleBox(); });
    }
}

void TagEntryRow::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Only a shown row listens for layout changes; the cleared handle lets the next showEvent
    // connect again.
    if (m_languageConnection)
        disconnect(m_languageConnection);
    m_languageConnection = {};
}

} // namespace Quillmere::Tasks::App::Controls
