#include "Quillmere.Tasks.App/Controls/HeaderTextsRow.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.App/Controls/Theme.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>

namespace Quillmere::Tasks::App::Controls {

HeaderTextsRow::HeaderTextsRow(QWidget* lead, QWidget* texts, QWidget* trail, QWidget* parent)
    : QWidget(parent), m_grid(new QGridLayout(this)), m_lead(lead), m_texts(texts), m_trail(trail)
{
    if (!lead)
        throw Foundation::ArgumentNullException(QStringLiteral("lead"));
    if (!texts)
        throw Foundation::ArgumentNullException(QStringLiteral("texts"));
    if (!trail)
        throw Foundation::ArgumentNullException(QStringLiteral("trail"));
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->addWidget(m_lead, 0, 0);
    m_grid->addWidget(m_texts, 0, 1);
    m_grid->addWidget(m_trail, 0, 2, Qt::AlignRight);
    m_grid->setColumnStretch(1, 1);
    // Beside the buttons the texts give way rather than widen the window; Place moves them below
    // before they would be cut.
    m_texts->setMinimumWidth(1);
}

bool HeaderTextsRow::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    // A text or a button changed its width.
    if (event->type() == QEvent::LayoutRequest)
        Place();
    return handled;
}

void HeaderTextsRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Place();
}

int HeaderTextsRow::TextsWidth() const
{
    // A label that wraps asks for less than its one line: its line is what it needs beside the buttons.
    int width = m_texts->sizeHint().width();
    for (const QLabel* label : m_texts->findChildren<QLabel*>())
        if (label->wordWrap() && !label->isHidden()) {
            const QMargins margins = label->contentsMargins();
            const int line = Theme::TextWidth(label->fontMetrics(), label->text()) + margins.left() + margins.right() +
                             2 * label->margin();
            width += qMax(0, line - label->sizeHint().width());
        }
    return width;
}

void HeaderTextsRow::Place()
{
    const int spacing = qMax(0, m_grid->horizontalSpacing());
    const int texts = TextsWidth();
    const bool below = m_lead->sizeHint().width() + m_trail->sizeHint().width() + texts + 2 * spacing > width();
    if (below != m_below) {
        m_below = below;
        m_grid->removeWidget(m_texts);
        if (below)
            m_grid->addWidget(m_texts, 1, 0, 1, 3);
        else
            m_grid->addWidget(m_texts, 0, 1);
    }
    // Texts longer than their own line wrap between their words.
    const bool wrap = below && texts > width();
    if (wrap != m_wrapped) {
        m_wrapped = wrap;
        for (QLabel* label : m_texts->findChildren<QLabel*>())
            label->setWordWrap(wrap);
    }
}

} // namespace Quillmere::Tasks::App::Controls
