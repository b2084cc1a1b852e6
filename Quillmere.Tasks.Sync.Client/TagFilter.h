#pragma once

#include "Quillmere.Tasks.Sync.Client/EntityTag.h"
#include "Quillmere.Tasks.Sync.Client/ProjectRow.h"
#include "Quillmere.Tasks.Sync.Client/TagRow.h"
#include "Quillmere.Tasks.Sync.Client/TodoRow.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

namespace Quillmere::Tasks::Sync::Client {

// Narrows to-do rows by tags. A to-do carries its own tags, its project's tags, and the tags of its
// own area or, when it has none, of its project's area. Selecting a tag selects its descendants too.
class TagFilter {
public:
    // The tag ids each (entity type, entity id) carries.
    using CarriedTags = QHash<QPair<QString, QString>, QSet<QString>>;

    // The rows that carry, for every selected tag id, that tag or one of its descendants, in their
    // order. No selected id gives the rows themselves.
    static QList<TodoRow> Apply(const QList<TodoRow>& rows, const QStringList& tagIds, const QList<TagRow>& tags,
                                const QList<EntityTag>& entityTags, const QHash<QString, ProjectRow>& projects);
    // Every tag id any of the rows carries, directly or through its project or area.
    static QSet<QString> Present(const QList<TodoRow>& rows, const QList<EntityTag>& entityTags,
                                 const QHash<QString, ProjectRow>& projects);

    static CarriedTags Carried(const QList<EntityTag>& entityTags);
    // The tags one row carries.
    static QSet<QString> RowTags(const TodoRow& row, const CarriedTags& carried,
                                 const QHash<QString, ProjectRow>& projects);
};

} // namespace Quillmere::Tasks::Sync::Client
