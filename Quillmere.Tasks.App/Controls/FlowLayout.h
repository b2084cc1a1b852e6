#pragma once

#include <QLayout>
#include <QList>
#include <QRect>
#include <QSize>

namespace Quillmere::Tasks::App::Controls {

// Lays its widgets out left to right and starts a new line where the next one would pass the right
// edge, so a row of chips wraps inside the width it is given instead of pushing past it. Its height
// follows its width (heightForWidth); its minimum is its widest item, its size hint one line of all.
class FlowLayout final : public QLayout {
    Q_OBJECT

public:
    explicit FlowLayout(QWidget* parent = nullptr, int horizontalSpacing = 4, int verticalSpacing = 4);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;

    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

    // Where items of the sizes stand, left to right from (0, 0), a new line starting where the next item
    // would pass the width (the first of a line stays on it, however wide); the sizes are as the items
    // show, already cut to the width where they must be. Answers the height used (0 without items), and
    // the number of lines when asked.
    static int Wrap(const QList<QSize>& sizes, int width, int horizontal, int vertical, QList<QRect>* rects,
                    int* lines = nullptr);

private:
    // Places the shown items in the rectangle (only measures when apply is false); answers the height used.
    int Arrange(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> m_items;
    int m_horizontal;
    int m_vertical;
};

} // namespace Quillmere::Tasks::App::Controls
