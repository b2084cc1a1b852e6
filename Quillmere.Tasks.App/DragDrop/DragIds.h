#pragma once

#include <QString>

#include <cstdint>

namespace Quillmere::Tasks::App::Views::DragDrop {

// Small values of a drag: the id that tells one list's drags from every other, and the screen DPI the
// drag threshold scales with.
class DragIds {
public:
    // A new UUID as 32 lower-case hexadecimal digits, no hyphens or braces.
    static QString NewDragId();
    // round(scale x 96), clamped to 0..4,294,967,295; a scale that is not a number gives 0.
    static std::uint32_t ScaledDpi(double scale);
};

} // namespace Quillmere::Tasks::App::Views::DragDrop
