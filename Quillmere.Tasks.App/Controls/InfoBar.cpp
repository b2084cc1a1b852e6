/*
 * Shows a tinted strip with a title, a message, an action button and a close button. The child
 * widgets are created late, when the bar is first shown or one of its buttons is asked for. Until
 * then the setters only store their values, which Build reads; afterwards they also update the
 * widgets. Open and Close keep an open flag beside the visibility, and Closed is raised when an
 * open bar is closed.
 */
#include "Quillmere.Tasks.App/Controls/InfoBar.h"

#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.App/Controls/ToolTipText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QToolButton>

namespace Quillmere::Tasks::App::Controls {

InfoBar::InfoBar(QWidget* parent) : QWidget(parent)
{
    // Fills the widget with its Window colour, the one ApplySeverity mixes.
    setAutoFillBackground(true);
    ApplySeverity();
    // An explicit hide keeps the bar hidden when its parent is shown.
    QWidget::setVisible(false);
}

void InfoBar::Build()
{
    if (m_built)
        return;
    m_built = true;
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 8, 8, 8);
    layout->setSpacing(12);

    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("InfoBarTitle"));
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    m_title->setText(m_titleText);
    // An empty title or action text hides its widget, so it takes no room in the layout.
    m_title->setVisible(!m_titleText.isEmpty());
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("InfoBarMessage"));
    m_message->setWordWrap(true);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_message->setText(m_messageText);
    m_action = new QPushButton(this);
    m_action->setObjectName(QStringLiteral("InfoBarAction"));
    m_action->setText(m_actionText);
    m_action->setVisible(!m_actionText.isEmpty());
    m_close = new QToolButton(this);
    m_close->setObjectName(QStringLiteral("InfoBarClose"));
    m_close->setText(QStringLiteral("\u2715"));
    m_close->setAutoRaise(true);
    m_close->setAccessibleName(Strings::Get(QStringLiteral("InfoBar_Close")));
    m_close->setToolTip(ToolTipText::Plain(m_close->accessibleName()));
    if (!m_closable)
        m_close->setVisible(false);

    layout->addWidget(m_title, 0, Qt::AlignTop);
    layout->addWidget(m_message, 1);
    layout->addWidget(m_action, 0, Qt::AlignTop);
    layout->addWidget(m_close, 0, Qt::AlignTop);

    // The action's click does not close the bar here; the close button goes through Close and so
    // also raises Closed.
    connect(m_action, &QPushButton::clicked, this, &InfoBar::ActionInvoked);
    connect(m_close, &QToolButton::clicked, this, &InfoBar::Close);
}

QPushButton* InfoBar::ActionButton() const
{
    // The button may be asked for before the bar was ever shown, so it is built on demand and the
    // result is not null.
    const_cast<InfoBar*>(this)->Build();
    return m_action;
}

QToolButton* InfoBar::CloseButton() const
{
    const_cast<InfoBar*>(this)->Build();
    return m_close;
}

void InfoBar::setVisible(bool visible)
{
    // show() and hide() come through here as well. Building before the base call lets the new
    // children appear together with the bar.
    if (visible)
        Build();
    QWidget::setVisible(visible);
}

void InfoBar::SetSeverity(Severity severity)
{
    m_severity = severity;
    ApplySeverity();
}

void InfoBar::SetTitle(const QString& title)
{
    m_titleText = title;
    if (m_built) {
        m_title->setText(title);
        m_title->setVisible(!title.isEmpty());
    }
}

QString InfoBar::Title() const
{
    return m_titleText;
}

void InfoBar::SetMessage(const QString& message)
{
    m_messageText = message;
    if (m_built)
        m_message->setText(message);
}

QString InfoBar::Message() const
{
    return m_messageText;
}

void InfoBar::SetActionText(const QString& text)
{
    m_actionText = text;
    if (m_built) {
        m_action->setText(text);
        m_action->setVisible(!text.isEmpty());
    }
}

void InfoBar::SetClosable(bool closable)
{
    m_closable = closable;
    if (m_built)
        m_close->setVisible(closable);
}

void InfoBar::Open()
{
    m_open = true;
    setVisible(true);
}

void InfoBar::Close()
{
    // Only a bar marked open by Open gets past this, so a second Close raises no second signal.
    if (!m_open)
        return;
    // Cleared before Closed is raised, so a handler may call Open again and the bar stays open.
    m_open = false;
    setVisible(false);
    Q_EMIT Closed();
}

void InfoBar::ApplySeverity()
{
    // Soft tints that read on light and dark palettes alike; the text keeps the palette's colour.
    QColor tint;
    switch (m_severity) {
    case Severity::Informational:
        tint = QColor(66, 133, 244, 40);
        break;
    case Severity::Success:
        tint = QColor(52, 168, 83, 40);
        break;
    case Severity::Warning:
        tint = QColor(251, 188, 5, 60);
        break;
    case Severity::Error:
        tint = QColor(234, 67, 53, 50);
        break;
    }
    QPalette palette = this->palette();
    const QColor base = palette.color(QPalette::Window);
    // The tint's alpha is its share of the mix, and the result is opaque. Informational has 40 /
    // 255, about 0.16: over a white base, red becomes 255 * 0.84 + 66 * 0.16, about 225.
    const double a = tint.alphaF();
    palette.setColor(QPalette::Window, QColor::fromRgbF(base.redF() * (1 - a) + tint.redF() * a,
                                                        base.greenF() * (1 - a) + tint.greenF() * a,
                                                        base.blueF() * (1 - a) + tint.blueF() * a));
    setPalette(palette);
}

} // namespace Quillmere::Tasks::App::Controls
