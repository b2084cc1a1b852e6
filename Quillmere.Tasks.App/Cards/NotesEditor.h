#pragma once

#include "Quillmere.Tasks.App/Cards/CardFieldEditor.h"
#include "Quillmere.Tasks.App/Cards/NotesFormatRuns.h"
#include "Quillmere.Tasks.App/Cards/NotesTextBox.h"
#include "Quillmere.Tasks.Core/MarkdownCommand.h"

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTextCharFormat>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <optional>

class QMimeData;
class QKeyEvent;
class QMouseEvent;

namespace Quillmere::Tasks::App::Controls {

class NotesTextBox;
class NotesTextMenu;

// The editing logic of one notes box: the user edits raw Markdown, and the editor shows it formatted in
// place (headings, bold, italic, code, links coloured and underlined, the brackets of links in the
// marker colour). Nothing of the formatting is stored: the value is the text (`Text`, canonical). The
// owner reads Text when editing ends and writes the notes itself.
//
// Formatting never enters the undo history: it lives in the layouts of the document's blocks as
// additional formats (QTextLayout::setFormats, as a syntax highlighter does), computed from one parse
// of the whole text after every change. So the box's own undo restores text and formatting together.
// Each text-changing key is an undo step of its own, and so is every Edit.
//
// Paste and drop take plain text only: plain text, else RTF read by our own reader, else HTML
// projected to notes text; a web address pasted over a selected word makes the word a link to it.
// Bracket links to http and https addresses open on a click (Ctrl+click selects the link, Alt or
// Shift+click places the caret); the launcher checks the scheme once more before it opens anything.
//
// UI thread. Counters (the text version, the interruptions) stand in for locks: a paste or a menu
// action that finds the text changed or the session interrupted since it started is dropped.
class NotesEditor : public QObject {
    Q_OBJECT

public:
    using Launcher = std::function<bool(const QUrl& url)>;

    // contextElement: where context requests outside text inputs are swallowed; onMenuClosed: called
    // when the context menu closed without an action and the focus went elsewhere.
    NotesEditor(NotesTextBox* box, QWidget* contextElement = nullptr, QWidget* passThrough = nullptr,
                std::function<void()> onMenuClosed = {});

    NotesTextBox* Box() const { return m_box.data(); }
    NotesTextMenu* Menu() const { return m_menu; }
    // The field's view for the find bar, focus retention and navigation; replacements run as Edit.
    CardFieldEditor FieldEditor();

    QString Text() const;
    // Shows a text: the same text (canonical) only re-formats and keeps the undo history; another
    // replaces the document and clears the history.
    void SetText(const QString& text);
    // The owner moves to another item: pending pastes and menu actions are dropped, the undo history
    // cleared.
    void ResetSession();
    // Makes the box editable, focuses it with the caret at the end; answers whether it took the focus.
    bool FocusForEditingAtEnd();
    // Runs a text change as one undo step, then records and re-formats the text.
    void Edit(const std::function<void()>& action);
    // Applies a formatting command to the selection [start, end) as one undo step and selects what it
    // returns.
    void ApplyMarkdown(int start, int end, Core::MarkdownCommand command);
    // Reads the clipboard and inserts its text in a later turn of the event loop, unless the text, the
    // session, the focus or the selection changed meanwhile; the future answers whether it inserted.
    QFuture<bool> PasteAsync();
    // Inserts dropped (or otherwise given) data through the same plain-text pipeline, at once.
    void InsertFrom(const QMimeData* data);

    // The clickable link under a point of the box's viewport, if any.
    std::optional<NotesLink> LinkAt(const QPoint& viewportPosition) const;
    const QList<NotesLink>& Links() const { return m_links; }
    void LaunchLink(const QString& url);
    // Replaces the platform launcher (tests).
    void SetLauncher(Launcher launcher) { m_launcher = std::move(launcher); }
    // The platform launcher: opens only absolute http and https addresses.
    static bool OpenWebLink(const QUrl& url);

    std::uint64_t TextVersion() const { return m_version; }
    std::uint64_t Interruptions() const { return m_interruptions; }

    // Hooks of the notes box.
    bool KeyPressing(QKeyEvent* event);
    bool PointerPressed(QMouseEvent* event);

    // Re-formats the whole document now.
    void Format();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnTextChanged();
    void FormatDocument(const QString& text);
    void ReplaceText(const QString& text);
    void SelectRange(int start, int length);
    QTextCharFormat CharFormat(const NotesRunFormat& format);
    bool ContinuePaste(const std::optional<QString>& pasted, std::uint64_t version, std::uint64_t interruptions,
                       int start, int end);

    QPointer<NotesTextBox> m_box;
    NotesTextMenu* m_menu = nullptr;
    QString m_recorded;
    QList<NotesLink> m_links;
    std::uint64_t m_version = 0;
    std::uint64_t m_interruptions = 0;
    bool m_formatting = false;
    bool m_editing = false;
    Launcher m_launcher = &NotesEditor::OpenWebLink;
    QHash<int, QTextCharFormat> m_formats;
};

} // namespace Quillmere::Tasks::App::Controls
