#include "Quillmere.Tasks.App/Shell/ShellMascot.h"

#include "Quillmere.Tasks.App/Controls/Glyphs.h"
#include "Quillmere.Tasks.App/Controls/Theme.h"
#include "Quillmere.Tasks.App/Mascot/MascotImage.h"
#include "Quillmere.Tasks.App/Mascot/MascotRules.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace Quillmere::Tasks::App {

namespace {

constexpr int GlyphSize = 48;
// The room above the texts, from the top of the list's area.
constexpr int TextsTop = 48;

} // namespace

ShellMascot::ShellMascot(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ShellMascot"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    const QColor secondary = Controls::Theme::Color(QStringLiteral("TextFillColorSecondaryBrush"), palette());

    // The picture fills the whole cell (it places itself in the corner); the texts stand centred
    // near the top of the list's own area, where the first rows would be. Both are placed by hand
    // (Apply, PlaceTexts), so they have their places before the control was ever shown or laid out.
    m_image = new Mascot::MascotImage(this);

    auto* texts = new QWidget(this);
    m_texts = texts;
    texts->setObjectName(QStringLiteral("MascotTexts"));
    texts->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* column = new QVBoxLayout(texts);
    column->setContentsMargins(0, TextsTop, 0, 0);
    column->setSpacing(8);
    m_glyphText = new QLabel(texts);
    m_glyphText->setObjectName(QStringLiteral("MascotGlyph"));
    m_glyphText->setTextFormat(Qt::PlainText);
    m_glyphText->setAlignment(Qt::AlignCenter);
    m_text = new QLabel(Strings::Get(QStringLiteral("Mascot_Empty")), texts);
    m_text->setObjectName(QStringLiteral("MascotText"));
    m_text->setTextFormat(Qt::PlainText);
    m_text->setAlignment(Qt::AlignCenter);
    for (QLabel* label : {m_glyphText, m_text}) {
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, secondary);
        label->setPalette(pal);
        label->hide();
    }
    column->addWidget(m_glyphText);
    column->addWidget(m_text);
    column->addStretch(1);
    PlaceTexts();
}

void ShellMascot::SetTextArea(QWidget* area)
{
    if (m_textArea == area)
        return;
    for (const QPointer<QWidget>& watched : std::as_const(m_watched))
        if (watched)
            watched->removeEventFilter(this);
    m_watched.clear();
    m_textArea = area;
    // The area moves inside the list view when the bar above it grows, and the list view with it when
    // the page lays out anew, in no order against this control's own move: each tells.
    for (QWidget* w = area; w && !w->isWindow(); w = w->parentWidget()) {
        w->installEventFilter(this);
        m_watched.append(w);
    }
    PlaceTexts();
}

QRect ShellMascot::TextArea() const
{
    const QWidget* top = window();
    if (!m_textArea || m_textArea->window() != top)
        return rect();
    // The area's place in the window, against the control's: the two are not parent and child.
    const QPoint at = m_textArea->mapTo(top, QPoint(0, 0)) - mapTo(top, QPoint(0, 0));
    return QRect(at, m_textArea->size()).intersected(rect());
}

void ShellMascot::PlaceTexts()
{
    const QRect area = TextArea();
    // Near the top of the area; a short area (a tall tag filter bar in a low window) keeps the texts
    // whole inside it, nearer its top.
    auto* column = static_cast<QVBoxLayout*>(m_texts->layout());
    int needed = 0;
    for (const QLabel* label : {m_glyphText, m_text})
        if (!label->isHidden())
            needed += label->sizeHint().height() + (needed > 0 ? column->spacing() : 0);
    column->setContentsMargins(0, std::clamp((area.height() - needed) / 2, 0, TextsTop), 0, 0);
    m_texts->setGeometry(area);
}

bool ShellMascot::eventFilter(QObject* watched, QEvent* event)
{
    // Only the area and the widgets it stands in are watched.
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize || event->type() == QEvent::Show)
        PlaceTexts();
    return QWidget::eventFilter(watched, event);
}

void ShellMascot::Update(const std::optional<QString>& emptyGlyph, const ListState& state)
{
    if (emptyGlyph != m_glyph) {
        m_glyph = emptyGlyph;
        const QString glyph = m_glyph.value_or(QString());
        const QPixmap drawing =
            Controls::Glyphs::Pixmap(glyph, GlyphSize, m_text->palette().color(QPalette::WindowText), devicePixelRatioF());
        if (drawing.isNull())
            m_glyphText->setText(glyph);
        else
            m_glyphText->setPixmap(drawing);
    }
    m_state = state;
    Apply();
}

void ShellMascot::Apply()
{
    const Mascot::MascotScenario scenario =
        Mascot::MascotRules::Scenario(m_state.Key, m_state.NoRows, m_state.OtherContent);
    m_image->setGeometry(rect());
    const bool shown = m_image->Show(scenario);
    m_glyphText->setVisible(m_state.Empty && m_glyph.has_value() && !shown);
    m_text->setVisible(m_state.Empty && !m_glyph.has_value() && !shown);
    PlaceTexts();
}

bool ShellMascot::IsPictureShown() const
{
    return m_image->IsShown();
}

QString ShellMascot::Text() const
{
    return m_text->text();
}

void ShellMascot::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The picture's place and whether it fits follow the size.
    Apply();
}

void ShellMascot::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    PlaceTexts();
}

} // namespace Quillmere::Tasks::App
