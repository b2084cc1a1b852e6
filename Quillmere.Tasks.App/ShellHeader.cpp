/*
 * Builds the header row (icon, progress mark, title, view switcher) with a search bar beneath it,
 * and fills the first three through Show. The switcher and the search bar start hidden and are not
 * touched by Show; callers reach them through the accessors. Hidden widgets take no room in the
 * layouts, so the title moves left when neither icon nor progress is shown.
 */
#include "Quillmere.Tasks.App/ShellHeader.h"

#include "Quillmere.Tasks.App/Controls/AreaIcon.h"
#include "Quillmere.Tasks.App/Controls/ProjectProgressGlyph.h"
#include "Quillmere.Tasks.App/Controls/Theme.h"
#include "Quillmere.Tasks.App/Controls/ViewSwitcher.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace Quillmere::Tasks::App {

ShellHeader::ShellHeader(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ShellHeader"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto* row = new QHBoxLayout();
    row->setSpacing(12);
    m_icon = new Controls::AreaIcon(this);
    m_icon->setObjectName(QStringLiteral("HeaderIcon"));
    m_icon->SetIconSize(24);
    m_icon->hide();
    m_progress = new Controls::ProjectProgressGlyph(this);
    m_progress->setObjectName(QStringLiteral("HeaderProgress"));
    m_progress->setFixedSize(22, 22);
    m_progress->hide();
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("TitleText"));
    m_title->setTextFormat(Qt::PlainText);
    QFont title = Controls::Theme::Font(QStringLiteral("SubtitleTextBlockFontSize"), font());
    // Replaces the size that came with the theme font; the family and other traits stay.
    title.setPixelSize(26);
    title.setWeight(QFont::DemiBold);
    m_title->setFont(title);
    m_switcher = new Controls::ViewSwitcher(this);
    m_switcher->setObjectName(QStringLiteral("ViewSwitcher"));
    m_switcher->hide();
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    row->addWidget(m_progress, 0, Qt::AlignVCenter);
    // Only the title stretches, which pushes the switcher to the right edge.
    row->addWidget(m_title, 1, Qt::AlignVCenter);
    row->addWidget(m_switcher, 0, Qt::AlignVCenter);
    column->addLayout(row);

    m_searchBar = new QWidget(this);
    m_searchBar->setObjectName(QStringLiteral("SearchBar"));
    auto* search = new QHBoxLayout(m_searchBar);
    search->setContentsMargins(0, 0, 0, 0);
    m_searchBox = new QLineEdit(m_searchBar);
    m_searchBox->setObjectName(QStringLiteral("SearchBox"));
    m_searchBox->setClearButtonEnabled(true);
    search->addWidget(m_searchBox);
    m_searchBar->hide();
    column->addWidget(m_searchBar);
}

void ShellHeader::Show(const std::optional<QString>& glyph, std::optional<double> progress, const QString& title,
                       const std::optional<QString>& areaIcon)
{
    m_icon->setVisible(glyph.has_value());
    // Applied even without a glyph, as an empty string, so the hidden icon is not left with the
    // previous list's values.
    Controls::AreaIcon::Apply(m_icon, glyph.value_or(QString()), areaIcon);
    m_progress->setVisible(progress.has_value());
    // A missing progress resets the fraction to 0.0, so the hidden mark does not keep the last
    // project's value.
    m_progress->SetFraction(progress.value_or(0.0));
    m_title->setText(title);
}

} // namespace Quillmere::Tasks::App
