#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;

namespace Quillmere::Tasks::App::Controls {
class AreaIcon;
class ProjectProgressGlyph;
class ViewSwitcher;
} // namespace Quillmere::Tasks::App::Controls

namespace Quillmere::Tasks::App {

// The header above the list: a glyph or an area's icon, or a project's progress mark, beside the title;
// the view switcher of the temporary views; and the search bar of search lists. The list factory fills
// it through Show. Titles are user text and show as plain text.
class ShellHeader : public QWidget {
    Q_OBJECT

public:
    explicit ShellHeader(QWidget* parent = nullptr);

    // The icon is hidden without a glyph, else shows the area's emoji when given, else the glyph; the
    // progress mark shows exactly when a progress is given (0 when none); the title is set as given.
    void Show(const std::optional<QString>& glyph, std::optional<double> progress, const QString& title,
              const std::optional<QString>& areaIcon);

    Controls::AreaIcon* HeaderIcon() const { return m_icon; }
    Controls::ProjectProgressGlyph* HeaderProgress() const { return m_progress; }
    QLabel* TitleText() const { return m_title; }
    Controls::ViewSwitcher* ViewSwitcher() const { return m_switcher; }
    QWidget* SearchBar() const { return m_searchBar; }
    QLineEdit* SearchBox() const { return m_searchBox; }

private:
    Controls::AreaIcon* m_icon = nullptr;
    Controls::ProjectProgressGlyph* m_progress = nullptr;
    QLabel* m_title = nullptr;
    Controls::ViewSwitcher* m_switcher = nullptr;
    QWidget* m_searchBar = nullptr;
    QLineEdit* m_searchBox = nullptr;
};

} // namespace Quillmere::Tasks::App
