/*
 * Runs one checklist line: it switches between an editable title box and a struck-out display box,
 * and turns clicks, keys, pastes and loss of focus into signals for its owner. Show and Written
 * bring data in; Toggled, TitleLeft, KeyPressed and LinesPasted carry changes out. Title keys
 * arrive through a dispatcher router or the event filter, and both end in HandleTitleKey. The
 * title box's focus decides which box is visible and whether Show may replace the text being
 * edited.
 */
#include "Quillmere.Tasks.App/Cards/ChecklistItemRow.h"

#include "Quillmere.Navigation/CursorNavigation.h"
#include "Quillmere.Navigation/KeyState.h"
#include "Quillmere.Navigation/VirtualKeyCodes.h"
#include "Quillmere.Tasks.App/Controls/Automation.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.App/Keyboard/KeyDispatcher.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>

namespace Quillmere::Tasks::App::Controls {

namespace Vk = Navigation::Vk;
using Navigation::KeyState;

namespace {

QString IdText(const std::optional<QString>& id)
{
    return id ? *id : QStringLiteral("draft");
}

// What a line's boxes are for; their text is read as their value.
QString LineName()
{
    return Strings::Get(QStringLiteral("Checklist_Item.Name"));
}

} // namespace

ChecklistItemRow::ChecklistItemRow(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    m_check = new QCheckBox(this);
    m_check->setEnabled(false);
    m_title = new QLineEdit(this);
    m_title->setFrame(false);
    m_title->setContextMenuPolicy(Qt::CustomContextMenu);
    m_display = new QLineEdit(this);
    m_display->setFrame(false);
    m_display->setReadOnly(true);
    // The display box never takes focus itself; a press on it is caught in eventFilter and moves
    // focus to the title box instead.
    m_display->setFocusPolicy(Qt::NoFocus);
    QFont struck = m_display->font();
    struck.setStrikeOut(true);
    m_display->setFont(struck);
    QPalette faint = m_display->palette();
    faint.setColor(QPalette::Text, faint.color(QPalette::Disabled, QPalette::Text));
    m_display->setPalette(faint);
    m_display->hide();
    layout->addWidget(m_check);
    layout->addWidget(m_title, 1);
    layout->addWidget(m_display, 1);
    setObjectName(QStringLiteral("Checklist_draft"));
    m_check->setObjectName(QStringLiteral("ChecklistCheck_draft"));
    m_title->setObjectName(QStringLiteral("ChecklistTitle_draft"));
    m_title->setAccessibleName(LineName());
    m_display->setAccessibleName(LineName());
    m_check->setAccessibleName(LineName());

    // clicked is raised by the user's action and not by setChecked, so Show can set the box
    // without sending Toggled back to the owner.
    connect(m_check, &QCheckBox::clicked, this, [this](bool checked) {
        m_checked = checked;
        Q_EMIT Toggled(this, checked);
    });
    connect(m_title, &QLineEdit::customContextMenuRequested, this, &ChecklistItemRow::ShowContextMenu);
    m_title->installEventFilter(this);
    m_display->installEventFilter(this);
    // Routed windows offer a text box only typing and editing chords: the line's Control chords come
    // through a router.
    m_router = Keyboard::KeyDispatcher::Instance().AddPreview(
        m_title, [this](const Keyboard::KeyInput& input) { return input.Event && HandleTitleKey(input.Event); });
}

ChecklistItemRow::~ChecklistItemRow()
{
    // The router's callback captures this and must not outlive the row. A row destroyed after the
    // application object leaves the dispatcher alone.
    if (QCoreApplication::instance())
        Keyboard::KeyDispatcher::Instance().Remove(m_router);
}

void ChecklistItemRow::Show(const std::optional<QString>& id, const QString& title, bool checked)
{
    m_id = id;
    m_checked = checked;
    m_check->setChecked(checked);
    // A draft has no id for an owner to store a check against, so its box stays disabled until an
    // id arrives.
    m_check->setEnabled(id.has_value());
    setObjectName(QStringLiteral("Checklist_") + IdText(id));
    m_check->setObjectName(QStringLiteral("ChecklistCheck_") + IdText(id));
    m_title->setObjectName(QStringLiteral("ChecklistTitle_") + IdText(id));
    // The check box speaks for its line by the line's title; a line still being typed has none yet.
    Automation::SetName(m_check, title.trimmed().isEmpty() ? LineName() : title);
    m_check->setAccessibleDescription(checked ? QStringLiteral("checked") : QString());
    const bool focused = m_title->hasFocus();
    if (!focused || title != m_shownTitle)
        m_shownTitle = title;
    // Text being edited is kept, and LoadedText with it, while ShownTitle still moves on. If
    // "Milk" was loaded, the user has typed "Milk 2" and Show brings "Bread", the box keeps "Milk
    // 2", LoadedText stays "Milk" and ShownTitle becomes "Bread".
    if (!focused) {
        m_title->setText(title);
        m_loadedText = title;
    }
    m_display->setText(title);
    ApplyVisibility();
}

void ChecklistItemRow::Written(const QString& id, const QString& title)
{
    // Set here because Show leaves LoadedText alone while the title box has focus, which is likely
    // right after a line was typed and stored.
    m_shownTitle = title;
    m_loadedText = title;
    Show(id, title, m_checked);
}

void ChecklistItemRow::ApplyVisibility()
{
    // Exactly one of the two boxes is shown. A checked line being edited keeps its title box,
    // since hiding it would take the focus away.
    const bool display = m_checked && !m_title->hasFocus();
    m_title->setVisible(!display);
    m_display->setVisible(display);
}

void ChecklistItemRow::FocusTitle(bool atEnd)
{
    FocusTitleAt(atEnd ? static_cast<int>(m_title->text().size()) : 0);
}

void ChecklistItemRow::FocusTitleAt(int position)
{
    // The title box may be hidden behind the display box, and a hidden widget cannot take focus,
    // so the boxes are swapped before focus is tried.
    m_display->hide();
    m_title->show();
    if (Navigation::CursorNavigation::FocusForEditing(m_title)) {
        m_waitingForShow = false;
        m_title->deselect();
        m_title->setCursorPosition(qMin(position, static_cast<int>(m_title->text().size())));
        return;
    }
    // not shown yet: once more when it is
    m_waitingForShow = true;
    m_waitPosition = position;
}

bool ChecklistItemRow::PasteText(const QString& text)
{
    QList<Core::ClipboardChecklistLine> lines = Core::ClipboardText::ChecklistLines(text);
    if (lines.isEmpty())
        return false;
    const QString before = m_title->text();
    // Typing and an insert right after it are one undo step of the box; moving the caret away and
    // back ends the typed run, so an undo takes back the paste alone.
    if (!m_title->hasSelectedText() && !before.isEmpty()) {
        // The caret must really move to end the typed run: from 2 it goes to 1 and back, from 0 to
        // 1 and back. The text is not empty here, so position 1 exists. With a selection the step
        // is skipped, as moving the caret would drop the selection that the insert is to replace.
        const int caret = m_title->cursorPosition();
        m_title->setCursorPosition(caret > 0 ? caret - 1 : caret + 1);
        m_title->setCursorPosition(caret);
    }
    m_title->insert(lines.first().Title);
    m_title->deselect();
    // The first line now stands for the whole box. Pasting "eggs" and "bread" over the selected
    // "milk" in "buy milk" sends OriginalText "buy milk" and the lines "buy eggs" and "bread";
    // adding the further lines is left to the receiver.
    lines.first().Title = m_title->text().trimmed();
    Q_EMIT LinesPasted(this, ChecklistPaste{before, lines});
    return true;
}

bool ChecklistItemRow::PasteFromClipboard()
{
    const QMimeData* data = QApplication::clipboard()->mimeData();
    if (!data || !data->hasText())
        return false;
    PasteText(data->text());
    return true;
}

void ChecklistItemRow::ShowContextMenu(const QPoint& position)
{
    QMenu* menu = m_title->createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (QAction* paste = menu->findChild<QAction*>(QStringLiteral("edit-paste"))) {
        // The standard entry would call the line edit's own paste, which knows nothing of several
        // lines. Its connection is removed so that one click does not paste twice; the box's paste
        // remains the fallback for a clipboard without text.
        disconnect(paste, &QAction::triggered, nullptr, nullptr);
        connect(paste, &QAction::triggered, this, [this] {
            if (!PasteFromClipboard())
                m_title->paste();
        });
    }
    menu->popup(m_title->mapToGlobal(position));
}

bool ChecklistItemRow::HandleTitleKey(QKeyEvent* event)
{
    if (!event)
        return false;
    // The history handler comes first, even before the read-only check, and a key it takes reaches
    // neither the paste nor the line keys.
    if (m_history && m_history(event))
        return true;
    if (event->matches(QKeySequence::Paste)) {
        if (m_title->isReadOnly() || !PasteFromClipboard())
            return false; // the box's own paste
        return true;
    }
    if (m_title->isReadOnly())
        return false;
    const bool control = KeyState::IsDown(Vk::Control);
    const bool shift = KeyState::IsDown(Vk::Shift);
    const bool alt = KeyState::IsDown(Vk::Menu);
    const int key = Navigation::CursorNavigation::VirtualKeyOf(*event);
    const QString text = m_title->text();
    const bool noSelection = !m_title->hasSelectedText();
    std::optional<ChecklistKey> raised;
    // Only keys that would do nothing useful inside the box are raised. With "abc" and the caret
    // at 0, Backspace raises BackspaceAtStart; with "a" selected it stays with the box and deletes
    // the selection. Control+Enter is not raised either.
    switch (key) {
    case Vk::Back:
        if (text.isEmpty())
            raised = ChecklistKey::BackspaceInEmpty;
        else if (noSelection && m_title->cursorPosition() == 0)
            raised = ChecklistKey::BackspaceAtStart;
        break;
    case Vk::Delete:
        if (noSelection && m_title->cursorPosition() == text.size())
            raised = ChecklistKey::DeleteAtEnd;
        break;
    case Vk::Return:
        if (!control)
            raised = ChecklistKey::Enter;
        break;
    case Vk::Up:
        if (control && !shift && !alt)
            raised = ChecklistKey::MoveUp;
        break;
    case Vk::Down:
        if (control && !shift && !alt)
            raised = ChecklistKey::MoveDown;
        break;
    default:
        break;
    }
    // Unhandled keys are left to the line edit, so ordinary typing and editing go on as usual.
    if (!raised)
        return false;
    event->accept();
    Q_EMIT KeyPressed(this, *raised);
    return true;
}

bool ChecklistItemRow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_title) {
        switch (event->type()) {
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            key->accept();
            return HandleTitleKey(key);
        }
        case QEvent::ShortcutOverride: {
            // Qt's own paste would otherwise run before the key reaches us
            auto* key = static_cast<QKeyEvent*>(event);
            // With the override accepted, Qt delivers the chord as a plain KeyPress, which the
            // case above passes to HandleTitleKey.
            if (key->matches(QKeySequence::Paste)) {
                key->accept();
                return true;
            }
            break;
        }
        case QEvent::FocusOut: {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            // Opening a popup such as the context menu, or switching windows, does not count as
            // leaving the line, so no TitleLeft is raised and the boxes stay as they are.
            if (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason)
                break;
            Q_EMIT TitleLeft(this, m_title->text().trimmed());
            if (m_checked && !m_title->hasFocus())
                ApplyVisibility();
            break;
        }
        case QEvent::Show:
            if (m_waitingForShow) {
                m_waitingForShow = false;
                const int position = m_waitPosition;
                // Queued so that focus is tried after the show event has been processed. The flag
                // is cleared first, and FocusTitleAt sets it again if the box still cannot take
                // focus.
                QMetaObject::invokeMethod(
                    this, [this, position] { FocusTitleAt(position); }, Qt::QueuedConnection);
            }
            break;
        default:
            break;
        }
    } else if (watched == m_display && event->type() == QEvent::MouseButtonPress) {
        FocusTitle(true);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace Quillmere::Tasks::App::Controls
