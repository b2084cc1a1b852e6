#pragma once

namespace Quillmere::Tasks::App::Controls {

// What assistive technology reads of a tab bar. Qt reports its current tab as focused whenever it
// is current, also while the bar is hidden or the keyboard is elsewhere, so a screen reader hears a
// second focus beside the real one (the settings page's first tab, from the moment a popup the page
// owns was opened, since the reader then learns the page's tree). With this factory a tab bar's
// tabs are page tabs named by their text, selectable and selected when current, and focused only
// while the bar itself has the keyboard and the tab is current; a press selects the tab.
// Install once, after the QApplication exists (idempotent). UI thread.
class TabAccessibility {
public:
    static void Install();
};

} // namespace Quillmere::Tasks::App::Controls
