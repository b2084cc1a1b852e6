/*
 * Builds and runs the context menu of a notes box. Opening records the selection and the text
 * version, and a chosen item only parks its function in m_pending. One event loop turn after the
 * menu hides, that function runs, or the focus is looked at when nothing was chosen. m_openCounter
 * numbers the openings, so work queued under an older number is dropped.
 */
#include "Quillmere.Tasks.App/Cards/NotesTextMenu.h"

#include "Quillmere.Tasks.App/Cards/CardTextContext.h"
#include "Quillmere.Tasks.App/Cards/NotesEditor.h"
#include "Quillmere.Tasks.App/Cards/NotesPasteText.h"
#include "Quillmere.Tasks.App/Cards/NotesTextBox.h"
#include "Quillmere.Tasks.App/Controls/FocusPopupJournal.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QTextCursor>
#include <QTimer>

#include <algorithm>
#include <array>

namespace Quillmere::Tasks::App::Controls {

using Core::MarkdownCommand;

namespace {

struct CommandItem {
    MarkdownCommand Command;
    const char* TextKey;
    bool SeparatorBefore;
};

// The order here is the order in the submenu, and the flags split it into groups of four, four,
// three and two. The array size has to follow the entries: with too few, the rest would be
// zero-filled and carry a null TextKey.
constexpr std::array<CommandItem, 13> Commands = {{
    {MarkdownCommand::Bold, "Notes_Bold", false},
    {MarkdownCommand::Italic, "Notes_Italic", false},
    {MarkdownCommand::StrikeThrough, "Notes_StrikeThrough", false},
    {MarkdownCommand::Highlight, "Notes_Highlight", false},
    {MarkdownCommand::Heading, "Notes_Heading", true},
    {MarkdownCommand::List, "Notes_List", false},
    {MarkdownCommand::NumberedList, "Notes_NumberedList", false},
    {MarkdownCommand::TaskList, "Notes_TaskList", false},
    {MarkdownCommand::Link, "Notes_Link", true},
    {MarkdownCommand::Code, "Notes_Code", false},
    {MarkdownCommand::CodeBlock, "Notes_CodeBlock", false},
    {MarkdownCommand::IncreaseIndent, "Notes_IncreaseIndent", true},
    {MarkdownCommand::DecreaseIndent, "Notes_DecreaseIndent", false},
}};

} // namespace

// The editor owns this object while the box owns the QMenu, so the two can go at different times;
// the item actions therefore test their guarded pointers before use.
NotesTextMenu::NotesTextMenu(NotesTextBox* box, NotesEditor* editor, QWidget* contextElement, QWidget* passThrough,
                             std::function<void()> onMenuClosed)
    : QObject(editor), m_box(box), m_editor(editor), m_passThrough(passThrough), m_onMenuClosed(std::move(onMenuClosed))
{
    if (contextElement)
        CardTextContext::Attach(contextElement);
    m_menu = new QMenu(box);
    m_menu->setObjectName(QStringLiteral("NotesTextMenu"));
    Logging::FocusPopupJournal::Attach(m_menu, QStringLiteral("NotesTextMenu"));

    // Cut changes the text, so it is wrapped in the editor's Edit; Copy changes nothing and goes
    // straight to the box.
    m_cut = Item(m_menu, QStringLiteral("Notes_Cut"), QStringLiteral("NotesCut"), [this] {
        if (m_editor && m_box)
            m_editor->Edit([box = m_box] { box->cut(); });
    });
    m_copy = Item(m_menu, QStringLiteral("Notes_Copy"), QStringLiteral("NotesCopy"), [this] {
        if (m_box)
            m_box->copy();
    });
    m_paste = Item(m_menu, QStringLiteral("Notes_Paste"), QStringLiteral("NotesPaste"), [this] {
        if (m_editor)
            m_editor->PasteAsync();
    });
    // RunMenuAction first restores the captured selection, which this then replaces. Select takes
    // a start and a length, whereas ApplyMarkdown below takes a start and an end.
    m_selectAll = Item(m_menu, QStringLiteral("Notes_SelectAll"), QStringLiteral("NotesSelectAll"), [this] {
        if (m_editor)
            m_editor->FieldEditor().Select(0, static_cast<int>(m_editor->Text().size()));
    });
    m_menu->addSeparator();
    m_markdown = m_menu->addMenu(Strings::Get(QStringLiteral("Notes_Markdown")));
    m_markdown->setObjectName(QStringLiteral("NotesMarkdownMenu"));
    m_markdown->menuAction()->setObjectName(QStringLiteral("NotesMarkdownMenu"));
    for (const CommandItem& item : Commands) {
        if (item.SeparatorBefore)
            m_markdown->addSeparator();
        // The lambda runs long after the loop, so it keeps its own copy of the command. The
        // selection members are read only when it runs and then hold the values of the latest
        // opening.
        const MarkdownCommand command = item.Command;
        Item(m_markdown, QString::fromLatin1(item.TextKey), QStringLiteral("Notes") + CommandName(command),
             [this, command] {
                 if (m_editor)
                     m_editor->ApplyMarkdown(m_selectionStart, m_selectionEnd, command);
             });
    }
    // Qt hides the menu before it triggers the chosen action: the closing is handled a turn later, when
    // the choice is known.
    connect(m_menu, &QMenu::aboutToHide, this, [this] {
        // If the menu is opened again before the queued turn comes, the numbers differ (3
        // captured, 4 now) and the old closing cannot touch the new session.
        const std::uint64_t opening = m_openCounter;
        QTimer::singleShot(0, this, [this, opening] {
            if (opening == m_openCounter)
                Closed();
        });
    });
}

NotesTextMenu::~NotesTextMenu() = default;

// Makes an item that runs its action as soon as it is triggered and takes text that is already
// translated. Item builds the deferred kind on top of it by passing an action that only fills
// m_pending.
QAction* NotesTextMenu::TextMenuItem(QMenu* menu, const QString& text, const QString& automationId,
                                     std::function<void()> action)
{
    QAction* item = menu->addAction(text);
    item->setObjectName(automationId);
    QObject::connect(item, &QAction::triggered, menu, [action = std::move(action)] { action(); });
    return item;
}

QAction* NotesTextMenu::Item(QMenu* menu, const QString& textKey, const QString& automationId,
                             std::function<void()> action)
{
    // Choosing an item only remembers it; it runs once the menu has closed.
    return TextMenuItem(menu, Strings::Get(textKey), automationId,
                        [this, action = std::move(action)] { m_pending = action; });
}

// The result becomes part of the action's object name, so changing a string changes an id. With no
// default label a compiler can warn about an unlisted enumerator; such a value comes out as its
// number.
QString NotesTextMenu::CommandName(MarkdownCommand command)
{
    switch (command) {
    case MarkdownCommand::Bold:
        return QStringLiteral("Bold");
    case MarkdownCommand::Italic:
        return QStringLiteral("Italic");
    case MarkdownCommand::StrikeThrough:
        return QStringLiteral("StrikeThrough");
    case MarkdownCommand::Highlight:
        return QStringLiteral("Highlight");
    case MarkdownCommand::Heading:
        return QStringLiteral("Heading");
    case MarkdownCommand::List:
        return QStringLiteral("List");
    case MarkdownCommand::NumberedList:
        return QStringLiteral("NumberedList");
    case MarkdownCommand::TaskList:
        return QStringLiteral("TaskList");
    case MarkdownCommand::Link:
        return QStringLiteral("Link");
    case MarkdownCommand::Code:
        return QStringLiteral("Code");
    case MarkdownCommand::CodeBlock:
        return QStringLiteral("CodeBlock");
    case MarkdownCommand::IncreaseIndent:
        return QStringLiteral("IncreaseIndent");
    case MarkdownCommand::DecreaseIndent:
        return QStringLiteral("DecreaseIndent");
    }
    return QString::number(static_cast<int>(command));
}

bool NotesTextMenu::HasClipboardText()
{
    const QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard && NotesPasteText::HasText(clipboard->mimeData());
}

void NotesTextMenu::Open(const QPoint& globalPosition)
{
    // Opening dereferences both pointers without a test and relies on this one. It has to come
    // before popup, which returns at once, so that the menu appears with the right items enabled.
    if (!m_box || !m_editor)
        return;
    Opening();
    m_menu->popup(globalPosition);
}

void NotesTextMenu::Opening()
{
    m_open = true;
    ++m_openCounter;
    m_pending = nullptr;
    const int length = static_cast<int>(m_editor->Text().size());
    const QTextCursor cursor = m_box->textCursor();
    // The end is clamped against the clamped start, which keeps the range ordered. With a length
    // of 10, a selection of 4 to 15 becomes 4 to 10, and one of 12 to 15 becomes 10 to 10, which
    // counts as empty and disables Cut and Copy.
    m_selectionStart = std::clamp(cursor.selectionStart(), 0, length);
    m_selectionEnd = std::clamp(cursor.selectionEnd(), m_selectionStart, length);
    m_version = m_editor->TextVersion();
    const bool selected = m_selectionEnd > m_selectionStart;
    m_cut->setEnabled(selected && !m_box->isReadOnly());
    m_copy->setEnabled(selected);
    m_paste->setEnabled(HasClipboardText());
    m_selectAll->setEnabled(length > 0);
}

void NotesTextMenu::ResetSession()
{
    ++m_openCounter;
    m_pending = nullptr;
    m_menu->hide();
    m_open = false;
}

// Runs a turn after the hide, when a triggered item has already filled m_pending. RunMenuAction
// focuses the box itself, so only a menu closed without a choice needs ReconcileFocus.
void NotesTextMenu::Closed()
{
    m_open = false;
    if (m_pending)
        RunMenuAction();
    else
        ReconcileFocus();
}

void NotesTextMenu::RunMenuAction()
{
    // A moved-from std::function has no specified content, hence the explicit reset; the action
    // can then run without leaving itself behind in the member.
    std::function<void()> action = std::move(m_pending);
    m_pending = nullptr;
    // The captured positions are valid only for the text they were taken from. If the version was
    // 7 at opening and is 8 now, the action is dropped, not applied to other characters.
    if (!action || !m_box || !m_editor || m_editor->TextVersion() != m_version || !m_box->isVisible())
        return;
    // These steps must precede the action: Cut and Copy work on whatever the box has selected at
    // that moment, and an edit needs a writable box.
    m_box->setReadOnly(false);
    m_box->setFocus(Qt::OtherFocusReason);
    m_editor->FieldEditor().Select(m_selectionStart, m_selectionEnd - m_selectionStart);
    action();
}

void NotesTextMenu::ReconcileFocus()
{
    // Waits one more turn so that focus changes still under way can settle. The callback is
    // skipped if the menu was reopened, the text changed, or the box is hidden or already has its
    // window's focus.
    const std::uint64_t opening = m_openCounter;
    const std::uint64_t version = m_version;
    QTimer::singleShot(0, this, [this, opening, version] {
        if (opening != m_openCounter || !m_editor || m_editor->TextVersion() != version || m_open || !m_box ||
            !m_box->isVisible() || m_box->window()->focusWidget() == m_box)
            return;
        if (m_onMenuClosed)
            m_onMenuClosed();
    });
}

} // namespace Quillmere::Tasks::App::Controls
