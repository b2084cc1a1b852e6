#pragma once

#include <QPointer>
#include <QWidget>

#include <chrono>

class QPropertyAnimation;

namespace Quillmere::Tasks::App {

// The shell page's side pane: holds the pane's content (the sidebar and the settings entry) at its
// open length and animates its own width between that length and 0. A request changes IsPaneOpen at
// once and raises PaneOpening or PaneClosing; PaneOpened or PaneClosed follow when the animation has
// run (at once, without an animation, while the pane is not visible). A request made during an
// animation turns it around. PaneToggle is the one way the program opens and closes it. UI thread.
class PaneContainer final : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int paneWidth READ PaneWidth WRITE SetPaneWidth)

public:
    static constexpr int DefaultOpenPaneLength = 264;
    static constexpr std::chrono::milliseconds DefaultDuration{200};

    // Takes the content over; starts open.
    explicit PaneContainer(QWidget* content, int openPaneLength = DefaultOpenPaneLength, QWidget* parent = nullptr);
    ~PaneContainer() override;

    bool IsPaneOpen() const { return m_open; }
    // Requests the state; nothing when it is already the requested one.
    void SetPaneOpen(bool open);
    // True until the container is being destroyed (Unloaded is raised then).
    bool IsLoaded() const { return m_loaded; }

    int OpenPaneLength() const { return m_openLength; }
    // The shown width: the open length, 0, or a value between while animating.
    int PaneWidth() const { return m_width; }
    void SetPaneWidth(int width);
    QWidget* Content() const { return m_content; }
    bool IsAnimating() const;
    void SetDuration(std::chrono::milliseconds duration);

Q_SIGNALS:
    void PaneOpening();
    void PaneOpened();
    void PaneClosing();
    void PaneClosed();
    void Unloaded();
    // Every change of the shown width (the footer's pane button follows it).
    void PaneWidthChanged(int width);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Finish();
    void PlaceContent();

    QPointer<QWidget> m_content;
    QPropertyAnimation* m_animation = nullptr;
    int m_openLength;
    int m_width;
    bool m_open = true;
    bool m_loaded = true;
};

} // namespace Quillmere::Tasks::App
