#pragma once

#include "Quillmere.Tasks.App/Logging/AppLog.h"
#include "Quillmere.Tasks.App/Motion/IMotionSettings.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>

class QWidget;

namespace Quillmere::Foundation {
class TimeProvider;
}

namespace Quillmere::Tasks::App::Motion {

// Grows a list row's card host when its card opens and shrinks it when the card closes. The host is
// the widget inside the row that holds the card (its fixed height is what the row lays out); the
// surface is the card, measured at the host's width. The host is its own clip: the card is its child
// and never paints outside it.
//
// Opening sets the host at once to the height it had as a row (when it was collapsed) and animates
// to the card's height; while open, every later height change of the card animates the same way.
// Closing animates to the row's height in one batch (a new generation) and then collapses the host;
// the animation's end or, failing that, a 500 ms deadline (logged as event 473 on the "Card" logger)
// finishes it. With animations off every change is immediate and a close collapses the host at once.
// UI thread only; it is a child of the host.
class CardSizeMotion final : public QObject {
    Q_OBJECT

public:
    // Without settings it reads the desktop's flag; without a logger it takes the "Card" logger;
    // without a time provider, the system's.
    CardSizeMotion(QWidget* host, QWidget* surface, IMotionSettings* settings = nullptr, Logging::Logger logger = {},
                   Foundation::TimeProvider* time = nullptr);

    // The card opens (true) or closes with the height the row measured for that state.
    void Show(bool open, int targetHeight);
    // The row shows another item: everything stops, the host is closed and collapsed at height 0.
    void Reset();

    // The host's left and right margins in its parent: a host not yet laid out (width 0) takes the
    // parent's width minus these.
    void SetHostMargins(int left, int right);

    bool IsOpen() const { return m_open; }
    int TargetHeight() const { return m_targetHeight; }
    int BatchGeneration() const { return m_batchGeneration; }
    // The running closing animation (the batch), or none.
    QVariantAnimation* ClosingBatch() const { return m_batch; }
    // The animation of a height change while open, or none.
    QVariantAnimation* HeightAnimation() const { return m_heightAnimation; }
    bool AnimationsEnabled() const;

Q_SIGNALS:
    // The host's height or visibility changed: its row answers another height now.
    void HostHeightChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CancelBatch();
    void StopMotion();
    void Measure();
    void SetHostHeight(int height);
    void Collapse();
    void StartClosing();
    void FinishClosing(QVariantAnimation* batch);
    void OnDeadline(QTimer* timer);
    void OnSettingsChanged();

    QPointer<QWidget> m_host;
    QPointer<QWidget> m_surface;
    QPointer<IMotionSettings> m_settings;
    Logging::Logger m_logger;
    Foundation::TimeProvider* m_time;
    QPointer<QVariantAnimation> m_batch;
    QPointer<QTimer> m_deadline;
    QPointer<QVariantAnimation> m_heightAnimation;
    int m_targetHeight = 0;
    int m_batchGeneration = 0;
    bool m_open = false;
    // height changes while open animate (set by an animated opening)
    bool m_implicit = false;
    bool m_measuring = false;
    int m_marginLeft = 0;
    int m_marginRight = 0;
};

} // namespace Quillmere::Tasks::App::Motion
