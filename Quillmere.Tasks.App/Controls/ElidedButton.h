#pragma once

#include <QPushButton>

namespace Quillmere::Tasks::App::Controls {

// A push button that gives way to what stands beside it: it asks for its whole text's width but can be
// squeezed to its icon and "…". Given less than its whole text needs, it paints as much of the text as
// fits followed by "…", and carries the whole text as its tooltip. Its text (and so its accessible name,
// unless one is set) stays whole. UI thread.
class ElidedButton : public QPushButton {
    Q_OBJECT
    // The text as painted at the present width: whole, or cut with "…".
    Q_PROPERTY(QString shownText READ ShownText)

public:
    explicit ElidedButton(const QString& text = {}, QWidget* parent = nullptr);

    // Sets the text (QAbstractButton::setText, which this button's tooltip does not follow, is not for it).
    void SetText(const QString& text);
    QString ShownText() const;

    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The width the button takes besides its text: its frame, padding and icon.
    int Chrome() const;
    int TextWidth(const QString& text) const;
    // The tooltip carries the whole text only while the text is cut.
    void UpdateTip();
};

} // namespace Quillmere::Tasks::App::Controls
