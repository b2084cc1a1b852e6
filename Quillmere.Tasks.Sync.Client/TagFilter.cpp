#include "Quillmere.Tasks.Sync.Client/TagFilter.h"

#include "Quillmere.Tasks.Sync.Client/TagTree.h"

#include <algorithm>

namespace Quillmere::Tasks::Sync::Client {

namespace {

void AddCarried(QSet<QString>& into, const TagFilter::CarriedTags& carried, const QString& type, const QString& id)
{
    const auto found = carried.constFind(qMakePair(type, id));
    if (found != carried.constEnd())
        into.unite(*found);
}

} // namespace

TagFilter::CarriedTags TagFilter::Carried(const QList<EntityTag>& entityTags)
{
    CarriedTags carried;
    for (const EntityTag& tag : entityTags)
        carried[qMakePair(tag.EntityType, tag.EntityId)].insert(tag.TagId);
    return carried;
}

QSet<QString> TagFilter::RowTags(const TodoRow& row, const CarriedTags& carried,
                                 const QHash<QString, ProjectRow>& projects)
{
    static const QString todo = QStringLiteral("todo");
    static const QString project = QStringLiteral("project");
    static const QString area = QStringLiteral("area");
    QSet<QString> tags;
    AddCarried(tags, carried, todo, row.Id);
    std::optional<QString> areaId = row.AreaId;
    if (row.ProjectId) {
        AddCarried(tags, carried, project, *row.ProjectId);
        if (!areaId) {
            const auto found = projects.constFind(*row.ProjectId);
            if (found != projects.constEnd())
                areaId = found->AreaId;
        }
    }
    if (areaId)
        AddCarried(tags, carried, area, *areaId);
    return tags;
}

QList<TodoRow> TagFilter::Apply(const QList<TodoRow>& rows, const QStringList& tagIds, const QList<TagRow>& tags,
                                const QList<EntityTag>& entityTags, const QHash<QString, ProjectRow>& projects)
{
    if (tagIds.isEmpty())
        return rows;
    const CarriedTags carried = Carried(entityTags);
    QList<QSet<QString>> wanted;
    wanted.reserve(tagIds.size());
    for (const QString& id : tagIds)
        wanted.append(TagTree::WithDescendants(tags, id));
    static const QString todo = QStringLiteral("todo");
    static const QString project = QStringLiteral("project");
    static const QString area = QStringLiteral("area");
    static const QSet<QString> none;
    const auto carriedBy = [&](const QString& type, const QString& id) -> const QSet<QString>& {
        const auto found = carried.constFind(qMakePair(type, id));
        return found != carried.constEnd() ? *found : none;
    };
    QList<TodoRow> kept;
    for (const TodoRow& row : rows) {
        // The row's three carried sets, looked up once and tested without building their union.
        std::optional<QString> areaId = row.AreaId;
        const QSet<QString>* sets[3] = {&carriedBy(todo, row.Id), &none, &none};
        if (row.ProjectId) {
            sets[1] = &carriedBy(project, *row.ProjectId);
            if (!areaId) {
                const auto found = projects.constFind(*row.ProjectId);
                if (found != projects.constEnd())
                    areaId = found->AreaId;
            }
        }
        if (areaId)
            sets[2] = &carriedBy(area, *areaId);
        const bool all = std::all_of(wanted.cbegin(), wanted.cend(), [&](const QSet<QString>& set) {
            return std::any_of(std::begin(sets), std::end(sets), [&](const QSet<QString>* own) { return own->intersects(set); });
        });
        if (all)
            kept.append(row);
    }
    return kept;
}

QSet<QString> TagFilter::Present(const QList<TodoRow>& rows, const QList<EntityTag>& entityTags,
                                 const QHash<QString, ProjectRow>& projects)
{
    const CarriedTags carried = Carried(entityTags);
    QSet<QString> present;
    for (const TodoRow& row : rows)
        present.unite(RowTags(row, carried, projects));
    return present;
}

} // namespace Quillmere::Tasks::Sync::Client
