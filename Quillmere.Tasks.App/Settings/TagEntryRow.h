#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class QLineEdit;

namespace Quillmere::Tasks::App {
class TagEntry;
}

namespace Quillmere::Tasks::App::Controls {

class ElidedLabel;

// The widget of one tag in the tags pane: the title, which turns into a title box while the entry is
// editing, and a one-character shortcut box. The shortcut is kept as the physical key's code
// (KeyboardLayouts::ShortcutCode) and shown as what that key types in the current layout; a change of
// the input language shows it again. Typing becomes the entry's events (Committed, EditCanceled,
// ShortcutChanged); the pane decides what to store. UI thread.
class TagEntryRow : public QWidget {
    Q_OBJECT

public:
    explicit TagEntryRow(QWidget* parent = nullptr);

    TagEntry* Entry() const;
    void SetEntry(TagEntry* entry);

    // The code the shortcut box stands for now ("" for none).
    const QString& ShortcutCode() const { return m_code; }

    ElidedLabel* TitleText() const { return m_titleText; }
    QLineEdit* TitleBox() const { return m_titleBox; }
    QLineEdit* ShortcutBox() const { return m_shortcutBox; }

    void Render();
    void RenderShortcut();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void FocusTitleBox();
    void FinishTitle();
    void OnShortcutEdited(const QString& text);
    void SendShortcut();

    QPointer<TagEntry> m_entry;
    ElidedLabel* m_titleText;
    QLineEdit* m_titleBox;
    QLineEdit* m_shortcutBox;
    QString m_code;
    bool m_selfWrite = false;
    bool m_finishing = false;
    bool m_focusWhenShown = false;
    QMetaObject::Connection m_languageConnection;
};

} // namespace Quillmere::Tasks::App::Controls
