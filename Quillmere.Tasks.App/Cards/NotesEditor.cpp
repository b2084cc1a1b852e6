/*
 * Makes a plain text box a Markdown notes editor: the document holds only the source text, and
 * styles are laid over it as layout formats. Changes made by code run through Edit, while typing
 * and the box's own undo arrive through OnTextChanged; both record the text, raise the version and
 * format again. The flags m_formatting and m_editing keep one change from being handled by both. A
 * paste from the clipboard is finished in a later event and gives up if version, interruption
 * count, selection or focus no longer match. Formatting also refreshes the link ranges that clicks
 * are tested against.
 */
#include "Quillmere.Tasks.App/Cards/NotesEditor.h"

#include "Quillmere.Tasks.App/Cards/NotesFormatting.h"
#include "Quillmere.Tasks.App/Cards/NotesPasteText.h"
#include "Quillmere.Tasks.App/Cards/NotesTextBox.h"
#include "Quillmere.Tasks.App/Cards/NotesTextMenu.h"
#include "Quillmere.Tasks.App/Controls/Theme.h"
#include "Quillmere.Tasks.App/Keyboard/Shortcuts.h"
#include "Quillmere.Tasks.App/Logging/AppLog.h"
#include "Quillmere.Tasks.App/Platform/VirtualKeys.h"
#include "Quillmere.Tasks.Core/MarkdownEditing.h"
#include "Quillmere.Tasks.Core/NotesText.h"
#include "Quillmere.Tasks.Core/WebUri.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDynamicPropertyChangeEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPromise>
#include <QScopeGuard>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <memory>

namespace Quillmere::Tasks::App::Controls {

using Keyboard::ShortcutModifiers;
using Keyboard::Shortcuts;

// The box is the parent, so the editor is deleted along with it. Rich text is turned off because
// the document is meant to hold Markdown source only.
NotesEditor::NotesEditor(NotesTextBox* box, QWidget* contextElement, QWidget* passThrough,
                         std::function<void()> onMenuClosed)
    : QObject(box), m_box(box)
{
    box->setAcceptRichText(false);
    box->SetEditor(this);
    box->installEventFilter(this);
    m_menu = new NotesTextMenu(box, this, contextElement, passThrough, std::move(onMenuClosed));
    connect(box->document(), &QTextDocument::contentsChanged, this, &NotesEditor::OnTextChanged);
    // Records what the box already contains, so that a later contentsChanged with the same text
    // does not count as an edit.
    m_recorded = Text();
    Format();
}

CardFieldEditor NotesEditor::FieldEditor()
{
    // The field editor may outlive this object. Its actions then still run, but without the undo
    // group, version and formatting that Edit adds.
    QPointer<NotesEditor> self(this);
    return CardFieldEditor(m_box, [self](const std::function<void()>& action) {
        if (self)
            self->Edit(action);
        else
            action();
    });
}

// Other methods use indexes into this string as cursor positions, so it has to match the document
// character for character.
QString NotesEditor::Text() const
{
    return m_box ? CardFieldEditor::DocumentText(m_box->document()) : QString();
}

void NotesEditor::SetText(const QString& text)
{
    if (!m_box)
        return;
    const QString canonical = Core::NotesText::Canonical(text);
    // Loading the same text keeps the caret, the undo history and the version; only the formats
    // are renewed. The comparison uses the canonical form, so a difference that Canonical removes
    // does not count as a change.
    if (canonical == Text()) {
        Format();
        return;
    }
    // Makes a paste that is still queued give up, since its positions belong to the old text.
    ++m_version;
    {
        // Keeps OnTextChanged out while the text is replaced. The scope has to close before Format
        // is called, because Format returns at once while this flag is set.
        m_formatting = true;
        const auto done = qScopeGuard([this] { m_formatting = false; });
        m_box->setPlainText(canonical);
    }
    m_recorded = canonical;
    Format();
    // Undo must not lead back to text from before the load.
    m_box->document()->clearUndoRedoStacks();
}

void NotesEditor::ResetSession()
{
    // Drops a paste that is still queued from the session before.
    ++m_interruptions;
    m_menu->ResetSession();
    if (m_box)
        m_box->document()->clearUndoRedoStacks();
}

bool NotesEditor::FocusForEditingAtEnd()
{
    if (!m_box)
        return false;
    m_box->setReadOnly(false);
    m_box->setFocus(Qt::OtherFocusReason);
    SelectRange(static_cast<int>(Text().size()), 0);
    // Asking for focus does not guarantee it, for instance in an inactive window, so the actual
    // state is reported.
    return m_box->hasFocus();
}

// Runs the action as one undo step. Cursor edits made inside the open block join it, so undo takes
// them back together.
void NotesEditor::Edit(const std::function<void()>& action)
{
    if (!m_box)
        return;
    {
        QTextCursor group(m_box->document());
        m_editing = true;
        group.beginEditBlock();
        // The block is closed before the flag is cleared, because closing it can emit
        // contentsChanged, which OnTextChanged must still ignore. The guard does this even when
        // the action throws.
        const auto done = qScopeGuard([this, &group] {
            group.endEditBlock();
            m_editing = false;
        });
        action();
    }
    const QString text = Text();
    // An action that leaves the text as it was does not raise the version, so it does not cancel a
    // queued paste.
    if (text != m_recorded) {
        m_recorded = text;
        ++m_version;
    }
    Format();
}

// Meant to run inside Edit, which has checked the box and opens the undo step. Turning "buy milk"
// into "buy **milk**" finds a common prefix of 4 and no common suffix, so positions 4 to 8 are
// replaced by "**milk**".
void NotesEditor::ReplaceText(const QString& text)
{
    // Only the changed middle is replaced, so the caret and the untouched blocks stay where they are.
    const QString current = Text();
    const qsizetype limit = std::min(current.size(), text.size());
    qsizetype prefix = 0;
    while (prefix < limit && current[prefix] == text[prefix])
        ++prefix;
    qsizetype suffix = 0;
    // The suffix may not reach into the prefix. From "aa" to "aaa" the prefix already takes both
    // characters, so the suffix stays 0 and a single "a" is inserted at position 2.
    while (suffix < limit - prefix && current[current.size() - 1 - suffix] == text[text.size() - 1 - suffix])
        ++suffix;
    QTextCursor cursor(m_box->document());
    cursor.setPosition(static_cast<int>(prefix));
    cursor.setPosition(static_cast<int>(current.size() - suffix), QTextCursor::KeepAnchor);
    cursor.insertText(text.mid(prefix, text.size() - prefix - suffix));
}

void NotesEditor::SelectRange(int start, int length)
{
    if (!m_box)
        return;
    const int size = static_cast<int>(Text().size());
    start = std::clamp(start, 0, size);
    // The length is limited by what is left after start: in a text of 10 characters, start 8 and
    // length 5 select 2 characters, and start 12 becomes a caret at 10.
    length = std::clamp(length, 0, size - start);
    QTextCursor cursor = m_box->textCursor();
    cursor.setPosition(start);
    cursor.setPosition(start + length, QTextCursor::KeepAnchor);
    m_box->setTextCursor(cursor);
}

void NotesEditor::ApplyMarkdown(int start, int end, Core::MarkdownCommand command)
{
    if (!m_box)
        return;
    const QString current = Text();
    // An end before start counts as an empty selection at start.
    const Core::MarkdownEdit edit = Core::MarkdownEditing::Apply(current, start, std::max(0, end - start), command);
    if (edit.Text != current)
        Edit([this, &edit] { ReplaceText(edit.Text); });
    // The new range refers to the edited text, so it is set after the edit. It is also set when
    // the text did not change.
    SelectRange(edit.Start, edit.Length);
}

// Reads the clipboard now and inserts in a later event, with the selection and both counters
// captured here for comparison. The future gives false when the paste was not carried out.
QFuture<bool> NotesEditor::PasteAsync()
{
    auto promise = std::make_shared<QPromise<bool>>();
    QFuture<bool> future = promise->future();
    promise->start();
    if (!m_box || m_box->isReadOnly()) {
        promise->addResult(false);
        promise->finish();
        return future;
    }
    const QTextCursor cursor = m_box->textCursor();
    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();
    const std::uint64_t version = m_version;
    const std::uint64_t interruptions = m_interruptions;
    std::optional<QString> pasted;
    try {
        if (const QClipboard* clipboard = QGuiApplication::clipboard())
            pasted = NotesPasteText::Of(clipboard->mimeData());
    } catch (...) {
        // A clipboard that cannot be read counts as having no text, so the future still finishes,
        // with false.
        pasted.reset();
    }
    // With this as context, the queued call is dropped if the editor is deleted first. The last
    // reference to the promise then goes away, which cancels the future instead of leaving it
    // pending.
    QMetaObject::invokeMethod(
        this,
        [this, promise, pasted, version, interruptions, start, end] {
            bool done = false;
            try {
                done = ContinuePaste(pasted, version, interruptions, start, end);
            } catch (...) {
                done = false; // a paste that fails changes nothing
            }
            promise->addResult(done);
            promise->finish();
        },
        Qt::QueuedConnection);
    return future;
}

bool NotesEditor::ContinuePaste(const std::optional<QString>& pasted, std::uint64_t version,
                                std::uint64_t interruptions, int start, int end)
{
    // The version catches changed text, and the interruption count catches focus that was lost and
    // regained in between, which hasFocus alone would miss.
    if (!pasted || !m_box || version != m_version || interruptions != m_interruptions || m_box->isReadOnly() ||
        !m_box->hasFocus())
        return false;
    const QTextCursor cursor = m_box->textCursor();
    // Moving the caret changes neither counter, so the selection is compared separately.
    if (cursor.selectionStart() != start || cursor.selectionEnd() != end)
        return false;
    const QString current = Text();
    const Core::MarkdownEdit edit = Core::MarkdownEditing::Paste(current, start, end - start, *pasted);
    if (edit.Text != current)
        Edit([this, &edit] { ReplaceText(edit.Text); });
    SelectRange(edit.Start, edit.Length);
    // True means the paste was carried out, even if the resulting text equals the old one.
    return true;
}

// The data is already at hand, so this inserts at once into the current selection and needs none
// of the checks of a delayed paste.
void NotesEditor::InsertFrom(const QMimeData* data)
{
    if (!m_box || m_box->isReadOnly())
        return;
    try {
        const std::optional<QString> pasted = NotesPasteText::Of(data);
        if (!pasted)
            return;
        const QTextCursor cursor = m_box->textCursor();
        const QString current = Text();
        const Core::MarkdownEdit edit = Core::MarkdownEditing::Paste(
            current, cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart(), *pasted);
        if (edit.Text != current)
            Edit([this, &edit] { ReplaceText(edit.Text); });
        SelectRange(edit.Start, edit.Length);
    } catch (...) {
        // Dropped data that cannot be inserted changes nothing.
    }
}

bool NotesEditor::KeyPressing(QKeyEvent* event)
{
    if (!m_box)
        return false;
    const int key = Platform::VirtualKeys::FromEvent(*event).Key;
    if ((key >= 16 && key <= 18) || key == 91 || key == 92)
        return false;
    const ShortcutModifiers modifiers = Shortcuts::ModifiersNow();
    // The box's own undo and redo run as they are: they restore text, and the formats follow.
    if (Shortcuts::IsNativeHistory(key, modifiers))
        return false;
    // With Control held, only the combinations that IsNativeTextMutation accepts go on. Undo and
    // redo have already been turned away above.
    const bool control = (static_cast<int>(modifiers) & static_cast<int>(ShortcutModifiers::Control)) != 0;
    if (control && !Shortcuts::IsNativeTextMutation(key, modifiers))
        return false;
    if (m_box->isReadOnly() || key == 9)
        return false;
    return true;
}

// Returns true when the click was used for a link. A plain click opens the link, and a Control
// click selects its source for editing. Without a link, or with Alt or Shift, the box becomes
// editable and false is returned.
bool NotesEditor::PointerPressed(QMouseEvent* event)
{
    if (!m_box || event->button() != Qt::LeftButton)
        return false;
    const std::optional<NotesLink> link = LinkAt(event->position().toPoint());
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (!link || (modifiers & (Qt::AltModifier | Qt::ShiftModifier))) {
        m_box->setReadOnly(false);
        return false;
    }
    if (!(modifiers & Qt::ControlModifier)) {
        // The read-only state is left alone here, so opening a link does not start editing.
        LaunchLink(link->Url);
        return true;
    }
    m_box->setReadOnly(false);
    m_box->setFocus(Qt::MouseFocusReason);
    // Selects the whole source of the link, not just the label or address that was hit.
    SelectRange(link->Source.Start, link->Source.End - link->Source.Start);
    return true;
}

std::optional<NotesLink> NotesEditor::LinkAt(const QPoint& viewportPosition) const
{
    if (!m_box || m_links.isEmpty())
        return std::nullopt;
    QTextDocument* document = m_box->document();
    const int position = m_box->cursorForPosition(viewportPosition).position();
    // The cursor position is the gap nearest to the click, so the character under the pointer can
    // lie on either side. A click on the right half of character 7 gives position 8, and 7 is
    // found through position - 1.
    for (const int at : {position - 1, position}) {
        if (at < 0)
            continue;
        for (const NotesLink& link : m_links) {
            const Core::MarkdownLinkSource& s = link.Source;
            // Only the label and the address react; the Markdown signs around them do not.
            const bool inside = (at >= s.LabelStart && at < s.LabelEnd) || (at >= s.UrlStart && at < s.UrlEnd);
            if (!inside)
                continue;
            const QTextBlock block = document->findBlock(at);
            QTextLayout* layout = block.layout();
            if (!layout || layout->lineCount() == 0)
                continue;
            const int local = at - block.position();
            const QTextLine line = layout->lineForTextPosition(local);
            if (!line.isValid())
                continue;
            QTextCursor cursor(document);
            cursor.setPosition(at);
            const QRect caret = m_box->cursorRect(cursor);
            const qreal width = line.cursorToX(local + 1) - line.cursorToX(local);
            const QRectF character(caret.left(), caret.top(), width, caret.height());
            const QPointF p(viewportPosition);
            // A nearest position exists even for a click in the blank space beside or below the
            // text. Testing the character's own rectangle keeps such clicks from opening a link.
            if (p.x() >= character.left() && p.x() <= character.right() && p.y() >= character.top() &&
                p.y() <= character.bottom())
                return link;
        }
    }
    return std::nullopt;
}

void NotesEditor::LaunchLink(const QString& url)
{
    const Logging::Logger logger = Logging::AppLog::For(QStringLiteral("App"));
    Logging::AppLog::WebLinkRoute(logger, QStringLiteral("notes click launch requested"));
    bool accepted = false;
    try {
        // A missing launcher and one that throws both count as not accepted, and the outcome is
        // logged either way.
        accepted = m_launcher && m_launcher(QUrl(url, QUrl::StrictMode));
    } catch (...) {
        accepted = false;
    }
    Logging::AppLog::WebLinkLaunch(logger, accepted);
}

bool NotesEditor::OpenWebLink(const QUrl& url)
{
    // The formatting already listed only web links; the launcher checks again, because anything that
    // reaches the platform's opener may start a program.
    const auto web = Core::WebUri::Absolute(url.toString(QUrl::FullyEncoded));
    // Other schemes, such as file or mailto, return false without reaching the opener.
    if (!web || (web->scheme() != u"http" && web->scheme() != u"https"))
        return false;
    return QDesktopServices::openUrl(*web);
}

void NotesEditor::OnTextChanged()
{
    if (m_formatting || m_editing || !m_box)
        return;
    const QString text = Text();
    // The signal also comes when only formats or layout changed; equal text must not raise the
    // version.
    if (text == m_recorded)
        return;
    m_recorded = text;
    ++m_version;
    // After the box's own undo or redo the formats are computed again as well: they live in the
    // layouts, not in the history, so this is what restores them with the text.
    Format();
}

void NotesEditor::Format()
{
    if (m_formatting || !m_box)
        return;
    // Marking blocks dirty can emit contentsChanged while formatting is under way; the flag stops
    // that from starting another pass.
    m_formatting = true;
    const auto done = qScopeGuard([this] { m_formatting = false; });
    FormatDocument(Text());
}

QTextCharFormat NotesEditor::CharFormat(const NotesRunFormat& format)
{
    // Packs the format into one cache key: the five styles take bits 0 to 4 and the colour starts
    // at bit 5. Bold with code gives 1 + 8 = 9, and the colour's number adds 32 times itself. A
    // new style would need its own bit and a larger shift.
    const int key = (format.Bold ? 1 : 0) | (format.Italic ? 2 : 0) | (format.Underline ? 4 : 0) |
                    (format.Code ? 8 : 0) | (format.Subtitle ? 16 : 0) | (static_cast<int>(format.Foreground) << 5);
    const auto found = m_formats.constFind(key);
    if (found != m_formats.constEnd())
        return *found;
    QTextCharFormat chars;
    if (format.Bold)
        chars.setFontWeight(QFont::Bold);
    if (format.Italic)
        chars.setFontItalic(true);
    if (format.Underline)
        chars.setFontUnderline(true);
    if (format.Code)
        chars.setFontFamilies({Theme::Font(QStringLiteral("CodeFontFamily"), m_box->font()).family()});
    // The theme size is in pixels at 96 per inch and Qt expects points at 72 per inch, so 20
    // becomes 15.
    if (format.Subtitle)
        chars.setFontPointSize(Theme::Number(QStringLiteral("SubtitleTextBlockFontSize")) * 72.0 / 96.0);
    if (format.Foreground == NotesRunFormat::Color::Link) {
        // Without a brush for links the palette's link colour is used. The resolved colour is
        // cached, so eventFilter has to clear m_formats when its sources change.
        const auto brush = NotesFormatting::GetLinkForeground(m_box);
        chars.setForeground(NotesFormatting::NativeColor(m_box, brush ? *brush : m_box->palette().link()));
    } else if (format.Foreground == NotesRunFormat::Color::Marker) {
        const auto brush = NotesFormatting::GetMarkerForeground(m_box);
        chars.setForeground(NotesFormatting::NativeColor(
            m_box, brush ? *brush : Theme::Brush(QStringLiteral("TextFillColorSecondaryBrush"), m_box->palette())));
    }
    m_formats.insert(key, chars);
    return chars;
}

void NotesEditor::FormatDocument(const QString& text)
{
    const NotesFormatRuns::Result result = NotesFormatRuns::Of(text);
    // Replaced in the same pass as the formats, so that the link offsets belong to the text on
    // screen.
    m_links = result.Links;
    QTextDocument* document = m_box->document();
    qsizetype next = 0;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        QTextLayout* layout = block.layout();
        if (!layout)
            continue;
        const int blockStart = block.position();
        const int blockEnd = blockStart + block.length() - 1; // the paragraph separator is not formatted
        // Runs that ended before this block are skipped for good, which relies on the runs being
        // in text order. A run reaching into the block stays, so one that spans several blocks is
        // used in each.
        while (next < result.Runs.size() && result.Runs[next].End <= blockStart)
            ++next;
        QList<QTextLayout::FormatRange> ranges;
        for (qsizetype i = next; i < result.Runs.size() && result.Runs[i].Start < blockEnd; ++i) {
            const NotesFormatRun& run = result.Runs[i];
            // Cuts the run to the block and makes it relative. For a block at 10 whose text ends
            // at 15, a run from 8 to 12 becomes start 0, length 2.
            const int start = std::max(run.Start, blockStart);
            const int end = std::min(run.End, blockEnd);
            if (start < end)
                ranges.append({start - blockStart, end - start, CharFormat(run.Format)});
        }
        // Only blocks whose formats change are laid out again.
        if (ranges != layout->formats()) {
            layout->setFormats(ranges);
            // Setting formats on a layout does not redraw anything by itself; marking the range
            // dirty makes the document lay it out again.
            document->markContentsDirty(blockStart, block.length());
        }
    }
}

// Only observes the box: the events still reach it, since the base filter returns false.
bool NotesEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_box) {
        switch (event->type()) {
        case QEvent::FocusIn:
            // The owner makes the box read-only when editing ends, so that links take clicks.
            m_box->setReadOnly(false);
            break;
        case QEvent::FocusOut:
            // A queued paste is given up even if focus returns before it runs; hiding the box has
            // the same effect.
            ++m_interruptions;
            break;
        case QEvent::Hide:
            ++m_interruptions;
            break;
        case QEvent::PaletteChange:
        case QEvent::FontChange:
            // The cached formats hold resolved colours and font families, so they must be emptied
            // before formatting again.
            m_formats.clear();
            Format();
            break;
        case QEvent::DynamicPropertyChange: {
            const QByteArray name = static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName();
            // These properties supply colours to the formats, so a change is treated like a new
            // palette. Other dynamic properties are ignored.
            if (name == NotesFormatting::LinkForeground || name == NotesFormatting::MarkerForeground ||
                name == NotesFormatting::CanvasBackground) {
                m_formats.clear();
                Format();
            }
            break;
        }
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace Quillmere::Tasks::App::Controls
