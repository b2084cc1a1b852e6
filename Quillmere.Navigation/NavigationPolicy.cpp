/*
 * Maps a field's mode, an input and the caret's line to an outcome through a chain of tests in
 * which the first match wins. It keeps no state and touches no widget: callers measure the field
 * beforehand and carry out the outcome themselves.
 */
#include "Quillmere.Navigation/NavigationPolicy.h"

namespace Quillmere::Navigation {

NavigationOutcome NavigationPolicy::Decide(bool editing, NavigationInput input, bool multiLine, bool onFirstLine,
                                           bool onLastLine)
{
    const bool arrow = input == NavigationInput::Left || input == NavigationInput::Right ||
                       input == NavigationInput::Up || input == NavigationInput::Down;
    if (!editing &&
        (input == NavigationInput::Enter || input == NavigationInput::F2 || input == NavigationInput::Character))
        return NavigationOutcome::BeginEdit;
    if (input == NavigationInput::Escape)
        return editing ? NavigationOutcome::EndEdit : NavigationOutcome::Stay;
    if (!editing && arrow)
        return NavigationOutcome::Leave;
    // An arrow that gets this far means the field is being edited. Up with multiLine true and
    // onFirstLine false stays in the text, and Left and Right fall through to Stay.
    if (input == NavigationInput::Up && (!multiLine || onFirstLine))
        return NavigationOutcome::Leave;
    if (input == NavigationInput::Down && (!multiLine || onLastLine))
        return NavigationOutcome::Leave;
    return NavigationOutcome::Stay;
}

NavigationInput NavigationPolicy::ArrowInput(int virtualKey)
{
    switch (virtualKey) {
    case 37:
        return NavigationInput::Left;
    case 38:
        return NavigationInput::Up;
    case 39:
        return NavigationInput::Right;
    default:
        return NavigationInput::Down;
    }
}

} // namespace Quillmere::Navigation
