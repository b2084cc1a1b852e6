#pragma once

#include "Quillmere.Tasks.Sync.Client/EntityTag.h"
#include "Quillmere.Tasks.Sync.Client/ProjectRow.h"
#include "Quillmere.Tasks.Sync.Client/TagRow.h"
#include "Quillmere.Tasks.Sync.Client/TodoRow.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

namespace Quillmere::Tasks::Sync::Client {

class LocalStore;

// The store's tags, the tag links of its to-dos, projects and areas, and the areas of its projects, as
// one read found them: what a to-do carries and which rows a tag filter keeps, answered from memory for
// any number of row lists. One refresh of a list reads them once and asks them for the tags of its
// rows, its filter and its bar. A to-do carries its own tags, its project's tags, and the tags of its
// own area or, when it has none, of its project's area; selecting a tag selects its descendants too.
// A value: copies share their data.
class TagLinks {
public:
    // Reads the store's Tags, EntityTags and ProjectsById now.
    static TagLinks Read(LocalStore& store);

    TagLinks() = default;
    // The links of the entity tags; the projects give the area of a to-do that has none of its own.
    TagLinks(QList<TagRow> tags, const QList<EntityTag>& entityTags, const QHash<QString, ProjectRow>& projects);

    // As LocalStore::Tags answered: not deleted, trashed included, by rank then id.
    const QList<TagRow>& Tags() const { return m_tags; }

    // Every tag id any of the rows carries, directly or through its project or area.
    QSet<QString> Present(const QList<TodoRow>& rows) const;
    // The tag ids among tagIds that any of the rows carries (Present of the rows, within tagIds),
    // looking no further than the row that carries the last of them.
    QSet<QString> PresentOf(const QSet<QString>& tagIds, const QList<TodoRow>& rows) const;
    // The rows that carry, for every selected tag id, that tag or one of its descendants, in their
    // order. No selected id gives the rows themselves.
    QList<TodoRow> Filter(const QList<TodoRow>& rows, const QStringList& tagIds) const;
    // Filter's test of one row for the selected tag ids (true for every row with none). It reads these
    // links: it must not outlive them.
    std::function<bool(const TodoRow&)> Matcher(const QStringList& tagIds) const;

    // The three sets the row carries (its own as the links hold them, its project's, its area's); an
    // empty set for each it has none of. They live as long as these links.
    void CarriedBy(const TodoRow& row, const QSet<QString>* (&sets)[3]) const;

private:
    QList<TagRow> m_tags;
    QHash<QString, QSet<QString>> m_ofTodo;
    QHash<QString, QSet<QString>> m_ofProject;
    QHash<QString, QSet<QString>> m_ofArea;
    // The area of every live project that has one.
    QHash<QString, QString> m_areaOfProject;
};

} // namespace Quillmere::Tasks::Sync::Client
