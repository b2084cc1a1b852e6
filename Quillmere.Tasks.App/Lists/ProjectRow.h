#pragma once

#include "Quillmere.Tasks.App/Lists/ProjectItem.h"

#include <QMetaObject>
#include <QPointer>
#include <QRect>
#include <QWidget>

namespace Quillmere::Tasks::App::Controls {

// The row of a project inside a list: progress mark, title, subtitle and a count, painted. A press
// anywhere raises the model's Invoked (the list opens the project) and goes on to the list, which
// selects the row as for any other.
class ProjectRow : public QWidget {
    Q_OBJECT

public:
    struct Layout {
        double Fraction = 0;
        QRect ProgressRect;
        QString Title;
        QRect TitleRect;
        bool SubtitleVisible = false;
        QString Subtitle;
        QRect SubtitleRect;
        bool CountVisible = false;
        QString CountText;
        QRect CountRect;
    };

    explicit ProjectRow(QWidget* parent = nullptr);

    ProjectItem* Item() const { return m_item; }
    void SetItem(ProjectItem* item);
    const Layout& CurrentLayout() const { return m_layout; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void Render();
    void Relayout();

    QPointer<ProjectItem> m_item;
    QMetaObject::Connection m_subscription;
    Layout m_layout;
};

} // namespace Quillmere::Tasks::App::Controls
