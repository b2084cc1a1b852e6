#pragma once

#include <QWidget>

class QGridLayout;

namespace Quillmere::Tasks::App::Controls {

// A header row of a leading control, a line of texts and trailing buttons. The texts stand between
// the two while the row has room for all three at their natural widths; otherwise they take a line of
// their own below, as wide as the row, where texts longer than the line wrap between their words. A
// text is never cut to fit beside the buttons, and the texts never widen the window.
class HeaderTextsRow : public QWidget {
    Q_OBJECT

public:
    // The row takes the three widgets (required: an argument error naming the missing one).
    HeaderTextsRow(QWidget* lead, QWidget* texts, QWidget* trail, QWidget* parent = nullptr);

    bool TextsBelow() const { return m_below; }

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The width the texts take on one line.
    int TextsWidth() const;
    void Place();

    QGridLayout* m_grid;
    QWidget* m_lead;
    QWidget* m_texts;
    QWidget* m_trail;
    bool m_below = false;
    bool m_wrapped = false;
};

} // namespace Quillmere::Tasks::App::Controls
