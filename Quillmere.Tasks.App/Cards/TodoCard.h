#pragma once

#include "Quillmere.Tasks.App/Cards/CardFieldEditor.h"
#include "Quillmere.Tasks.App/Logging/AppLog.h"
#include "Quillmere.Tasks.App/Cards/TodoCardHost.h"

#include <QList>
#include <QPlainTextEdit>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QToolButton;

namespace Quillmere::Foundation {
class TimeProvider;
}
namespace Quillmere::Tasks::App {
class CardCursorNavigation;
class TodoItem;
} // namespace Quillmere::Tasks::App

namespace Quillmere::Tasks::App::Controls {

class CardChecklist;
class CardFieldFind;
class CardFocusRetention;
class NotesEditor;
class NotesTextBox;
class PopupHost;

// The card's title box: a wrapping text box that holds one logical line. Enter is left to the card (it
// never inserts a line break) and a pasted line break becomes a space, so its first and last visual
// lines are those of the wrapped title. Its height follows its lines.
class CardTitleBox : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit CardTitleBox(QWidget* parent = nullptr);

    QString Text() const { return toPlainText(); }
    void SetText(const QString& text);

    // A hook that sees every key first (the card's title keys); answers whether it handled the key.
    void SetKeyHook(std::function<bool(QKeyEvent*)> hook) { m_hook = std::move(hook); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // One line of text: line breaks become spaces.
    static QString OneLine(const QString& text);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    int LinesHeight() const;
    std::function<bool(QKeyEvent*)> m_hook;
};

// The inline card of an expanded to-do: check box, title, Markdown notes, checklist, the field rows of
// When, deadline, person and repeat, the tag chips, an action bar of six buttons for the fields that are
// not set, and a find bar for the title and one for the notes. The list row binds it to its row model
// while the row is expanded and commits it when the row collapses.
//
// The card never writes to the store: every change goes through the host attached to the model
// (TodoItem::CardHost), and only at commit points (a field left, the card committing, a find bar opening
// or replacing), never per key. A commit compares with what the card last loaded or committed and writes
// only a change. Host failures are caught where the card calls the host and logged on the "Card"
// logger; the typed text stays in its box. UI thread.
class TodoCard : public QWidget {
    Q_OBJECT

public:
    explicit TodoCard(QWidget* parent = nullptr, Logging::Logger logger = {});
    ~TodoCard() override;

    // Binds the card to the model (or to none: detaches everything).
    void Bind(TodoItem* item);
    // Writes the pending title, notes and checklist edits of the bound model; a second commit of the same
    // state writes nothing.
    void Commit();
    // The model asked the card to read it again (its Refreshed).
    void Refresh();
    // The bound model's pending edits are dropped instead of written, until the card is unbound.
    void DropEdits();
    // Takes the focus when the card has been shown (a new checklist line when the model asks for one,
    // else the title); whether the focus is now inside the card.
    bool BeginEditing();
    // The model is the bound one and the card and its title box are shown and laid out.
    bool ReadyForSession(const TodoItem* item) const;
    // Keyboard entry from the window's region navigation towards the target element.
    bool FocusKeyboardEntry(QWidget* target);
    // Opens the person picker at the person field button (or the action bar's Person button).
    void OpenPersonPicker();
    // Opens the tag picker at the tags row (or the action bar's Tags button, while there are no tags).
    void OpenTagPicker();
    // The notes box was left or its menu closed: commits the notes.
    void FinishNotesEditing();
    // A field editor over the title box, the notes box or a checklist line, or none.
    std::optional<CardFieldEditor> EditorFor(QWidget* element);
    // Asks the host to close the bound model's card.
    void Close();
    void FocusTitle();
    void EditNotes();
    // Where "today" comes from (the system clock until set).
    void SetTimeProvider(std::shared_ptr<Foundation::TimeProvider> time);

    TodoItem* Item() const;
    const QString& TitleBaseline() const { return m_titleBaseline; }
    const QString& NotesBaseline() const { return m_notesBaseline; }
    bool PopupOpen() const { return m_popupOpen; }

    // Child widgets.
    QCheckBox* CheckBox() const { return m_check; }
    CardTitleBox* TitleBox() const { return m_title; }
    CardFieldFind* TitleFind() const { return m_titleFind; }
    NotesTextBox* NotesBox() const { return m_notesBox; }
    NotesEditor* Notes() const { return m_notes; }
    CardFieldFind* NotesFind() const { return m_notesFind; }
    CardChecklist* Checklist() const { return m_checklist; }
    QWidget* ChecklistSection() const { return m_checklistSection; }
    QWidget* ChecklistPanel() const { return m_checklistPanel; }
    QWidget* ChecklistEntry() const { return m_entryFrame; }
    QLineEdit* ChecklistEntryBox() const { return m_entryBox; }
    QWidget* ActionBar() const { return m_actionBar; }
    // When, Tags, Person, Add checklist, Repeat, Deadline.
    QList<QAbstractButton*> ActionButtons() const;
    QWidget* FieldRows() const { return m_fieldRows; }
    QWidget* WhenRow() const { return m_whenRow; }
    QLabel* WhenGlyph() const { return m_whenGlyph; }
    QLabel* WhenText() const { return m_whenText; }
    QLabel* ReminderText() const { return m_reminderText; }
    QToolButton* WhenField() const { return m_whenField; }
    QToolButton* WhenClear() const { return m_whenClear; }
    QWidget* DeadlineRow() const { return m_deadlineRow; }
    QLabel* DeadlineLabel() const { return m_deadlineLabel; }
    QLabel* DeadlineRelative() const { return m_deadlineRelative; }
    QToolButton* DeadlineField() const { return m_deadlineField; }
    QToolButton* DeadlineClear() const { return m_deadlineClear; }
    QWidget* PersonRow() const { return m_personRow; }
    QLabel* PersonText() const { return m_personText; }
    QToolButton* PersonField() const { return m_personField; }
    QToolButton* PersonClear() const { return m_personClear; }
    QToolButton* RepeatField() const { return m_repeatField; }
    QToolButton* TagsField() const { return m_tagsField; }
    // The action bar's Tags button, shown while the to-do has no tags.
    QToolButton* TagsButton() const { return m_addTags; }
    QWidget* TagChips() const { return m_tagChips; }
    CardFocusRetention* Retention() const { return m_retention; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The card's frame: a rounded outline on the list's base colour, so the open card stands out from
    // the rows around it.
    void paintEvent(QPaintEvent* event) override;
    // A click on the card where no control takes the focus (its frame, a label, a clear cross) leaves
    // the focus on the card's field that had it, or gives it to the title.
    void focusInEvent(QFocusEvent* event) override;
    // A new palette (a theme switch, while the card is open or between two openings) draws the glyphs,
    // the fields and the tag chips again in it.
    void changeEvent(QEvent* event) override;

private:
    QToolButton* NewActionButton(char16_t glyph, const QString& name, const QString& accessible);
    QToolButton* NewFieldButton(const QString& name, const QList<QWidget*>& content);
    QToolButton* NewClearButton(const QString& name, const QString& accessible);
    // Draws the glyph of an action or clear button in the card's button text colour.
    void TintGlyph(QToolButton* button);
    void Render();
    void CommitTitle();
    void CommitNotes();
    bool HandleCardKey(QKeyEvent* event, QWidget* source);
    bool HandleBubbleKey(QKeyEvent* event);
    bool HandleTitleKey(QKeyEvent* event);
    void OnFieldButton(QAbstractButton* button, Views::CardProperty property);
    void OpenField(Views::CardProperty property, QAbstractButton* anchor, const std::optional<QString>& label);
    void OpenPersonPickerAt(QAbstractButton* anchor, Qt::FocusReason reason);
    void ResetFields();
    // The open popup moves to the field that took its anchor's place (a field button and its row).
    void KeepPopupAnchored();
    void OnPopupClosed(TodoItem* openedFor);
    // Where the keyboard goes back to once a popup has closed.
    void ReturnFromPopup();
    void OpenEntry();
    void CloseEntry();
    bool TitleFocusInside() const;
    void Failed(const QString& operation, std::exception_ptr error);

    Logging::Logger m_logger;
    std::shared_ptr<Foundation::TimeProvider> m_time;
    QPointer<TodoItem> m_item;
    // The card's own widget that last had the focus.
    QPointer<QWidget> m_lastFocus;
    QList<QMetaObject::Connection> m_itemConnections;
    QString m_notesBaseline;
    QString m_titleBaseline;
    std::unique_ptr<CardCursorNavigation> m_textNavigation;
    int m_previewRouter = 0;
    int m_bubbleRouter = 0;

    QCheckBox* m_check = nullptr;
    CardTitleBox* m_title = nullptr;
    CardFieldFind* m_titleFind = nullptr;
    NotesTextBox* m_notesBox = nullptr;
    NotesEditor* m_notes = nullptr;
    CardFieldFind* m_notesFind = nullptr;
    QWidget* m_checklistSection = nullptr;
    QWidget* m_checklistPanel = nullptr;
    QFrame* m_entryFrame = nullptr;
    QLineEdit* m_entryBox = nullptr;
    QWidget* m_actionBar = nullptr;
    QToolButton* m_addWhen = nullptr;
    QToolButton* m_addTags = nullptr;
    QToolButton* m_addPerson = nullptr;
    QToolButton* m_addChecklist = nullptr;
    QToolButton* m_addRepeat = nullptr;
    QToolButton* m_addDeadline = nullptr;
    QWidget* m_fieldRows = nullptr;
    QWidget* m_whenRow = nullptr;
    QLabel* m_whenGlyph = nullptr;
    QLabel* m_whenText = nullptr;
    QLabel* m_reminderText = nullptr;
    QToolButton* m_whenField = nullptr;
    QToolButton* m_whenClear = nullptr;
    QWidget* m_deadlineRow = nullptr;
    QLabel* m_deadlineLabel = nullptr;
    QLabel* m_deadlineRelative = nullptr;
    QToolButton* m_deadlineField = nullptr;
    QToolButton* m_deadlineClear = nullptr;
    QWidget* m_personRow = nullptr;
    QLabel* m_personText = nullptr;
    QToolButton* m_personField = nullptr;
    QToolButton* m_personClear = nullptr;
    QToolButton* m_repeatField = nullptr;
    QToolButton* m_tagsField = nullptr;
    QWidget* m_tagChips = nullptr;

    CardChecklist* m_checklist = nullptr;
    CardFocusRetention* m_retention = nullptr;

    // the field popup (the card's field opener); it closes with the card: when the card unbinds from
    // its to-do or goes, a popup still open for it closes too
    bool m_popupOpen = false;
    QPointer<PopupHost> m_popup;
    QMetaObject::Connection m_popupClosed;
    std::function<void()> m_restoreAnchor;
    std::function<void()> m_layoutCancel;
};

} // namespace Quillmere::Tasks::App::Controls
