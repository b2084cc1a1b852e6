#pragma once

#include <QString>

class QWidget;

namespace Quillmere::Tasks::App::Controls {

// A read-only chip that shows one tag title (the card and Quick Entry show assigned tags with it): a
// rounded frame with a thin border around the title in the caption font. The title is plain text.
class TagChip {
public:
    // A new chip (owned by the parent, when given).
    static QWidget* For(const QString& title, QWidget* parent = nullptr);
};

} // namespace Quillmere::Tasks::App::Controls
