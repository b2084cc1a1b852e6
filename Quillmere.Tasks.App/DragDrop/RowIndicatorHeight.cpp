/*
 * Computes an indicator height from a row height, one way only.
 */
#include "Quillmere.Tasks.App/DragDrop/RowIndicatorHeight.h"

#include "Quillmere.Foundation/Errors.h"

#include <algorithm>

namespace Quillmere::Tasks::App::Views::DragDrop {

double RowIndicatorHeight::Convert(const QVariant& value)
{
    constexpr double Minimum = 16.0;
    // The type must match exactly: an integer 100 gives 16, a double 100.0 gives 60.0. Doubles up
    // to 56.0 also give 16.
    if (value.typeId() != QMetaType::Double)
        return Minimum;
    return std::max(Minimum, value.toDouble() - 40.0);
}

QVariant RowIndicatorHeight::ConvertBack(const QVariant&)
{
    throw Foundation::InvalidOperationException(QStringLiteral("Specified method is not supported."));
}

} // namespace Quillmere::Tasks::App::Views::DragDrop
