/*
 * Draws the current sync state as a flat button holding a spinner or glyph beside a text, and
 * keeps it in step with the sync host. Being shown makes showEvent subscribe to the current
 * AccountSyncHost through Follow; being hidden drops that subscription, so the display may go
 * stale until the next show redraws it. Host changes arrive as a signal and end in Show, which
 * derives ring, glyph, text and tooltip from one view. A click searches outward for the settings
 * entry and raises that entry's own Invoked signal.
 */
#include "Quillmere.Tasks.App/Shell/SyncFooterIndicator.h"

#include "Quillmere.Tasks.App/Controls/Automation.h"
#include "Quillmere.Tasks.App/Controls/Glyphs.h"
#include "Quillmere.Tasks.App/Shell/SidebarItem.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.App/Settings/AccountSyncHost.h"
#include "Quillmere.Tasks.App/Controls/SyncTexts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>

namespace Quillmere::Tasks::App::Controls {

using Sync::Client::SyncFooter;

SyncProgressRing::SyncProgressRing(QWidget* parent) : QWidget(parent), m_timer(new QTimer(this))
{
    setFixedSize(16, 16);
    m_timer->setInterval(50);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // Twelve steps of 30 degrees at 50 ms each make one turn in 600 ms; 330 + 30 wraps to 0.
        m_angle = (m_angle + 30) % 360;
        update();
    });
}

void SyncProgressRing::SetActive(bool active)
{
    m_active = active;
    if (active)
        m_timer->start();
    else
        m_timer->stop();
    // Repaints on stopping too, since the last arc would otherwise stay on screen.
    update();
}

void SyncProgressRing::paintEvent(QPaintEvent*)
{
    if (!m_active)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(palette().color(QPalette::Highlight), 2);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // The 16 px square shrinks to 12 px, which leaves the 2 px pen room to stroke 1 px outside the
    // path without being clipped.
    const QRectF circle = QRectF(rect()).adjusted(2, 2, -2, -2);
    // A quarter arc that turns; angles are in sixteenths of a degree, counter-clockwise.
    painter.drawArc(circle, -m_angle * 16, 270 * 16);
}

SyncFooterIndicator::SyncFooterIndicator(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("SyncFooterIndicator"));
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The content hides for None; the control itself stays shown so it keeps following the host.
    m_content = new QWidget(this);
    outer->addWidget(m_content);
    auto* contentLayout = new QHBoxLayout(m_content);
    contentLayout->setContentsMargins(8, 2, 8, 2);
    m_button = new QPushButton(m_content);
    m_button->setObjectName(QStringLiteral("SyncFooterButton"));
    m_button->setFlat(true);
    m_button->setCursor(Qt::PointingHandCursor);
    contentLayout->addWidget(m_button);
    auto* inner = new QHBoxLayout(m_button);
    inner->setContentsMargins(8, 4, 8, 4);
    inner->setSpacing(8);
    m_ring = new SyncProgressRing(m_button);
    m_ring->setObjectName(QStringLiteral("SyncFooterRing"));
    m_glyph = new QLabel(m_button);
    m_glyph->setObjectName(QStringLiteral("SyncFooterGlyph"));
    m_glyph->setFixedSize(16, 16);
    m_text = new QLabel(m_button);
    m_text->setObjectName(QStringLiteral("SyncFooterText"));
    m_text->setTextFormat(Qt::PlainText);
    // Mouse events pass through these children, so a press on the ring, glyph or text still
    // reaches the button.
    for (QWidget* child :
         {static_cast<QWidget*>(m_ring), static_cast<QWidget*>(m_glyph), static_cast<QWidget*>(m_text)})
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    inner->addWidget(m_ring);
    inner->addWidget(m_glyph);
    inner->addWidget(m_text, 1);
    connect(m_button, &QPushButton::clicked, this, &SyncFooterIndicator::OnClicked);
    Show({});
}

void SyncFooterIndicator::Show(const Sync::Client::SyncIndicatorView& view)
{
    const SyncFooter footer = view.Footer;
    m_content->setVisible(footer != SyncFooter::None);
    m_ring->SetActive(footer == SyncFooter::Syncing);
    m_ring->setVisible(footer == SyncFooter::Syncing);

    m_glyphText = footer == SyncFooter::Offline   ? Glyphs::Text(OfflineGlyph)
                  : footer == SyncFooter::Problem ? Glyphs::Text(ProblemGlyph)
                                                  : QString();
    const QPixmap drawing =
        m_glyphText.isEmpty()
            ? QPixmap()
            : Glyphs::Pixmap(m_glyphText, 16, palette().color(QPalette::WindowText), devicePixelRatioF());
    // Falls back to the glyph's character when no drawing came back; with no glyph, the empty text
    // also clears the previous pixmap.
    if (!drawing.isNull())
        m_glyph->setPixmap(drawing);
    else
        m_glyph->setText(m_glyphText);
    m_glyph->setVisible(!m_glyphText.isEmpty());

    const QString text = SyncTexts::Footer(footer);
    m_text->setText(text);
    Automation::SetName(m_button, text);
    // A pending count wins over a held-back reason, even a count of 0, because the test is whether
    // a value is present.
    m_button->setToolTip(view.PendingChanges
                             ? Strings::Plural(QStringLiteral("Sync_PendingChanges"), *view.PendingChanges)
                         : view.HeldBack ? SyncTexts::HeldBack(*view.HeldBack, view.HeldBackCause)
                                         : QString());
}

bool SyncFooterIndicator::IsShowing() const
{
    // isHidden reads the content's own flag, so the answer holds even while a parent is not on
    // screen.
    return !m_content->isHidden();
}

QString SyncFooterIndicator::Text() const
{
    return m_text->text();
}

QWidget* SyncFooterIndicator::SettingsEntry() const
{
    // Widens the search one ancestor at a time; findChild covers that ancestor's whole subtree, so
    // the closest enclosing match wins.
    for (QWidget* ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        if (auto* entry = ancestor->findChild<SidebarItem*>(QLatin1String(SidebarItem::SettingsItemName)))
            return entry;
    }
    return nullptr;
}

void SyncFooterIndicator::OnClicked()
{
    auto* entry = qobject_cast<SidebarItem*>(SettingsEntry());
    if (!entry)
        return;
    Q_EMIT entry->Invoked(entry);
    Q_EMIT SettingsRequested();
}

void SyncFooterIndicator::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    Follow(AccountSyncHost::Current());
}

void SyncFooterIndicator::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    Follow(nullptr);
}

void SyncFooterIndicator::Follow(AccountSyncHost* host)
{
    // With a live subscription to the same host the display is already current, so neither a
    // second connection nor a redraw is needed.
    if (host == m_host && (host == nullptr || m_subscription))
        return;
    QObject::disconnect(m_subscription);
    m_subscription = {};
    m_host = host;
    if (!host)
        return;
    // m_host is a QPointer and turns null once the host is destroyed, hence the test before use.
    m_subscription = connect(host, &AccountSyncHost::Changed, this, [this] {
        if (m_host)
            Show(m_host->Indicator());
    });
    // The signal only reports later changes, so the present state is drawn here.
    Show(host->Indicator());
}

} // namespace Quillmere::Tasks::App::Controls
