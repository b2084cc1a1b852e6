#pragma once

#include <QFrame>
#include <QList>
#include <QPointer>
#include <QString>

#include <optional>

class QVBoxLayout;

namespace Quillmere::Tasks::App::Controls {

// A light-dismiss popup frame anchored at a widget: the pickers and small flyouts of the program sit
// in one. It is a Qt::Popup window, so a click outside or Escape closes it; opened and closed are
// raised once per showing, whatever closed it. A popup closes with its anchor, always: when the anchor
// (or anything it sits in) hides or is destroyed while the popup is open, the popup closes too, so
// nothing is left floating where a closed card or row used to be. And it stays at its anchor while
// open: when the anchor grows, shrinks or moves (a card growing under a tag it has just been given, a
// list scrolling, the window moving), or the popup's own content grows, it is placed again at the
// anchor's edge. Made with a source name, it registers itself with the popup journal under that name.
class PopupHost : public QFrame {
    Q_OBJECT

public:
    enum class Placement { Below, Above };

    // The source names the owner in the focus journal ("IconPicker", "RowMenu", ...); an empty source
    // registers nothing.
    explicit PopupHost(const QString& source = {}, QWidget* parent = nullptr);

    // The one content widget (the host takes it over; a previous content is deleted).
    void SetContent(QWidget* content);
    QWidget* Content() const { return m_content; }

    // Shows the popup at the anchor's edge, flipped to the other edge when the window (else the screen)
    // has no room, and kept inside the anchor's screen, and keeps it there while it is open. When it
    // fits whole on neither side of the window, it takes the side with more room and gives up height
    // to stay inside the window, as far as its content's minimum allows. A null anchor shows it at the
    // cursor.
    void ShowAt(QWidget* anchor, Placement placement = Placement::Below);
    // Shows the popup with the middle of its top edge at the point (in the anchor's coordinates), kept
    // inside the anchor's screen, and keeps it at that point of the anchor while it is open.
    void ShowUnder(QWidget* anchor, const QPoint& point);
    QWidget* Anchor() const { return m_anchor; }
    // Sizes the popup to its content as the content stands now (content that changed while open).
    void Fit();
    // Sizes the open popup the widget sits in (if any) to its content again, after the widget's size
    // changed (rows found, tags assigned).
    static void FitAround(QWidget* changed);
    bool IsOpen() const { return m_open; }

Q_SIGNALS:
    void opened();
    void closed();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Follow(QWidget* anchor);
    void Unwatch();
    void CloseWithAnchor();
    // Gives the content the keyboard unless a widget inside the popup already has it.
    void FocusContent();
    // Moves the popup of the size to the anchor's edge (the cursor without an anchor).
    void Place(const QSize& size);
    // Places it again once the events in hand have run (a layout pass moves and sizes many widgets).
    void SchedulePlace();

    QVBoxLayout* m_layout;
    QPointer<QWidget> m_content;
    QPointer<QWidget> m_anchor;
    // The anchor and the widgets it sits in, up to its window, watched while the popup shows: a move or
    // resize of any moves it.
    QList<QPointer<QWidget>> m_watched;
    QMetaObject::Connection m_anchorGone;
    Placement m_placement = Placement::Below;
    std::optional<QPoint> m_point;
    bool m_open = false;
    bool m_placeQueued = false;
};

} // namespace Quillmere::Tasks::App::Controls
