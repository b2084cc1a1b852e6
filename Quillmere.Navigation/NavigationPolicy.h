#pragma once

namespace Quillmere::Navigation {

// The input a field's mode policy decides on. Virtual keys map Left 37, Up 38, Right 39, Down 40,
// Enter 13, Escape 27, F2 113.
enum class NavigationInput { Left = 0, Right = 1, Up = 2, Down = 3, Enter = 4, F2 = 5, Escape = 6, Character = 7 };

// What a field does with the input: keep it, let it move focus out, begin or end editing.
enum class NavigationOutcome { Stay = 0, Leave = 1, BeginEdit = 2, EndEdit = 3 };

class NavigationPolicy {
public:
    // In this order: not editing and Enter, F2 or a character begins editing; Escape ends editing (and
    // stays when not editing); not editing, any arrow leaves; Up leaves a single-line field or from the
    // first line, Down from the last line; everything else stays.
    static NavigationOutcome Decide(bool editing, NavigationInput input, bool multiLine, bool onFirstLine,
                                    bool onLastLine);

    // The input of an arrow key (37 to 40), or none for any other key: Left, Up, Right; every other key
    // maps to Down, as a field asks whether a key may leave it.
    static NavigationInput ArrowInput(int virtualKey);
};

} // namespace Quillmere::Navigation
