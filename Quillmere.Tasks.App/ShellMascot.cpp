/*
 * Shows a centred, muted text while the bound list is empty; it starts hidden, and Update alone
 * switches it on or off by the listEmpty flag, whatever the glyph.
 */
#include "Quillmere.Tasks.App/ShellMascot.h"

#include "Quillmere.Tasks.App/Controls/Theme.h"
#include "Quillmere.Tasks.App/Strings.h"

#include <QLabel>
#include <QVBoxLayout>

namespace Quillmere::Tasks::App {

ShellMascot::ShellMascot(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ShellMascot"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 48, 0, 48);
    m_text = new QLabel(Strings::Get(QStringLiteral("Mascot_Empty")), this);
    m_text->setObjectName(QStringLiteral("MascotText"));
    m_text->setTextFormat(Qt::PlainText);
    m_text->setAlignment(Qt::AlignCenter);
    // Changes a copy of the label's palette, so the secondary colour, looked up once here, applies
    // to the label and not to this widget.
    QPalette pal = m_text->palette();
    pal.setColor(QPalette::WindowText,
                 Controls::Theme::Color(QStringLiteral("TextFillColorSecondaryBrush"), palette()));
    m_text->setPalette(pal);
    layout->addWidget(m_text);
    hide();
}

void ShellMascot::Update(const std::optional<QString>& emptyGlyph, bool listEmpty)
{
    m_glyph = emptyGlyph;
    setVisible(listEmpty);
}

QString ShellMascot::Text() const
{
    return m_text->text();
}

} // namespace Quillmere::Tasks::App
