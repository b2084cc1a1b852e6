/*
 * Makes drag ids from random UUIDs and turns a display scale into a whole DPI number; a scale of
 * 1.25 gives 120.
 */
#include "Quillmere.Tasks.App/DragDrop/DragIds.h"

#include <QUuid>

#include <cmath>
#include <limits>

namespace Quillmere::Tasks::App::Views::DragDrop {

QString DragIds::NewDragId()
{
    return QUuid::createUuid().toString(QUuid::Id128);
}

std::uint32_t DragIds::ScaledDpi(double scale)
{
    const double dpi = std::round(scale * 96.0);
    if (std::isnan(dpi) || dpi <= 0.0)
        return 0;
    // Clamping comes before the cast, because converting an out-of-range double to an integer is
    // undefined.
    constexpr double Largest = static_cast<double>(std::numeric_limits<std::uint32_t>::max());
    if (dpi >= Largest)
        return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(dpi);
}

} // namespace Quillmere::Tasks::App::Views::DragDrop
