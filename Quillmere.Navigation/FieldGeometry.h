#pragma once

#include "Quillmere.Navigation/NavigationPolicy.h"

namespace Quillmere::Navigation {

class TextFieldAdapter;

// The field policy over a live text box: whether the caret stands on the first or last visual line
// decides whether Up or Down may leave it.
class FieldGeometry {
public:
    // Editing is "not read-only". A box not editing, or empty, is decided as one line with the caret on
    // it. Otherwise the tops of the first character, the last character (trailing edge) and the caret
    // decide; a box not laid out, or with a selection, keeps the key.
    static NavigationOutcome Decide(const TextFieldAdapter& textBox, NavigationInput input);
};

} // namespace Quillmere::Navigation
