#pragma once

class QWidget;

namespace Quillmere::Tasks::App::Controls {

// Lets only text fields show a context menu inside an element: a context-menu request whose source is
// not inside a text input (by the focus classification of its path) is swallowed. One shared event
// filter serves every attached element. UI thread.
class CardTextContext {
public:
    static void Attach(QWidget* element);
    // Whether a context request from the source (the widget under the pointer) is swallowed.
    static bool Swallows(const QWidget* source);
};

} // namespace Quillmere::Tasks::App::Controls
