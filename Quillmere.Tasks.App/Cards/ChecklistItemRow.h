#pragma once

#include "Quillmere.Tasks.Core/ClipboardText.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

class QCheckBox;
class QKeyEvent;
class QLineEdit;

namespace Quillmere::Tasks::App::Controls {

// The keys a checklist line turns into events. A line raises Enter, BackspaceInEmpty,
// BackspaceAtStart, DeleteAtEnd, MoveUp and MoveDown; Up and Down belong to the navigation.
enum class ChecklistKey : std::int32_t {
    Enter = 0,
    BackspaceInEmpty = 1,
    BackspaceAtStart = 2,
    DeleteAtEnd = 3,
    Up = 4,
    Down = 5,
    MoveUp = 6,
    MoveDown = 7,
};

// Text pasted into a line: the line's text before the paste (untrimmed) and the pasted lines, the first
// of which already carries the line's whole text after the paste, trimmed.
struct ChecklistPaste {
    QString OriginalText;
    QList<Core::ClipboardChecklistLine> Lines;

    bool operator==(const ChecklistPaste&) const = default;
};

// One checklist line: a check box, an editable title box and, for a checked line that is not being
// edited, a display box with the same title. It knows nothing of the store: it shows what it is given
// and raises events for the check box, leaving the line, a handful of keys and a paste of text. The
// card's checklist and the Quick Entry draft checklist both use it.
//
// Keys reach it through the application's key dispatcher (a router on the title box) and, in windows the
// dispatcher does not route, through the box's own events; both run the same handling. Paste in a Qt
// line edit is not virtual, so the paste chord and the box's context menu are handled here. UI thread.
class ChecklistItemRow : public QWidget {
    Q_OBJECT

public:
    explicit ChecklistItemRow(QWidget* parent = nullptr);
    ~ChecklistItemRow() override;

    // None for a draft line (typed but not stored).
    const std::optional<QString>& Id() const { return m_id; }
    bool Checked() const { return m_checked; }
    // The newest title received through Show, and the text last put into the title box.
    const QString& ShownTitle() const { return m_shownTitle; }
    const QString& LoadedText() const { return m_loadedText; }

    QCheckBox* CheckBox() const { return m_check; }
    QLineEdit* TitleBox() const { return m_title; }
    QLineEdit* DisplayBox() const { return m_display; }

    // Shows one line; the title box's text is replaced only while it does not have the focus.
    void Show(const std::optional<QString>& id, const QString& title, bool checked);
    // The title has been stored: shown title and loaded text become it, then Show.
    void Written(const QString& id, const QString& title);
    void FocusTitle(bool atEnd);
    // Focuses the title box with the caret at the position (clamped to the text); when the box cannot
    // take the focus yet, tries once more when it is shown.
    void FocusTitleAt(int position);
    // A paste of the text into the title box: nothing for a text without a non-blank line; otherwise the
    // selection becomes the first line and LinesPasted is raised. Answers whether it pasted.
    bool PasteText(const QString& text);

    // A handler that sees every key of the title box before the line does (the checklist's paste
    // history); it answers whether it handled the key.
    void SetHistoryHandler(std::function<bool(QKeyEvent*)> handler) { m_history = std::move(handler); }

    // The key handling of the title box: answers whether the key was handled.
    bool HandleTitleKey(QKeyEvent* event);

Q_SIGNALS:
    void Toggled(ChecklistItemRow* row, bool checked);
    void TitleLeft(ChecklistItemRow* row, const QString& text);
    void KeyPressed(ChecklistItemRow* row, ChecklistKey key);
    void LinesPasted(ChecklistItemRow* row, const ChecklistPaste& paste);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ApplyVisibility();
    void ShowContextMenu(const QPoint& position);
    bool PasteFromClipboard();

    std::optional<QString> m_id;
    bool m_checked = false;
    QString m_shownTitle;
    QString m_loadedText;
    QCheckBox* m_check = nullptr;
    QLineEdit* m_title = nullptr;
    QLineEdit* m_display = nullptr;
    std::function<bool(QKeyEvent*)> m_history;
    int m_router = 0;
    bool m_waitingForShow = false;
    int m_waitPosition = 0;
};

} // namespace Quillmere::Tasks::App::Controls
