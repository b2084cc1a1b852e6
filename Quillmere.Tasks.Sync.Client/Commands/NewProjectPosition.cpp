/*
 * Finds the area and order key for a project about to be created. Resolve takes the list key apart
 * to get a candidate area, drops that area when the store does not list it, and then scans the
 * projects of the resulting group for the greatest key, so the new key lands after it. The group
 * has to be settled first, because the scan compares each project with it.
 */
#include "Quillmere.Tasks.Sync.Client/Commands/NewProjectPosition.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sync.Client/Commands/ListOrder.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Core/Rank.h"

#include <algorithm>
#include <optional>

namespace Quillmere::Tasks::Sync::Client::Commands {

ProjectPlacement NewProjectPosition::Resolve(LocalStore* store, const QString& key, QChar rankDigit)
{
    if (!store)
        throw Foundation::ArgumentNullException(QStringLiteral("store"));

    const QList<ProjectRow> projects = store->Projects();
    std::optional<QString> areaId;
    // Only the first colon splits the key: "project:p1" gives the kind "project" and the id "p1".
    // A key without a colon leaves the area none.
    const qsizetype colon = key.indexOf(u':');
    if (colon >= 0) {
        const QString kind = key.left(colon);
        const QString id = key.mid(colon + 1);
        if (kind == u"area") {
            areaId = id;
        } else if (kind == u"project") {
            const auto found = std::find_if(projects.begin(), projects.end(),
                                            [&](const ProjectRow& project) { return project.Id == id; });
            if (found != projects.end())
                areaId = found->AreaId;
        }
    }
    // A project row can still name an area that the store does not list, so areas reached through
    // a project are checked too.
    if (areaId) {
        const QList<AreaRow> areas = store->Areas();
        if (std::none_of(areas.begin(), areas.end(), [&](const AreaRow& area) { return area.Id == *areaId; }))
            areaId.reset();
    }

    QString last;
    for (const ProjectRow& project : projects) {
        // Two absent areas compare equal, so with no area the scan covers exactly the projects
        // without one.
        if (project.AreaId != areaId || !ListOrder::Orderable(project.Rank))
            continue;
        if (last.isNull() || QString::compare(last, *project.Rank, Qt::CaseSensitive) < 0)
            last = *project.Rank;
    }
    // A null last means the group has no orderable key, and the null upper bound leaves the end
    // open.
    return ProjectPlacement{areaId, Sync::Core::Rank::Between(last, QString(), rankDigit)};
}

} // namespace Quillmere::Tasks::Sync::Client::Commands
