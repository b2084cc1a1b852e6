#pragma once

#include <QLabel>

namespace Quillmere::Tasks::App::Controls {

// A one-line plain-text label that shows its whole text where it fits and otherwise as much as fits
// followed by "…", with the whole text as its tooltip. It asks for its whole text's width but can be
// squeezed to none, so a long name gives way to what stands beside it. Its text (and so its accessible
// name) stays whole. UI thread.
class ElidedLabel : public QLabel {
    Q_OBJECT

public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    // Sets the text (QLabel::setText, which this label's tooltip does not follow, is not for it).
    void SetText(const QString& text);
    // The text as painted at the present width.
    QString ShownText() const;

    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The tooltip carries the whole text only while the text is cut.
    void UpdateTip();
};

} // namespace Quillmere::Tasks::App::Controls
