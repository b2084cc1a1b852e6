#pragma once

#include <QListWidget>

namespace Quillmere::Tasks::App::Controls {

// A list that asks for the height of its rows (up to its maximum height), so a popup sized from its
// content shows every row that fits without scrolling and no empty space below them. FitRows measures
// the rows anew (after they changed) and, in an open popup, sizes the popup to them.
class FittingList : public QListWidget {
    Q_OBJECT

public:
    using QListWidget::QListWidget;

    void FitRows();

    QSize sizeHint() const override;
    // A single row is shorter than a scroll area's usual minimum.
    QSize minimumSizeHint() const override;

protected:
    // Rows measured in one font are measured again in a new one: a list filled before it joined its
    // popup, which wears its window's font, kept the old rows' height and showed a scroll bar over two
    // rows.
    void changeEvent(QEvent* event) override;

private:
    int m_fit = -1;
};

} // namespace Quillmere::Tasks::App::Controls
