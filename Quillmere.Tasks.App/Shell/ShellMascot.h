#pragma once

#include <QList>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;

namespace Quillmere::Tasks::App {

namespace Mascot {
class MascotImage;
}

// What an empty list shows in place of rows: the mascot picture of the list's scenario, else the
// list's empty glyph, else the default empty text ("Mascot_Empty"). It lies over the list view (the
// page puts both in one grid cell) and lets the pointer through; the picture sits in the list's bottom
// right corner, and the texts stand in the list's own area (SetTextArea), where the rows would be: below
// the tag filter bar however many lines of chips it takes, and below a notice or the header command.
// UI thread only.
class ShellMascot : public QWidget {
    Q_OBJECT

public:
    // What the page knows of its list when it asks for an update.
    struct ListState {
        // The current key of the page ("list:today", "project:<id>").
        QString Key;
        // The list view is hidden or shows no row that counts (group headers without a link do not).
        bool Empty = false;
        // Empty, and the view holds no row at all (not even a group header).
        bool NoRows = false;
        // Something else fills the list area: a tag filter with a selected tag, the incoming panel
        // over a list other than the Inbox, a project that still has headings or to-dos.
        bool OtherContent = false;
    };

    explicit ShellMascot(QWidget* parent = nullptr);

    // The empty glyph of the bound list (none when none is bound) and the list's state.
    void Update(const std::optional<QString>& emptyGlyph, const ListState& state);
    // The widget whose area the texts stand in (the list's rows), in the same window; followed as it
    // moves and resizes. Without one they stand in the whole control.
    void SetTextArea(QWidget* area);
    // Where the texts stand (the whole control's coordinates).
    QRect TextArea() const;

    const std::optional<QString>& EmptyGlyph() const { return m_glyph; }
    const ListState& State() const { return m_state; }
    // The default empty text.
    QString Text() const;
    QLabel* DefaultText() const { return m_text; }
    QLabel* GlyphText() const { return m_glyphText; }
    Mascot::MascotImage* Image() const { return m_image; }
    // Whether the picture shows now.
    bool IsPictureShown() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Apply();
    void PlaceTexts();

    QWidget* m_texts = nullptr;
    QPointer<QWidget> m_textArea;
    // The area and the widgets it stands in, up to its window.
    QList<QPointer<QWidget>> m_watched;
    QLabel* m_text = nullptr;
    QLabel* m_glyphText = nullptr;
    Mascot::MascotImage* m_image = nullptr;
    std::optional<QString> m_glyph;
    ListState m_state;
};

} // namespace Quillmere::Tasks::App
