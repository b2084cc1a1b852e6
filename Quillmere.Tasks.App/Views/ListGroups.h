#pragma once

#include "Quillmere.Tasks.App/ListEntries.h"
#include "Quillmere.Tasks.App/Sections.h"
#include "Quillmere.Tasks.Sync.Client/AreaRow.h"
#include "Quillmere.Tasks.Sync.Client/ProjectRow.h"

#include <QList>
#include <QString>

namespace Quillmere::Tasks::Sync::Client {
class LocalStore;
}

namespace Quillmere::Tasks::App::Views {

// The pieces the lists that group rows by area and project share: plain to-do entries, the maps of
// the store's projects and areas by id, the area and project headers and a project's progress.
class ListGroups {
public:
    // The glyph of area headers (and of Someday's project headers).
    static const QString& AreaGlyph();

    // The row alone: no subtitle, capsule, flags or series.
    static TodoEntry Plain(const Sync::Client::TodoRow& row);

    static ProjectsById ById(const QList<Sync::Client::ProjectRow>& projects);
    static AreasById ById(const QList<Sync::Client::AreaRow>& areas);

    // "area:" + id with the area's title (empty without one), the area glyph and the area's icon.
    static HeaderEntry AreaHeader(const Sync::Client::AreaRow& area);
    // "project:" + id with the project's title (empty without one), its progress and its id, which makes
    // the header open the project.
    static HeaderEntry ProjectHeader(Sync::Client::LocalStore& store, const Sync::Client::ProjectRow& project);
    // Completed ÷ all to-dos of the project; 0 without to-dos.
    static double ProjectFraction(Sync::Client::LocalStore& store, const QString& projectId);
};

} // namespace Quillmere::Tasks::App::Views
