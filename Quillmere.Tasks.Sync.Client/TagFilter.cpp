/*
 * Answers which tags to-do rows carry, in two ways. Apply and Present build a TagLinks for the one
 * call and hand the work to it. Carried and RowTags instead share one hash keyed by entity type
 * and id, which a caller builds once and passes in for each row. The rule for a row's area is
 * written both in RowTags and in TagLinks::CarriedBy, so a change to one needs the same change in
 * the other.
 */
#include "Quillmere.Tasks.Sync.Client/TagFilter.h"

#include "Quillmere.Tasks.Sync.Client/TagLinks.h"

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
            // A project that is not in the hash, or has no area, leaves areaId empty, and the row
            // gets no area tags.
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
    return TagLinks(tags, entityTags, projects).Filter(rows, tagIds);
}

QSet<QString> TagFilter::Present(const QList<TodoRow>& rows, const QList<EntityTag>& entityTags,
                                 const QHash<QString, ProjectRow>& projects)
{
    // The tag list can stay empty because TagLinks::Present reads only the links, not the tag
    // tree.
    return TagLinks({}, entityTags, projects).Present(rows);
}

} // namespace Quillmere::Tasks::Sync::Client
