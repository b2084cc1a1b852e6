#pragma once

#include "Quillmere.Tasks.Core/MarkdownCommand.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>

class QAction;
class QMenu;
class QPoint;
class QWidget;

namespace Quillmere::Tasks::App::Controls {

class NotesEditor;
class NotesTextBox;

// The context menu of the notes box: Cut, Copy, Paste, Select All and the Markdown submenu of the
// thirteen formatting commands (action ids "NotesCut", "NotesCopy", "NotesPaste", "NotesSelectAll",
// "NotesMarkdownMenu", "Notes" + command name). A chosen command runs after the menu has closed, on the
// selection captured when it opened, and only when the text did not change meanwhile. Registered with
// the popup journal as "NotesTextMenu". UI thread.
class NotesTextMenu : public QObject {
    Q_OBJECT

public:
    NotesTextMenu(NotesTextBox* box, NotesEditor* editor, QWidget* contextElement, QWidget* passThrough,
                  std::function<void()> onMenuClosed);
    ~NotesTextMenu() override;

    QMenu* Flyout() const { return m_menu; }
    QMenu* MarkdownMenu() const { return m_markdown; }
    bool IsOpen() const { return m_open; }

    // Captures the selection and text version, sets the enabled states and shows the menu.
    void Open(const QPoint& globalPosition);
    // Drops a pending action and any closing check, and hides the menu.
    void ResetSession();

    static QAction* TextMenuItem(QMenu* menu, const QString& text, const QString& automationId,
                                 std::function<void()> action);
    static QString CommandName(Core::MarkdownCommand command);
    // Whether the clipboard holds text, RTF or HTML; false when it cannot be read.
    static bool HasClipboardText();

private:
    void Opening();
    void Closed();
    void RunMenuAction();
    void ReconcileFocus();
    QAction* Item(QMenu* menu, const QString& textKey, const QString& automationId, std::function<void()> action);

    QPointer<NotesTextBox> m_box;
    QPointer<NotesEditor> m_editor;
    QPointer<QWidget> m_passThrough;
    std::function<void()> m_onMenuClosed;
    QMenu* m_menu = nullptr;
    QMenu* m_markdown = nullptr;
    QAction* m_cut = nullptr;
    QAction* m_copy = nullptr;
    QAction* m_paste = nullptr;
    QAction* m_selectAll = nullptr;
    std::function<void()> m_pending;
    int m_selectionStart = 0;
    int m_selectionEnd = 0;
    std::uint64_t m_version = 0;
    std::uint64_t m_openCounter = 0;
    bool m_open = false;
};

} // namespace Quillmere::Tasks::App::Controls
