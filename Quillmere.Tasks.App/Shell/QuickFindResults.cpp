/*
 * Builds the quick-find rows in two steps. Targets flattens views, lists, projects, headings,
 * areas, contacts and tags into one ordered list of targets; Recent or For then picks from that
 * list and turns the picks into rows through Row. The order of the list carries meaning, because
 * For keeps it among equally good matches. Nothing is kept between calls: the pointers stored in
 * local hashes and lists point into the caller's lists, which must stay unchanged until the call
 * returns.
 */
#include "Quillmere.Tasks.App/Shell/QuickFindResults.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.App/Controls/Glyphs.h"
#include "Quillmere.Tasks.App/Lists/Lists.h"
#include "Quillmere.Tasks.App/Lists/Subtitles.h"
#include "Quillmere.Tasks.App/Lists/TemporaryViews.h"
#include "Quillmere.Tasks.Core/QuickFindMatch.h"
#include "Quillmere.Tasks.Sync.Client/TagTree.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace Quillmere::Tasks::App {

namespace {

using Controls::Glyphs;
using Foundation::ArgumentNullException;

// A project with any other status gives no target, and OwnerKey does not accept it as the holder
// of a to-do.
const QString OpenStatus = QStringLiteral("open");
const QChar TodoGlyph(0xE739);
const QChar ContinueSearchGlyph(0xE721);

// An absent title becomes an empty one, so a record without a title still gets its target.
QuickFindTarget Target(QuickFindKind kind, const QString& key, const std::optional<QString>& title, char16_t glyph)
{
    return {kind, key, title.value_or(QString()), Glyphs::Text(glyph)};
}

// Headings carry the key of their project, not one of their own, so a heading leads to its
// project's list. Project "p1" with two headings gives three targets, all with the key
// "project:p1".
void AddProject(QList<QuickFindTarget>& targets, const Sync::Client::ProjectRow& project,
                const QHash<QString, QList<const Sync::Client::HeadingRow*>>& headingsByProject)
{
    const QString key = QStringLiteral("project:") + project.Id;
    targets.append(Target(QuickFindKind::Project, key, project.Title, Glyphs::Project));
    // value() gives an empty list for a project without headings, so nothing is added and the hash
    // stays as it is.
    for (const Sync::Client::HeadingRow* heading : headingsByProject.value(project.Id))
        targets.append(Target(QuickFindKind::Heading, key, heading->Title, Glyphs::Heading));
}

// Leaves subtitle, glyph and to-do id unset and the flag and counters at their defaults; the
// caller fills in what its kind of row needs.
QuickFindEntry Plain(QuickFindKind kind, const QString& key, const QString& title)
{
    QuickFindEntry entry;
    entry.Kind = kind;
    entry.Key = key;
    entry.Title = title;
    return entry;
}

} // namespace

QString ToString(QuickFindKind kind)
{
    switch (kind) {
    case QuickFindKind::Caption:
        return QStringLiteral("Caption");
    case QuickFindKind::Separator:
        return QStringLiteral("Separator");
    case QuickFindKind::List:
        return QStringLiteral("List");
    case QuickFindKind::Area:
        return QStringLiteral("Area");
    case QuickFindKind::Project:
        return QStringLiteral("Project");
    case QuickFindKind::Person:
        return QStringLiteral("Person");
    case QuickFindKind::Heading:
        return QStringLiteral("Heading");
    case QuickFindKind::View:
        return QStringLiteral("View");
    case QuickFindKind::Tag:
        return QStringLiteral("Tag");
    case QuickFindKind::Todo:
        return QStringLiteral("Todo");
    case QuickFindKind::ContinueSearch:
        return QStringLiteral("ContinueSearch");
    case QuickFindKind::Hint:
        return QStringLiteral("Hint");
    }
    // Reached only by a number that is no enumerator: a cast 12 gives "12".
    return QString::number(static_cast<std::int32_t>(kind));
}

QList<QuickFindTarget> QuickFindResults::Targets(const QList<Sync::Client::ProjectRow>* projects,
                                                 const QList<Sync::Client::AreaRow>* areas,
                                                 const QList<Sync::Client::HeadingRow>* headings,
                                                 const QList<Sync::Client::TagRow>* tags,
                                                 const QList<Sync::Client::ContactRow>* contacts)
{
    if (!projects)
        throw ArgumentNullException(QStringLiteral("projects"));
    if (!areas)
        throw ArgumentNullException(QStringLiteral("areas"));
    if (!headings)
        throw ArgumentNullException(QStringLiteral("headings"));
    if (!tags)
        throw ArgumentNullException(QStringLiteral("tags"));

    QList<QuickFindTarget> targets;
    for (const ListDescriptor& view : TemporaryViews::All())
        targets.append({QuickFindKind::View, TemporaryViews::Key(view), view.Title, view.Glyph});
    for (const ListDescriptor& list : Lists::All())
        targets.append({QuickFindKind::List, QStringLiteral("list:") + list.Key, list.Title, list.Glyph});

    // Grouping once saves a pass over all headings for each project. Headings without a project
    // gather under the empty key, which no project with an id looks up.
    QHash<QString, QList<const Sync::Client::HeadingRow*>> headingsByProject;
    for (const Sync::Client::HeadingRow& heading : *headings)
        headingsByProject[heading.ProjectId.value_or(QString())].append(&heading);

    // A closed project takes its headings with it, since headings enter the list only through
    // AddProject.
    for (const Sync::Client::ProjectRow& project : *projects) {
        if (project.Status == OpenStatus && !project.AreaId)
            AddProject(targets, project, headingsByProject);
    }
    for (const Sync::Client::AreaRow& area : *areas) {
        targets.append(Target(QuickFindKind::Area, QStringLiteral("area:") + area.Id, area.Title, Glyphs::Area));
        // A project is matched by the id of an area in the list, so one whose area is not among
        // the areas gets no target from either loop.
        for (const Sync::Client::ProjectRow& project : *projects) {
            if (project.Status == OpenStatus && project.AreaId && *project.AreaId == area.Id)
                AddProject(targets, project, headingsByProject);
        }
    }
    if (contacts) {
        for (const Sync::Client::ContactRow& contact : *contacts)
            targets.append(
                Target(QuickFindKind::Person, QStringLiteral("person:") + contact.Id, contact.Title, Glyphs::Person));
    }
    for (const Sync::Client::TagNode& node : Sync::Client::TagTree::Order(*tags))
        targets.append(Target(QuickFindKind::Tag, QStringLiteral("tag:") + node.Tag.Id, node.Tag.Title, Glyphs::Tag));
    return targets;
}

QList<QuickFindEntry> QuickFindResults::Recent(const QList<QuickFindTarget>* targets, const QStringList* history,
                                               const QString& currentKey)
{
    if (!targets)
        throw ArgumentNullException(QStringLiteral("targets"));
    if (!history)
        throw ArgumentNullException(QStringLiteral("history"));

    // Headings stay out because they share their project's key and could otherwise be shown in its
    // place. Of several targets with one key, the first is kept.
    QHash<QString, const QuickFindTarget*> byKey;
    for (const QuickFindTarget& target : *targets) {
        if (target.Kind != QuickFindKind::Heading && !byKey.contains(target.Key))
            byKey.insert(target.Key, &target);
    }

    QList<QuickFindEntry> rows{Plain(QuickFindKind::Caption, QString(), RecentTitle)};
    // History is stored oldest first, so it is read backwards. With current key C and history A,
    // B, C the keys are C, C, B, A, and the second C is dropped below.
    QStringList keys{currentKey};
    for (auto it = history->crbegin(); it != history->crend(); ++it)
        keys.append(*it);
    QSet<QString> seen;
    // Counts rows added, not keys tried, so an unknown key does not use up one of the places.
    int shown = 0;
    for (const QString& key : keys) {
        if (shown == MaxRecent)
            break;
        if (seen.contains(key))
            continue;
        // Marked before the lookup, so a repeated unknown key is also looked up just once.
        seen.insert(key);
        const QuickFindTarget* target = byKey.value(key);
        if (!target)
            continue;
        QuickFindEntry row = Row(*target);
        row.IsCurrent = key == currentKey;
        rows.append(row);
        ++shown;
    }
    // Added even when no target was found, so the result has from two rows (caption and hint) to
    // eight.
    rows.append(Plain(QuickFindKind::Hint, QString(), HintTitle));
    return rows;
}

QList<QuickFindEntry> QuickFindResults::For(const QString* query, const QStringList* readings,
                                            const QList<QuickFindTarget>* targets,
                                            const QList<Sync::Client::TodoRow>* found, const ProjectsById* projects,
                                            const AreasById* areas)
{
    if (!query)
        throw ArgumentNullException(QStringLiteral("query"));
    if (!readings)
        throw ArgumentNullException(QStringLiteral("readings"));
    if (!targets)
        throw ArgumentNullException(QStringLiteral("targets"));
    if (!found)
        throw ArgumentNullException(QStringLiteral("found"));
    // Null projects or areas are allowed here, unlike in OwnerKey; the subtitle then works with
    // these empty maps.
    const ProjectsById noProjects;
    const AreasById noAreas;
    const QString trimmed = query->trimmed();

    // (grade, target) in target order; a stable sort by grade keeps target order within a grade.
    QList<std::pair<Core::MatchQuality, const QuickFindTarget*>> graded;
    for (const QuickFindTarget& target : *targets) {
        const Core::MatchQuality grade = Core::QuickFindMatch::Of(target.Title, trimmed, *readings);
        if (grade != Core::MatchQuality::None)
            graded.append({grade, &target});
    }
    // Relies on better grades having higher numbers in MatchQuality. Grades 1, 3, 1 become 3, 1,
    // 1, with the two ones in their old order. The comparison must stay strict, as the sort
    // requires.
    std::stable_sort(graded.begin(), graded.end(), [](const auto& a, const auto& b) {
        return static_cast<int>(a.first) > static_cast<int>(b.first);
    });

    QList<QuickFindEntry> rows;
    for (const auto& [grade, target] : graded)
        rows.append(Row(*target));

    // Collected apart from the targets, so the separator is added only once it is known that a
    // to-do follows.
    QList<QuickFindEntry> todos;
    for (const Sync::Client::TodoRow& todo : *found) {
        if (todos.size() == MaxTodos)
            break;
        QuickFindEntry row = Plain(QuickFindKind::Todo, QString(), todo.Title.value_or(QString()));
        row.Subtitle = Subtitles::ForTodo(todo, projects ? projects : &noProjects, areas ? areas : &noAreas);
        row.Glyph = QString(TodoGlyph);
        row.TodoId = todo.Id;
        row.Row = todo;
        todos.append(row);
    }
    if (!todos.isEmpty()) {
        // Without matching targets the to-dos come first, so the rows never begin with a
        // separator. Two targets and one to-do give six rows: two targets, separator, to-do,
        // separator, "Continue Search".
        if (!rows.isEmpty())
            rows.append(Plain(QuickFindKind::Separator, QString(), QString()));
        rows.append(todos);
    }
    if (!rows.isEmpty())
        rows.append(Plain(QuickFindKind::Separator, QString(), QString()));
    // The key carries the trimmed query: " milk " gives "search:milk". This row is there even when
    // nothing matched.
    QuickFindEntry more =
        Plain(QuickFindKind::ContinueSearch, QStringLiteral("search:") + trimmed, ContinueSearchTitle);
    more.Glyph = QString(ContinueSearchGlyph);
    rows.append(more);
    return rows;
}

std::optional<QString> QuickFindResults::OwnerKey(const Sync::Client::TodoRow* todo, const ProjectsById* projects,
                                                  const AreasById* areas)
{
    if (!todo)
        throw ArgumentNullException(QStringLiteral("todo"));
    if (!projects)
        throw ArgumentNullException(QStringLiteral("projects"));
    if (!areas)
        throw ArgumentNullException(QStringLiteral("areas"));
    // An open project wins whatever the status of the to-do, so a completed to-do in an open
    // project still leads to that project.
    if (todo->ProjectId) {
        const auto project = projects->constFind(*todo->ProjectId);
        if (project != projects->cend() && project->Status == OpenStatus)
            return QStringLiteral("project:") + *todo->ProjectId;
    }
    // A to-do that names a project never falls back to its area: if that project is missing or not
    // open, it goes on to the Logbook key below.
    if (todo->Status == OpenStatus && !todo->ProjectId) {
        if (todo->AreaId && areas->contains(*todo->AreaId))
            return QStringLiteral("area:") + *todo->AreaId;
        return std::nullopt;
    }
    return QStringLiteral("list:logbook");
}

QuickFindEntry QuickFindResults::Row(const QuickFindTarget& target)
{
    QuickFindEntry entry = Plain(target.Kind, target.Key, target.Title);
    entry.Glyph = target.Glyph;
    return entry;
}

} // namespace Quillmere::Tasks::App
