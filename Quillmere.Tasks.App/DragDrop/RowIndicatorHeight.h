#pragma once

#include <QVariant>

namespace Quillmere::Tasks::App::Views::DragDrop {

// The height of the insertion indicator drawn for a row of the given height.
class RowIndicatorHeight {
public:
    // The larger of 16 and value - 40 for a double; 16 for anything else.
    static double Convert(const QVariant& value);
    // Fails with InvalidOperationException ("Specified method is not supported.").
    [[noreturn]] static QVariant ConvertBack(const QVariant& value);
};

} // namespace Quillmere::Tasks::App::Views::DragDrop
