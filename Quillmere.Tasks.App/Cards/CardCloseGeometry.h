#pragma once

#include "Quillmere.Tasks.App/Logging/AppLog.h"

#include <QString>

class QWidget;

namespace Quillmere::Tasks::App::Views {

class SurfaceListView;

// The geometry around a closing card, for the "Card" log: the list control, its last realised row
// container and every widget from the element up to the list, each with whether it is created, shown,
// its size, its slot in its parent and its offset within the list. It changes nothing.
class CardCloseGeometry {
public:
    static void Trace(SurfaceListView* list, QWidget* element, const QString& step, const Logging::Logger& logger);
};

} // namespace Quillmere::Tasks::App::Views
