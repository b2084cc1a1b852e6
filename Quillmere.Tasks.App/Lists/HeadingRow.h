#pragma once

#include "Quillmere.Tasks.App/Lists/HeadingItem.h"

#include <QMetaObject>
#include <QPointer>
#include <QRect>
#include <QWidget>

class QLineEdit;

namespace Quillmere::Tasks::App::Controls {

// The row of a project heading: its title, painted, and an in-place title editor (the one child,
// shown only while the model is editing). A tap on the title starts editing; Enter or leaving the box
// commits the trimmed title (a blank one cancels), Escape cancels. The row never writes: the model's
// Committed and EditCanceled reach the list.
class HeadingRow : public QWidget {
    Q_OBJECT

public:
    explicit HeadingRow(QWidget* parent = nullptr);

    HeadingItem* Item() const { return m_item; }
    void SetItem(HeadingItem* item);

    QLineEdit* Editor() const { return m_editor; }
    // Where the title is painted (and tapped).
    QRect TitleRect() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void Render();
    void FocusEditor();
    void Finish();

    QPointer<HeadingItem> m_item;
    QMetaObject::Connection m_subscription;
    QLineEdit* m_editor;
    bool m_titlePressed = false;
    bool m_focusWhenShown = false;
};

} // namespace Quillmere::Tasks::App::Controls
