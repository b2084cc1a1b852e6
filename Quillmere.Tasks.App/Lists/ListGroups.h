#pragma once

#include "Quillmere.Tasks.App/Lists/ListEntries.h"
#include "Quillmere.Tasks.App/Lists/Sections.h"
#include "Quillmere.Tasks.Sync.Client/AreaRow.h"
#include "Quillmere.Tasks.Sync.Client/ProjectRow.h"

#include <QHash>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <utility>

namespace Quillmere::Tasks::Sync::Client {
class LocalStore;
}

namespace Quillmere::Tasks::App::Views {

// The progress of the projects one list build shows: every project's read from the store in one
// statement, on the first question only (a build that shows no project asks nothing).
class ProjectFractions {
public:
    explicit ProjectFractions(Sync::Client::LocalStore& store) : m_store(store) {}

    // Completed ÷ all to-dos of the project; 0 without to-dos.
    double Of(const QString& projectId);

private:
    Sync::Client::LocalStore& m_store;
    std::optional<QHash<QString, std::pair<std::int32_t, std::int32_t>>> m_progresses;
};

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
    static HeaderEntry ProjectHeader(ProjectFractions& fractions, const Sync::Client::ProjectRow& project);
};

} // namespace Quillmere::Tasks::App::Views
