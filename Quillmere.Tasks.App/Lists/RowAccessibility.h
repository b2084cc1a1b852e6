#pragma once

namespace Quillmere::Tasks::App::Views {

// What assistive technology reads of the lists and a few plain widgets. Qt exposes a widget as a
// generic pane unless told otherwise, so a factory gives:
// - a row container (to-do, heading, project) the role ListItem, its automation name and help text,
//   whether it is selected (and selectable) in its list, and for a to-do its check state (checkable;
//   checked when completed, mixed when canceled) and, while its check box works, the toggle action;
// - the canvas the containers sit on the role List, named after the list control;
// - a line (QFrame HLine or VLine) the role Separator, never a named frame;
// - a label that holds only icon-font glyphs no name: a glyph is never a name.
// Install once, after the QApplication exists (idempotent). UI thread.
class RowAccessibility {
public:
    static void Install();
};

} // namespace Quillmere::Tasks::App::Views
