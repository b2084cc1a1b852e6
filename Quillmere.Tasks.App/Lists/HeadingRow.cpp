/*
 * Shows a project heading and lets its title be edited in place. The model's IsEditing decides
 * which face is up: Render shows the line edit while it is set, and paintEvent draws the title
 * otherwise. A click on the title only sets that flag, and the resulting propertyChanged brings up
 * the box and its focus. Keys and focus changes of the box arrive through eventFilter, which ends
 * the edit by raising a signal on the model.
 */
#include "Quillmere.Tasks.App/Lists/HeadingRow.h"

#include "Quillmere.Tasks.App/Controls/Automation.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.App/Controls/Theme.h"
#include "Quillmere.Tasks.App/Lists/HeadingItem.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QTimer>

namespace Quillmere::Tasks::App::Controls {

namespace {

constexpr int Pad = 8;
constexpr int RowHeight = 40;

QFont TitleFont(const QWidget* w)
{
    QFont font = Theme::Font(QStringLiteral("BodyTextBlockFontSize"), w->font());
    font.setWeight(QFont::DemiBold);
    return font;
}

// A heading's title is the accent moved just far enough from the grounds it stands on (the rows' base,
// and the selection once it is selected) to read at 4.5:1 on both: it is small text, bold or not, and the
// accent itself read 4:1 on the dark base, 3:1 on the dark selection and 3.6:1 on the light one. The
// accent stays recognisable: lighter on dark, darker on light.
QColor TitleInk(const QPalette& palette)
{
    constexpr double TitleContrast = 4.5;
    return Theme::ReadableOn(
        Theme::Color(QStringLiteral("AccentFillColorDefaultBrush"), palette),
        {palette.color(QPalette::Base), Theme::Color(QStringLiteral("ListViewItemBackgroundSelected"), palette)},
        TitleContrast);
}

} // namespace

HeadingRow::HeadingRow(QWidget* parent) : QWidget(parent), m_editor(new QLineEdit(this))
{
    m_editor->hide();
    m_editor->setObjectName(QStringLiteral("HeadingTitleBox"));
    m_editor->setAccessibleName(Strings::Get(QStringLiteral("Heading_TitleBox.Name")));
    // Without the filter the row would not see Enter, Escape or the loss of focus, since those
    // events go to the box.
    m_editor->installEventFilter(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void HeadingRow::SetItem(HeadingItem* item)
{
    if (item == m_item)
        return;
    disconnect(m_subscription);
    m_item = item;
    if (item)
        m_subscription = connect(item, &HeadingItem::propertyChanged, this, [this] { Render(); });
    Render();
}

QRect HeadingRow::TitleRect() const
{
    if (!m_item)
        return {};
    const QFontMetrics metrics(TitleFont(this));
    const int available = qMax(0, width() - 2 * Pad);
    // The area ends with the text, so a click to the right of a short title does not start an
    // edit. In a row 300 wide, 284 is available, and a title 90 wide gives a rectangle from 8 that
    // is 90 wide and 24 high.
    const int textWidth = qMin(Theme::TextWidth(metrics, m_item->Title()), available);
    return QRect(Pad, 12, textWidth, RowHeight - 16);
}

int HeadingRow::heightForWidth(int) const
{
    return RowHeight;
}

QSize HeadingRow::sizeHint() const
{
    return {200, RowHeight};
}

void HeadingRow::Render()
{
    if (!m_item) {
        m_editor->hide();
        update();
        return;
    }
    const bool editing = m_item->IsEditing();
    m_editor->setVisible(editing);
    if (editing) {
        // A text that already matches is left alone, because setText would clear the box's undo
        // history.
        if (m_editor->text() != m_item->Title())
            m_editor->setText(m_item->Title());
        // Focus waits for the event loop, so the click that started the edit is fully handled
        // first. With this as context, the call is dropped if the row is destroyed before then.
        QTimer::singleShot(0, this, [this] { FocusEditor(); });
    }
    Automation::SetName(this, m_item->Title().isEmpty() ? Strings::Get(QStringLiteral("Heading_Placeholder"))
                                                        : m_item->Title());
    update();
}

void HeadingRow::FocusEditor()
{
    // The edit may have ended or the item gone between queueing the call and running it.
    if (!m_item || !m_item->IsEditing())
        return;
    if (!m_editor->isVisible()) {
        // not on screen yet: try again once the box is shown
        m_focusWhenShown = true;
        return;
    }
    m_focusWhenShown = false;
    m_editor->setFocus(Qt::OtherFocusReason);
    m_editor->setCursorPosition(static_cast<int>(m_editor->text().size()));
}

void HeadingRow::Finish()
{
    if (!m_item)
        return;
    // The outcome is only signalled. IsEditing stays set, and the box open, until a listener of
    // the model clears it.
    const QString title = m_editor->text().trimmed();
    if (!title.isEmpty())
        m_item->RaiseCommitted(title);
    else
        m_item->CancelEdit();
}

bool HeadingRow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_editor)
        return false;
    switch (event->type()) {
    case QEvent::Show:
        // Picks up the focus request that FocusEditor had to put off, again through the event loop
        // so that showing is complete.
        if (m_focusWhenShown) {
            m_focusWhenShown = false;
            QTimer::singleShot(0, this, [this] { FocusEditor(); });
        }
        break;
    case QEvent::KeyPress:
        if (m_item && m_item->IsEditing()) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                Finish();
                // True consumes the key, so neither the box nor the row's parents act on it as
                // well.
                return true;
            }
            if (key->key() == Qt::Key_Escape) {
                m_item->CancelEdit();
                return true;
            }
        }
        break;
    case QEvent::FocusOut:
        // Hiding the box at the end of an edit also takes its focus away. IsEditing is already
        // false by then, which keeps the title from being committed a second time.
        if (m_item && m_item->IsEditing())
            Finish();
        break;
    default:
        break;
    }
    return false;
}

void HeadingRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The box reaches 2 pixels past the title area on both sides: in a row 300 wide the title
    // spans 8 to 292 and the box 6 to 294.
    m_editor->setGeometry(Pad - 2, 6, qMax(0, width() - 2 * Pad + 4), RowHeight - 10);
}

void HeadingRow::paintEvent(QPaintEvent*)
{
    if (!m_item)
        return;
    QPainter painter(this);
    const QPalette& pal = palette();
    const QColor rule = Theme::Color(QStringLiteral("ControlStrokeColorDefaultBrush"), pal);
    painter.setPen(QPen(rule, 1));
    painter.drawLine(Pad, RowHeight - 3, width() - Pad, RowHeight - 3);
    // The rule above is drawn in both states; the title is left out during an edit because the box
    // stands in its place.
    if (m_item->IsEditing())
        return;
    const QFont font = TitleFont(this);
    painter.setFont(font);
    painter.setPen(TitleInk(pal));
    const QRect area(Pad, 12, qMax(0, width() - 2 * Pad), RowHeight - 16);
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QFontMetrics(font).elidedText(m_item->Title(), Qt::ElideRight, area.width()));
}

void HeadingRow::mousePressEvent(QMouseEvent* event)
{
    if (m_item && !m_item->IsEditing() && event->button() == Qt::LeftButton &&
        TitleRect().contains(event->position().toPoint())) {
        m_titlePressed = true;
        event->accept();
        return;
    }
    event->ignore();
}

void HeadingRow::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_titlePressed) {
        event->ignore();
        return;
    }
    m_titlePressed = false;
    event->accept();
    // Setting the flag is enough: the model's notification runs Render, which opens the box.
    // Letting go outside the title leaves the heading as it was.
    if (m_item && TitleRect().contains(event->position().toPoint()))
        m_item->SetIsEditing(true);
}

} // namespace Quillmere::Tasks::App::Controls
