#pragma once

#include "Quillmere.Tasks.App/Controls/AreaIcon.h"
#include "Quillmere.Tasks.App/Lists/GroupHeader.h"

#include <QMargins>
#include <QMetaObject>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <optional>

namespace Quillmere::Tasks::App::Controls {

class LinkButton;

// The header of a group inside a list: icon (an area's emoji or a glyph) or a project's progress,
// title, caption and count, painted; a link ("show more") as a real button, the one child. A header
// without a link is framed (a rule under it) and stands apart from the rows above; a link header sits
// close to its group. A tap on the title opens the header's project; a header without one leaves the
// tap to the list.
class GroupHeaderRow : public QWidget {
    Q_OBJECT

public:
    // What the row shows and where: computed on every render and resize.
    struct Layout {
        QMargins Margins;
        bool TitleVisible = false;
        QString Title;
        QRect TitleRect;
        // the title's help text: the count in the invariant culture, or empty
        QString TitleHelpText;
        bool IconVisible = false;
        AreaIcon::Content Icon;
        bool ProgressVisible = false;
        double Fraction = 0;
        QRect IconRect;
        bool CaptionVisible = false;
        QString Caption;
        QRect CaptionRect;
        bool CountVisible = false;
        int Count = 0;
        QRect CountRect;
        bool LinkVisible = false;
        bool FramingVisible = false;
        int Height = 0;
    };

    explicit GroupHeaderRow(QWidget* parent = nullptr);

    GroupHeader* Header() const { return m_header; }
    void SetHeader(GroupHeader* header);

    const Layout& CurrentLayout() const { return m_layout; }
    LinkButton* Link() const { return m_link; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void Render();
    void Relayout();

    QPointer<GroupHeader> m_header;
    QMetaObject::Connection m_subscription;
    LinkButton* m_link;
    Layout m_layout;
    bool m_titlePressed = false;
};

} // namespace Quillmere::Tasks::App::Controls
