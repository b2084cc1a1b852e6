#pragma once

#include <QSet>
#include <QString>

namespace Quillmere::Tasks::Sync::Client {

// What the operations of one committed transaction changed, for readers that keep copies of what the
// store holds (the read caches, open controls that follow the store). All: more than is worth telling
// row by row (a rebuild, a large page), so a reader reads all it keeps again.
struct StoreChanges {
    bool All = false;
    bool Containers = false; // a project or an area
    bool Contacts = false;
    bool Tags = false; // a tag's own fields: a new tag, a title, a place, a deletion
    QSet<QString> Todos;
    QSet<QString> ContainerIds; // the projects and areas changed

    // Whether the fields of any of the entities of the kind ("todo", "project", "area", "tag",
    // "contact") may have changed. Walks the smaller of the two sets of ids.
    bool TouchesAny(const QString& entityType, const QSet<QString>& entityIds) const
    {
        if (All)
            return true;
        if (entityType == u"todo")
            return Todos.intersects(entityIds);
        if (entityType == u"project" || entityType == u"area")
            return ContainerIds.intersects(entityIds);
        if (entityType == u"tag")
            return Tags;
        if (entityType == u"contact")
            return Contacts;
        return true; // a kind the record does not tell apart
    }
};

} // namespace Quillmere::Tasks::Sync::Client
