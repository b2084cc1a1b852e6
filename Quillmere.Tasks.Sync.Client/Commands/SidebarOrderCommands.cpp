/*
 * Plans a sidebar drop as data and leaves applying it to the caller. Move looks for the dragged
 * key among the live open projects and hands a match to MoveProject; otherwise it treats the key
 * as an area. Both paths build the target list in its new order, pass the ranks stored in it to
 * Ranks, and turn each returned pair into a FieldChange with the new and the present value. A drop
 * that leaves the order as it was ends with none before a rank is computed.
 */
#include "Quillmere.Tasks.Sync.Client/Commands/SidebarOrderCommands.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sync.Client/FieldJson.h"
#include "Quillmere.Tasks.Sync.Client/Placements.h"
#include "Quillmere.Tasks.Sync.Core/Rank.h"

namespace Quillmere::Tasks::Sync::Client::Commands {

using Sync::Core::Rank;
using Foundation::ArgumentNullException;
using Foundation::ArgumentOutOfRangeException;

namespace {

bool Same(const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseSensitive) == 0; }

// Two missing areas count as the same, so the projects without an area form one sibling group; a
// missing area never matches a named one.
bool SameArea(const std::optional<QString>& a, const std::optional<QString>& b)
{
    if (!a || !b)
        return !a && !b;
    return Same(*a, *b);
}

QString ProjectKey(const QString& id) { return QStringLiteral("project:") + id; }
QString AreaKey(const QString& id) { return QStringLiteral("area:") + id; }

bool IsLiveOpen(const ProjectRow& project)
{
    return project.Status == QLatin1String("open") && !project.Trashed && !project.Deleted;
}

// A missing area is never collapsed, so drops into the list without area pass this test.
bool Collapsed(const QSet<QString>* collapsedAreas, const std::optional<QString>& areaId)
{
    return collapsedAreas != nullptr && areaId && collapsedAreas->contains(*areaId);
}

QList<ProjectRow> AllProjects(const Sidebar& sidebar)
{
    QList<ProjectRow> projects = sidebar.Projects;
    for (const SidebarArea& area : sidebar.Areas)
        projects.append(area.Projects);
    return projects;
}

qsizetype AreaIndex(const Sidebar& sidebar, const QString& key)
{
    for (qsizetype i = 0; i < sidebar.Areas.size(); ++i) {
        if (Same(AreaKey(sidebar.Areas[i].Area.Id), key))
            return i;
    }
    return -1;
}

QStringList Ids(const QList<ProjectRow>& projects)
{
    QStringList ids;
    for (const ProjectRow& project : projects)
        ids.append(project.Id);
    return ids;
}

// The single rank between the neighbours of index, when they leave room for one that needs no
// rebalance.
std::optional<QString> SingleRank(const QList<std::optional<QString>>& ranks, qsizetype index, QChar rankDigit)
{
    // At either end of the list the missing neighbour becomes an open bound. A neighbour that
    // exists but has no rank cannot bound anything, so the list needs fresh ranks. The moved
    // item's own old rank at index is not read.
    const bool hasBefore = index > 0;
    const bool hasAfter = index < ranks.size() - 1;
    if ((hasBefore && !ranks[index - 1]) || (hasAfter && !ranks[index + 1]))
        return std::nullopt;
    const QString before = hasBefore ? *ranks[index - 1] : QString();
    const QString after = hasAfter ? *ranks[index + 1] : QString();
    // Equal or descending neighbours leave no gap: between "b" and "b" no key sorts strictly in
    // the middle.
    if (hasBefore && hasAfter && QString::compare(before, after, Qt::CaseSensitive) >= 0)
        return std::nullopt;
    QString rank;
    try {
        rank = Rank::Between(before, after, rankDigit);
    } catch (const Foundation::ArgumentException& error) {
        // A neighbour's stored key is not a valid order key: the whole list gets fresh ones. A bad
        // device digit fails the same way there.
        if (error.ParamName() == QLatin1String("deviceDigit"))
            throw;
        return std::nullopt;
    } catch (const Foundation::InvalidOperationException&) {
        return std::nullopt; // the end of the key space
    }
    if (Rank::NeedsRebalance(rank))
        return std::nullopt;
    return rank;
}

} // namespace

QList<std::pair<QString, qsizetype>> SidebarOrderCommands::Ranks(const QList<std::optional<QString>>& ranks,
                                                                 qsizetype index, QChar rankDigit)
{
    if (index < 0 || index >= ranks.size())
        throw ArgumentOutOfRangeException(QStringLiteral("index"));
    if (const std::optional<QString> rank = SingleRank(ranks, index, rankDigit))
        return {{*rank, index}};

    // Each key is made after the previous one with an open upper end, starting with both ends
    // open, so the keys follow list order. For three items the pairs carry indexes 0, 1 and 2, and
    // every item gets a new rank, not just the moved one.
    QList<std::pair<QString, qsizetype>> fresh;
    QString previous;
    for (qsizetype i = 0; i < ranks.size(); ++i) {
        previous = Rank::Between(previous, QString(), rankDigit);
        fresh.append({previous, i});
    }
    return fresh;
}

FieldChange SidebarOrderCommands::PlacementChange(const ProjectRow& project, const std::optional<QString>& areaId,
                                                  const QString& rank)
{
    // The first map holds the new value, the second the project's present one. Area and rank share
    // one field, so a move inside the same area still writes the area along with the rank.
    return FieldChange{
        project.Id,
        {{QStringLiteral("project_placement"), FieldJson::Of(ProjectPlacement{areaId, rank})}},
        {{QStringLiteral("project_placement"), FieldJson::Of(ProjectPlacement{project.AreaId, project.Rank})}},
    };
}

std::optional<SidebarOrderChange> SidebarOrderCommands::Move(const Sidebar* sidebar, const QString& draggedKey,
                                                             const QString& targetKey, SidebarDropZone zone,
                                                             QChar rankDigit, const QSet<QString>* collapsedAreas)
{
    if (sidebar == nullptr)
        throw ArgumentNullException(QStringLiteral("sidebar"));
    if (Same(draggedKey, targetKey))
        return std::nullopt;

    const QList<ProjectRow> projects = AllProjects(*sidebar);
    // A project that is not live and open is passed over here; its "project:" key then matches no
    // area key below, so the drop ends with none.
    for (const ProjectRow& project : projects) {
        if (Same(ProjectKey(project.Id), draggedKey) && IsLiveOpen(project))
            return MoveProject(sidebar, projects, project, targetKey, zone, rankDigit, collapsedAreas);
    }

    const qsizetype draggedIndex = AreaIndex(*sidebar, draggedKey);
    const qsizetype targetIndex = AreaIndex(*sidebar, targetKey);
    if (draggedIndex < 0 || targetIndex < 0 || zone == SidebarDropZone::Inside)
        return std::nullopt;
    const SidebarArea& dragged = sidebar->Areas[draggedIndex];
    const SidebarArea& target = sidebar->Areas[targetIndex];
    if (dragged.Area.Trashed || dragged.Area.Deleted || target.Area.Trashed || target.Area.Deleted)
        return std::nullopt;

    QList<AreaRow> order;
    for (const SidebarArea& area : sidebar->Areas)
        order.append(area.Area);
    QList<AreaRow> reordered = order;
    reordered.removeAt(draggedIndex);
    // Removing the dragged area shifts later ones down by one. With A, B, C, D and A dragged on C,
    // C moves from 2 to 1: Before inserts at 1 (B, A, C, D), After at 2 (B, C, A, D).
    qsizetype insertAt = targetIndex > draggedIndex ? targetIndex - 1 : targetIndex;
    if (zone == SidebarDropZone::After)
        ++insertAt;
    reordered.insert(insertAt, dragged.Area);
    // Dropping an area before its next neighbour, or after its previous one, gives the same order
    // and so no change.
    bool unchanged = true;
    for (qsizetype i = 0; i < order.size(); ++i)
        unchanged = unchanged && Same(order[i].Id, reordered[i].Id);
    if (unchanged)
        return std::nullopt;

    QList<std::optional<QString>> ranks;
    for (const AreaRow& area : reordered)
        ranks.append(area.Rank);
    SidebarOrderChange change{QStringLiteral("area"), {}, false, {targetKey, zone}};
    // The index of each pair counts in the reordered list, not in the sidebar's present one, so
    // the area must be looked up there.
    for (const auto& [rank, index] : Ranks(ranks, insertAt, rankDigit)) {
        const AreaRow& area = reordered[index];
        change.Changes.append(FieldChange{area.Id,
                                          {{QStringLiteral("rank"), FieldJson::Of(rank)}},
                                          {{QStringLiteral("rank"), FieldJson::Of(area.Rank)}}});
    }
    // After an expanded area with projects, the indicator goes below its last visible row.
    if (zone == SidebarDropZone::After && !Collapsed(collapsedAreas, target.Area.Id) && !target.Projects.isEmpty())
        change.Insertion = {ProjectKey(target.Projects.last().Id), SidebarDropZone::After};
    return change;
}

std::optional<SidebarOrderChange> SidebarOrderCommands::MoveProject(const Sidebar* sidebar,
                                                                    const QList<ProjectRow>& projects,
                                                                    const ProjectRow& dragged, const QString& targetKey,
                                                                    SidebarDropZone zone, QChar rankDigit,
                                                                    const QSet<QString>* collapsedAreas)
{
    if (sidebar == nullptr)
        throw ArgumentNullException(QStringLiteral("sidebar"));

    std::optional<ProjectRow> targetProject;
    for (const ProjectRow& project : projects) {
        if (Same(ProjectKey(project.Id), targetKey)) {
            targetProject = project;
            break;
        }
    }
    // Stays -1 when the target is a project; the branches below use it only when targetProject is
    // empty.
    qsizetype targetArea = -1;
    if (!targetProject) {
        targetArea = AreaIndex(*sidebar, targetKey);
        if (targetArea < 0)
            return std::nullopt;
        const AreaRow& area = sidebar->Areas[targetArea].Area;
        if (area.Trashed || area.Deleted)
            return std::nullopt;
    }

    // A project target gives its own area. Before an area row means the end of the area above it,
    // or of the list without area when the row is the first area. Inside and After mean the area
    // of the row itself.
    std::optional<QString> destination;
    if (targetProject) {
        if (zone == SidebarDropZone::Inside)
            return std::nullopt;
        destination = targetProject->AreaId;
    } else if (zone == SidebarDropZone::Before) {
        if (targetArea > 0)
            destination = sidebar->Areas[targetArea - 1].Area.Id;
    } else {
        destination = sidebar->Areas[targetArea].Area.Id;
    }
    // A collapsed area shows no project rows, so a position among them cannot be chosen by Before
    // or After. Inside stays allowed and appends to the area unseen.
    if (zone != SidebarDropZone::Inside && Collapsed(collapsedAreas, destination))
        return std::nullopt;

    QList<ProjectRow> before; // the destination's projects as they are now
    // The destination's projects without the dragged one, so insertAt needs no shift for its old
    // place as it does in Move.
    QList<ProjectRow> siblings;
    for (const ProjectRow& project : projects) {
        if (!SameArea(project.AreaId, destination))
            continue;
        before.append(project);
        if (!Same(project.Id, dragged.Id))
            siblings.append(project);
    }
    // The end is the default, used for Inside and Before on an area row. After an area row means
    // the top of that area. For a project target in siblings P, Q, R, dropping on Q gives 1 for
    // Before and 2 for After.
    qsizetype insertAt = siblings.size();
    if (targetProject) {
        for (qsizetype i = 0; i < siblings.size(); ++i) {
            if (Same(siblings[i].Id, targetProject->Id)) {
                insertAt = zone == SidebarDropZone::After ? i + 1 : i;
                break;
            }
        }
    } else if (zone == SidebarDropZone::After) {
        insertAt = 0;
    }
    siblings.insert(insertAt, dragged);

    // The list before holds the dragged project only if it already belongs to the destination, so
    // equal id lists mean it stays where it is.
    if (SameArea(dragged.AreaId, destination) && Ids(before) == Ids(siblings))
        return std::nullopt;

    QList<std::optional<QString>> ranks;
    for (const ProjectRow& project : siblings)
        ranks.append(project.Rank);
    // Inside on a project row has already returned none, so IntoArea is set only for a drop on an
    // area row.
    SidebarOrderChange change{QStringLiteral("project"), {},
                              zone == SidebarDropZone::Inside && !targetProject, {targetKey, zone}};
    // When the whole list gets fresh ranks, the other siblings are written too, but with the area
    // they already have; only the dragged project can change area.
    for (const auto& [rank, index] : Ranks(ranks, insertAt, rankDigit))
        change.Changes.append(PlacementChange(siblings[index], destination, rank));
    return change;
}

} // namespace Quillmere::Tasks::Sync::Client::Commands
