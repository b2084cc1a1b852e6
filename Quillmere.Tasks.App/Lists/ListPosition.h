#pragma once

class QAbstractScrollArea;
class QWidget;

namespace Quillmere::Tasks::App::Views {

// Scrolls a list to its first or last row.
class ListPosition {
public:
    // The first scroll area at or below the root, depth first, the root included; none without one.
    static QAbstractScrollArea* Descendant(QWidget* root);
    // Scrolls the list's scroll area to the top, or to the end, at once. Answers false (and does nothing)
    // when the list holds no scroll area.
    static bool Scroll(QWidget* list, bool toEnd);
};

} // namespace Quillmere::Tasks::App::Views
