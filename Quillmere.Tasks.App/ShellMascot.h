#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class QLabel;

namespace Quillmere::Tasks::App {

// What an empty list shows in place of rows. For now the default empty text ("Mascot_Empty") only,
// shown while the bound list is empty; the glyph of the list is kept for the drawing that comes later.
class ShellMascot : public QWidget {
    Q_OBJECT

public:
    explicit ShellMascot(QWidget* parent = nullptr);

    // The empty glyph of the bound list (none when none is bound) and whether its list is empty.
    void Update(const std::optional<QString>& emptyGlyph, bool listEmpty);

    const std::optional<QString>& EmptyGlyph() const { return m_glyph; }
    QString Text() const;

private:
    QLabel* m_text = nullptr;
    std::optional<QString> m_glyph;
};

} // namespace Quillmere::Tasks::App
