/*
 * Drives a fixed-width widget from m_width, which the animation writes through the paneWidth
 * property and SetPaneWidth clamps, applies and announces. SetPaneOpen records the requested state
 * and starts the run; Finish, reached from the animation's finished signal or called directly,
 * reads that state again to settle the width and choose the last signal.
 */
#include "Quillmere.Tasks.App/Shell/PaneContainer.h"

#include <QPropertyAnimation>
#include <QResizeEvent>

namespace Quillmere::Tasks::App {

PaneContainer::PaneContainer(QWidget* content, int openPaneLength, QWidget* parent)
    : QWidget(parent), m_content(content), m_openLength(openPaneLength), m_width(openPaneLength)
{
    setObjectName(QStringLiteral("SidebarView"));
    // Set directly, since SetPaneWidth would return early: m_width already holds the open length.
    setFixedWidth(m_width);
    if (content) {
        content->setParent(this);
        content->setFixedWidth(m_openLength);
        content->show();
    }
    m_animation = new QPropertyAnimation(this, "paneWidth", this);
    m_animation->setDuration(int(DefaultDuration.count()));
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animation, &QPropertyAnimation::finished, this, &PaneContainer::Finish);
}

PaneContainer::~PaneContainer()
{
    // Cleared before Unloaded is raised, so a slot that asks IsLoaded gets false; child objects
    // still exist during this body.
    m_loaded = false;
    m_animation->stop();
    Q_EMIT Unloaded();
}

void PaneContainer::SetPaneOpen(bool open)
{
    if (open == m_open)
        return;
    m_open = open;
    if (open)
        Q_EMIT PaneOpening();
    else
        Q_EMIT PaneClosing();
    const int target = open ? m_openLength : 0;
    // A run stopped midway emits no finished signal, so a transition that is turned around reports
    // no completion. The new run starts at the shown width: reopening at 100 of 264 goes from 100
    // to 264, over the full duration.
    m_animation->stop();
    if (!isVisible() || m_animation->duration() <= 0) {
        SetPaneWidth(target);
        Finish();
        return;
    }
    m_animation->setStartValue(m_width);
    m_animation->setEndValue(target);
    m_animation->start();
}

void PaneContainer::Finish()
{
    SetPaneWidth(m_open ? m_openLength : 0);
    if (m_open)
        Q_EMIT PaneOpened();
    else
        Q_EMIT PaneClosed();
}

void PaneContainer::SetPaneWidth(int width)
{
    width = qBound(0, width, m_openLength);
    if (width == m_width)
        return;
    m_width = width;
    setFixedWidth(width);
    PlaceContent();
    Q_EMIT PaneWidthChanged(width);
}

bool PaneContainer::IsAnimating() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

void PaneContainer::SetDuration(std::chrono::milliseconds duration)
{
    m_animation->setDuration(int(duration.count()));
}

void PaneContainer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    PlaceContent();
}

void PaneContainer::PlaceContent()
{
    if (!m_content)
        return;
    // The content keeps its open length and slides out to the left as the pane narrows.
    m_content->setGeometry(m_width - m_openLength, 0, m_openLength, height());
    m_content->setVisible(m_width > 0);
}

} // namespace Quillmere::Tasks::App
