#pragma once

namespace Quillmere::Tasks::App::Controls {

// What assistive technology reads of a choice box (QComboBox). On this platform Qt names a choice box
// by its current entry and drops the accessible name it was given ("15", "Monthly", "Use system
// language"), leaving a reader to find its label through a relation. With this factory a box with an
// accessible name is named by it, and its current entry stays its value; a box without one keeps
// Qt's reading (its entry as name and value). The box keeps Qt's children (its list, and its text box
// when editable) and actions (open and close the list).
//
// Qt keeps the first interface made for a widget, so the factory is installed at start and by every
// part that builds a choice box, before the box is built. Install is idempotent. UI thread.
class ChoiceBoxAccessibility {
public:
    static void Install();
};

} // namespace Quillmere::Tasks::App::Controls
