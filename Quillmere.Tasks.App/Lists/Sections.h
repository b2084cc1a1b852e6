#pragma once

#include "Quillmere.Foundation/Date.h"
#include "Quillmere.Tasks.Sync.Client/AreaRow.h"
#include "Quillmere.Tasks.Sync.Client/ProjectRow.h"
#include "Quillmere.Tasks.Sync.Client/TodoRow.h"

#include <QHash>
#include <QString>

namespace Quillmere::Tasks::App {

using ProjectsById = QHash<QString, Sync::Client::ProjectRow>;
using AreasById = QHash<QString, Sync::Client::AreaRow>;

// The group a to-do is shown under in the lists that group by project and area.
class Sections {
public:
    // "project:" + id when the row's project is among the projects; else "area:" + id when its area is
    // among the areas; else the empty text.
    static QString SectionOf(const Sync::Client::TodoRow& row, const ProjectsById& projects, const AreasById& areas);
    // "yyyy-MM-dd", invariant.
    static QString Iso(Foundation::Date date) { return date.ToIso(); }
};

} // namespace Quillmere::Tasks::App
