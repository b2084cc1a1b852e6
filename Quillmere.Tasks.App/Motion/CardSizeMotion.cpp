/*
 * Keeps a host widget's fixed height in step with a card that opens, changes size or closes. Show
 * and Reset record the state, Measure turns that state and the host's width into a height, and
 * SetHostHeight applies it at once or through m_heightAnimation. A close runs in m_batch instead,
 * and while that is set SetHostHeight does nothing, so code that needs another height must call
 * CancelBatch first. Events from both widgets lead back through eventFilter into Measure, so
 * repeated measurements have to settle on the same height.
 */
#include "Quillmere.Tasks.App/Motion/CardSizeMotion.h"

#include "Quillmere.Foundation/TimeProvider.h"
#include "Quillmere.Tasks.App/Motion/LinuxMotionSettings.h"
#include "Quillmere.Tasks.App/Motion/MotionTiming.h"

#include <QEvent>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

namespace Quillmere::Tasks::App::Motion {

// The fallback settings object is a child of this one, while a passed one is not owned. The time
// provider is held as a raw pointer and must outlive this object.
CardSizeMotion::CardSizeMotion(QWidget* host, QWidget* surface, IMotionSettings* settings, Logging::Logger logger,
                               Foundation::TimeProvider* time)
    : QObject(host), m_host(host), m_surface(surface), m_settings(settings ? settings : new LinuxMotionSettings(this)),
      m_logger(logger ? std::move(logger) : Logging::AppLog::For(QStringLiteral("Card"))),
      m_time(time ? time : &Foundation::TimeProvider::System())
{
    connect(m_settings, &IMotionSettings::Changed, this, &CardSizeMotion::OnSettingsChanged);
    if (host)
        host->installEventFilter(this);
    if (surface)
        surface->installEventFilter(this);
}

bool CardSizeMotion::AnimationsEnabled() const
{
    // Settings that have been destroyed leave a null QPointer, which counts as animations off.
    return m_settings && m_settings->AnimationsEnabled();
}

void CardSizeMotion::SetHostMargins(int left, int right)
{
    m_marginLeft = left;
    m_marginRight = right;
}

bool CardSizeMotion::eventFilter(QObject* watched, QEvent* event)
{
    const auto type = event->type();
    // a child's size change reaches the host as a layout request
    if ((watched == m_host && (type == QEvent::Resize || type == QEvent::Show || type == QEvent::LayoutRequest)) ||
        (watched == m_surface && type == QEvent::LayoutRequest))
        Measure();
    // The event is only observed; returning false lets the widget handle it as usual.
    return false;
}

void CardSizeMotion::Show(bool open, int targetHeight)
{
    if (!m_host)
        return;
    CancelBatch();
    m_open = open;
    m_targetHeight = qMax(0, targetHeight);

    const bool wasCollapsed = m_host->isHidden();
    if (wasCollapsed) {
        StopMotion();
        // With a row height of 40 and a card of 180, the host appears at 40 and the Measure below
        // then animates it from 40 to 180.
        m_host->setFixedHeight(m_targetHeight);
        // the show event would measure before the new state is in place
        m_measuring = true;
        m_host->show();
        m_measuring = false;
        Q_EMIT HostHeightChanged();
    }
    if (m_surface)
        m_surface->setAttribute(Qt::WA_TransparentForMouseEvents, !open);

    if (AnimationsEnabled()) {
        if (open) {
            // This only marks the mode; the opening animation starts when Measure reaches
            // SetHostHeight.
            m_implicit = true;
        } else {
            m_implicit = false;
            StartClosing();
        }
    } else {
        StopMotion();
    }

    Measure();

    // This follows Measure because Measure skips a hidden host and could no longer set the row's
    // height.
    if (!open && !AnimationsEnabled())
        Collapse();
}

void CardSizeMotion::Reset()
{
    CancelBatch();
    StopMotion();
    m_open = false;
    m_targetHeight = 0;
    if (m_host) {
        // Hidden first, so that Measure, which skips a hidden host, does not react to the change
        // to height 0.
        m_host->hide();
        m_host->setFixedHeight(0);
    }
    Q_EMIT HostHeightChanged();
}

void CardSizeMotion::StartClosing()
{
    ++m_batchGeneration;
    auto* batch = new QVariantAnimation(this);
    batch->setDuration(static_cast<int>(MotionTiming::CardClosing.count()));
    batch->setEasingCurve(MotionTiming::Easing());
    batch->setStartValue(m_host->height());
    batch->setEndValue(m_targetHeight);
    connect(batch, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        if (m_host && m_host->height() != value.toInt()) {
            m_host->setFixedHeight(value.toInt());
            Q_EMIT HostHeightChanged();
        }
    });
    connect(batch, &QAbstractAnimation::finished, this, [this, batch] { FinishClosing(batch); });
    // Stored before start, so that a resize raised by a step finds the batch in SetHostHeight and
    // leaves the height alone.
    m_batch = batch;
    batch->start();

    auto* deadline = new QTimer(this);
    deadline->setSingleShot(true);
    deadline->setInterval(MotionTiming::ClosingDeadline);
    connect(deadline, &QTimer::timeout, this, [this, deadline] { OnDeadline(deadline); });
    m_deadline = deadline;
    deadline->start();
}

void CardSizeMotion::OnDeadline(QTimer* timer)
{
    if (timer != m_deadline)
        return; // a forgotten timer
    Logging::AppLog::CardClosingDeadline(m_logger, m_batchGeneration, m_time->UtcNow());
    FinishClosing(m_batch);
}

void CardSizeMotion::FinishClosing(QVariantAnimation* batch)
{
    // The batch is compared by identity; OnDeadline passes m_batch itself and so gets through.
    if (batch != m_batch)
        return; // the end of an older batch
    CancelBatch();
    if (m_open)
        return;
    StopMotion();
    Collapse();
}

void CardSizeMotion::CancelBatch()
{
    if (m_deadline) {
        m_deadline->stop();
        // Deletion is deferred because this can run inside the timer's own timeout signal, or the
        // animation's finished signal below.
        m_deadline->disconnect(this);
        m_deadline->deleteLater();
        m_deadline = nullptr;
    }
    if (m_batch) {
        QVariantAnimation* batch = m_batch;
        // The pointer is cleared and the signals are cut before stop, so nothing the stop emits
        // can re-enter this object.
        m_batch = nullptr;
        batch->disconnect(this);
        batch->stop();
        batch->deleteLater();
    }
}

void CardSizeMotion::StopMotion()
{
    // Cleared before SetHostHeight is called below, which would otherwise start a new animation.
    // An opening from 40 to 180 that stands at 90 therefore jumps to 180.
    m_implicit = false;
    if (m_heightAnimation) {
        QVariantAnimation* animation = m_heightAnimation;
        m_heightAnimation = nullptr;
        animation->disconnect(this);
        const int end = animation->endValue().toInt();
        animation->stop();
        animation->deleteLater();
        SetHostHeight(end);
    }
}

void CardSizeMotion::Collapse()
{
    if (m_host && !m_host->isHidden()) {
        m_host->hide();
        Q_EMIT HostHeightChanged();
    }
}

void CardSizeMotion::Measure()
{
    // Resizing the widgets below can raise events that call Measure again; the flag stops that
    // recursion.
    if (m_measuring || !m_host || m_host->isHidden())
        return;
    int width = m_host->width();
    // With a parent 400 wide and margins of 12 and 8, the card is measured at 380.
    if (width <= 0 && m_host->parentWidget())
        width = m_host->parentWidget()->width() - m_marginLeft - m_marginRight;
    if (width <= 0)
        return;
    m_measuring = true;
    // A closed card takes the row's height, and its surface keeps the size it last had.
    int height = m_targetHeight;
    if (m_open && m_surface) {
        if (m_surface->width() != width)
            m_surface->resize(width, m_surface->height());
        height = m_surface->hasHeightForWidth() ? m_surface->heightForWidth(width) : m_surface->sizeHint().height();
        // A widget without a layout reports a size hint of -1, which must not become a fixed
        // height.
        height = qMax(0, height);
        if (m_surface->height() != height)
            m_surface->resize(width, height);
    }
    SetHostHeight(height);
    m_measuring = false;
}

void CardSizeMotion::SetHostHeight(int height)
{
    if (!m_host)
        return;
    if (m_batch)
        return; // the closing batch drives the height
    if (m_implicit && m_open) {
        const int from = m_host->height();
        // Each animation step resizes the host and so measures again; an unchanged destination
        // lets the running animation continue instead of restarting it.
        if (m_heightAnimation && m_heightAnimation->endValue().toInt() == height)
            return;
        if (from == height && !m_heightAnimation)
            return;
        if (!m_heightAnimation) {
            auto* animation = new QVariantAnimation(this);
            animation->setDuration(static_cast<int>(MotionTiming::CardOpening.count()));
            animation->setEasingCurve(MotionTiming::Easing());
            connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
                if (m_host && m_host->height() != value.toInt()) {
                    m_host->setFixedHeight(value.toInt());
                    Q_EMIT HostHeightChanged();
                }
            });
            connect(animation, &QAbstractAnimation::finished, this, [this, animation] {
                if (animation == m_heightAnimation) {
                    m_heightAnimation = nullptr;
                    animation->deleteLater();
                }
            });
            m_heightAnimation = animation;
        }
        // A new destination restarts from the present height with the full duration: on the way
        // from 40 to 180, a change to 220 at height 90 runs from 90 to 220.
        m_heightAnimation->stop();
        m_heightAnimation->setStartValue(from);
        m_heightAnimation->setEndValue(height);
        m_heightAnimation->start();
        return;
    }
    // A layout may have given the host this height without fixing it, so the minimum height is
    // compared as well.
    if (m_host->height() != height || m_host->minimumHeight() != height) {
        m_host->setFixedHeight(height);
        Q_EMIT HostHeightChanged();
    }
}

void CardSizeMotion::OnSettingsChanged()
{
    // Turning animations on changes nothing right away: m_implicit is set only by Show, so a card
    // opened without animation keeps resizing at once until it is shown again.
    if (AnimationsEnabled())
        return;
    CancelBatch();
    StopMotion();
    if (!m_open)
        Collapse();
}

} // namespace Quillmere::Tasks::App::Motion
