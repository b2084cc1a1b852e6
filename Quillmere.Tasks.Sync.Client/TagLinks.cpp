/*
 * Indexes tag links by entity so that a row's tags are found by hash lookups. The constructor
 * sorts the links into one hash per entity type and notes each project's area. CarriedBy then
 * resolves a row to three sets, and Present, PresentOf and the test made by Matcher are all built
 * on it. Filter runs that test over a list.
 */
#include "Quillmere.Tasks.Sync.Client/TagLinks.h"

#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Client/TagTree.h"

#include <algorithm>

namespace Quillmere::Tasks::Sync::Client {

namespace {

const QSet<QString>& Lookup(const QHash<QString, QSet<QString>>& carried, const QString& id)
{
    // Static, so that the reference returned for an unknown id stays valid after the call.
    static const QSet<QString> none;
    const auto found = carried.constFind(id);
    return found != carried.cend() ? *found : none;
}

} // namespace

TagLinks TagLinks::Read(LocalStore& store)
{
    return TagLinks(store.Tags(), store.EntityTags(), store.ProjectsById());
}

TagLinks::TagLinks(QList<TagRow> tags, const QList<EntityTag>& entityTags, const QHash<QString, ProjectRow>& projects)
    : m_tags(std::move(tags))
{
    // A link of another entity type is dropped, and a repeated link collapses in its set.
    for (const EntityTag& link : entityTags) {
        if (link.EntityType == u"todo")
            m_ofTodo[link.EntityId].insert(link.TagId);
        else if (link.EntityType == u"project")
            m_ofProject[link.EntityId].insert(link.TagId);
        else if (link.EntityType == u"area")
            m_ofArea[link.EntityId].insert(link.TagId);
    }
    for (const ProjectRow& project : projects)
        if (project.AreaId)
            m_areaOfProject.insert(project.Id, *project.AreaId);
}

// Hands out pointers into the hashes instead of copies, so a row costs a few lookups. Every slot
// is filled, so callers can dereference all three without a null check.
void TagLinks::CarriedBy(const TodoRow& row, const QSet<QString>* (&sets)[3]) const
{
    static const QSet<QString> none;
    sets[0] = &Lookup(m_ofTodo, row.Id);
    sets[1] = &none;
    sets[2] = &none;
    // The to-do's own area wins over its project's.
    const QString* areaId = row.AreaId ? &*row.AreaId : nullptr;
    if (row.ProjectId) {
        sets[1] = &Lookup(m_ofProject, *row.ProjectId);
        if (!areaId) {
            const auto found = m_areaOfProject.constFind(*row.ProjectId);
            if (found != m_areaOfProject.cend())
                areaId = &*found;
        }
    }
    if (areaId)
        sets[2] = &Lookup(m_ofArea, *areaId);
}

QSet<QString> TagLinks::Present(const QList<TodoRow>& rows) const
{
    QSet<QString> present;
    if (m_ofTodo.isEmpty() && m_ofProject.isEmpty() && m_ofArea.isEmpty())
        return present;
    const QSet<QString>* sets[3];
    for (const TodoRow& row : rows) {
        CarriedBy(row, sets);
        for (const QSet<QString>* set : sets)
            for (const QString& id : *set)
                present.insert(id);
    }
    return present;
}

QSet<QString> TagLinks::PresentOf(const QSet<QString>& tagIds, const QList<TodoRow>& rows) const
{
    QSet<QString> present;
    const QSet<QString>* sets[3];
    for (const TodoRow& row : rows) {
        // present takes only ids from tagIds, so equal sizes mean that all were found. With no
        // tagIds the sizes match at 0 and no row is examined.
        if (present.size() == tagIds.size())
            break;
        CarriedBy(row, sets);
        for (const QSet<QString>* set : sets)
            for (const QString& id : *set)
                if (tagIds.contains(id))
                    present.insert(id);
    }
    return present;
}

QList<TodoRow> TagLinks::Filter(const QList<TodoRow>& rows, const QStringList& tagIds) const
{
    if (tagIds.isEmpty())
        return rows;
    const std::function<bool(const TodoRow&)> keeps = Matcher(tagIds);
    QList<TodoRow> kept;
    for (const TodoRow& row : rows)
        if (keeps(row))
            kept.append(row);
    return kept;
}

std::function<bool(const TodoRow&)> TagLinks::Matcher(const QStringList& tagIds) const
{
    QList<QSet<QString>> wanted;
    wanted.reserve(tagIds.size());
    // Descendants are expanded once here, not for each row. With B a child of A, selecting A and C
    // gives {A, B} and {C}: a row carrying B and C passes, one carrying A and B fails for want of
    // C.
    for (const QString& id : tagIds)
        wanted.append(TagTree::WithDescendants(m_tags, id));
    return [this, wanted = std::move(wanted)](const TodoRow& row) {
        // The row's three carried sets, looked up once and tested without building their union.
        const QSet<QString>* sets[3];
        CarriedBy(row, sets);
        // Each wanted set must meet at least one of the three carried sets, and different wanted
        // sets may be met by different ones.
        return std::all_of(wanted.cbegin(), wanted.cend(), [&](const QSet<QString>& set) {
            return std::any_of(std::begin(sets), std::end(sets),
                               [&](const QSet<QString>* own) { return own->intersects(set); });
        });
    };
}

} // namespace Quillmere::Tasks::Sync::Client
