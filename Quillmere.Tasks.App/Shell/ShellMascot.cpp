#include "Quillmere.Tasks.App/Shell/ShellMascot.h"

#include "Quillmere.Tasks.App/Controls/Glyphs.h"
#include "Quillmere.Tasks.App/Controls/Theme.h"
#include "Quillmere.Tasks.App/Mascot/MascotImage.h"
#include "Quillmere.Tasks.App/Mascot/MascotRules.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace Quillmere::Tasks::App {

namespace {

constexpr int GlyphSize = 48;

} // namespace

ShellMascot::ShellMascot(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ShellMascot"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    const QColor secondary = Controls::Theme::Color(QStringLiteral("TextFillColorSecondaryBrush"), palette());

    // The picture fills the whole cell (it places itself in the corner); the texts stand centred
    // near the top of the list, where the first rows would be.
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    // The picture is placed by hand over the whole control (Apply), so it has its size before the
    // control was ever shown or laid out.
    m_image = new Mascot::MascotImage(this);

    auto* texts = new QWidget(this);
    texts->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* column = new QVBoxLayout(texts);
    column->setContentsMargins(0, 48, 0, 48);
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
    grid->addWidget(texts, 0, 0);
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

} // namespace Quillmere::Tasks::App
