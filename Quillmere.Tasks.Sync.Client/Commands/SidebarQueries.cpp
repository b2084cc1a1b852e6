/*
 * Builds the sidebar structure from the store, then works on that structure alone. Sidebar groups
 * the open projects by area and adds the contacts; VisibleRows flattens the result into keyed
 * rows, and FocusKey maps a key hidden by collapsing to a row that is shown. The last two should
 * get the same set of collapsed area ids, or the focus key may name a row that is not in the list.
 */
#include "Quillmere.Tasks.Sync.Client/Commands/SidebarQueries.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sync.Client/Commands/ContactQueries.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"

namespace Quillmere::Tasks::Sync::Client {

using Foundation::ArgumentNullException;

namespace {

bool IsOpen(const ProjectRow& project) { return project.Status == QLatin1String("open"); }

} // namespace

Sidebar SidebarQueries::Sidebar(LocalStore* store)
{
    if (store == nullptr)
        throw ArgumentNullException(QStringLiteral("store"));

    // Filtered once, then scanned again for each area, so every group keeps the order in which the
    // store returns the projects.
    QList<ProjectRow> open;
    for (const ProjectRow& project : store->Projects()) {
        if (IsOpen(project))
            open.append(project);
    }

    Client::Sidebar sidebar;
    for (const ProjectRow& project : open) {
        if (!project.AreaId)
            sidebar.Projects.append(project);
    }
    // A project naming an area that is not listed here (trashed, deleted, unknown) lands nowhere.
    for (const AreaRow& area : store->Areas()) {
        // An area without open projects still gets its entry, with an empty project list.
        SidebarArea entry{area, {}};
        for (const ProjectRow& project : open) {
            if (project.AreaId && QString::compare(*project.AreaId, area.Id, Qt::CaseSensitive) == 0)
                entry.Projects.append(project);
        }
        sidebar.Areas.append(std::move(entry));
    }
    sidebar.Persons = Commands::ContactQueries::Contacts(store);
    return sidebar;
}

QList<SidebarEntry> SidebarQueries::VisibleRows(const Client::Sidebar* sidebar, const QSet<QString>* collapsedAreas)
{
    if (sidebar == nullptr)
        throw ArgumentNullException(QStringLiteral("sidebar"));
    if (collapsedAreas == nullptr)
        throw ArgumentNullException(QStringLiteral("collapsedAreas"));

    QList<SidebarEntry> rows;
    // A missing title becomes an empty text here, so Title needs no null case; an area's icon
    // stays optional.
    for (const ProjectRow& project : sidebar->Projects)
        rows.append({ProjectKey(project.Id), std::nullopt, project.Title.value_or(QStringLiteral("")), std::nullopt});
    for (const SidebarArea& area : sidebar->Areas) {
        const QString areaKey = AreaKey(area.Area.Id);
        rows.append({areaKey, std::nullopt, area.Area.Title.value_or(QStringLiteral("")), area.Area.Icon});
        // The set holds bare area ids, not "area:" keys. The area's own row is already added at
        // this point.
        if (collapsedAreas->contains(area.Area.Id))
            continue;
        for (const ProjectRow& project : area.Projects)
            rows.append({ProjectKey(project.Id), areaKey, project.Title.value_or(QStringLiteral("")), std::nullopt});
    }
    for (const ContactRow& person : sidebar->Persons)
        rows.append({PersonKey(person.Id), std::nullopt, person.Title.value_or(QStringLiteral("")), std::nullopt});
    return rows;
}

QString SidebarQueries::FocusKey(const Client::Sidebar* sidebar, const QString& key, const QSet<QString>* collapsedAreas)
{
    if (sidebar == nullptr)
        throw ArgumentNullException(QStringLiteral("sidebar"));
    // Only a null key is refused; an empty one matches no project key and comes back unchanged.
    if (key.isNull())
        throw ArgumentNullException(QStringLiteral("key"));
    if (collapsedAreas == nullptr)
        throw ArgumentNullException(QStringLiteral("collapsedAreas"));

    for (const SidebarArea& area : sidebar->Areas) {
        if (!collapsedAreas->contains(area.Area.Id))
            continue;
        for (const ProjectRow& project : area.Projects) {
            if (QString::compare(ProjectKey(project.Id), key, Qt::CaseSensitive) == 0)
                return AreaKey(area.Area.Id);
        }
    }
    // Reached for area and person keys, projects in expanded areas or without area, and unknown
    // keys; the key is not checked for existence.
    return key;
}

} // namespace Quillmere::Tasks::Sync::Client
