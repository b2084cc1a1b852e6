#pragma once

#include <QFrame>
#include <QPointer>
#include <QString>

class QVBoxLayout;

namespace Quillmere::Tasks::App::Controls {

// A light-dismiss popup frame anchored at a widget: the pickers and small flyouts of the program sit
// in one. It is a Qt::Popup window, so a click outside or Escape closes it; opened and closed are
// raised once per showing, whatever closed it. A popup closes with its anchor, always: when the anchor
// (or anything it sits in) hides or is destroyed while the popup is open, the popup closes too, so
// nothing is left floating where a closed card or row used to be. Made with a source name, it
// registers itself with the popup journal under that name.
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

    // Shows the popup at the anchor's edge, flipped to the other edge when the screen has no room,
    // and kept inside the anchor's screen. A null anchor shows it at the cursor.
    void ShowAt(QWidget* anchor, Placement placement = Placement::Below);
    QWidget* Anchor() const { return m_anchor; }
    bool IsOpen() const { return m_open; }

Q_SIGNALS:
    void opened();
    void closed();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Follow(QWidget* anchor);
    void CloseWithAnchor();

    QVBoxLayout* m_layout;
    QPointer<QWidget> m_content;
    QPointer<QWidget> m_anchor;
    QMetaObject::Connection m_anchorGone;
    bool m_open = false;
};

} // namespace Quillmere::Tasks::App::Controls
