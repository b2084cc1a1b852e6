/*
 * Lists the places a to-do can be moved to, filters them by typed text, and plans the field writes
 * for a chosen one. For builds the targets, Matching narrows them, LastRank finds the key that a
 * new row should follow, and Operations turns target, row and key into a change. LastRank does not
 * make the new key; Operations takes it as an argument. Target kinds fall into two groups: Today
 * and Someday change only dates and the Inbox flag, while the others also rewrite the placement.
 */
#include "Quillmere.Tasks.Sync.Client/Commands/MoveCommands.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sync.Client/Commands/ListOrder.h"
#include "Quillmere.Tasks.Sync.Client/FieldJson.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"

#include <QSet>

namespace Quillmere::Tasks::Sync::Client::Commands {

using Foundation::ArgumentNullException;

namespace {

bool OrdinalLess(const QString& a, const QString& b)
{
    return QString::compare(a, b, Qt::CaseSensitive) < 0;
}

// The greatest key of the rows that Rank can order, ordinally.
std::optional<QString> GreatestRank(const QList<TodoRow>& rows)
{
    std::optional<QString> greatest;
    for (const TodoRow& row : rows) {
        // Keys that Rank cannot order are passed over, however high they would sort, because a new
        // key has to be made after the result.
        if (ListOrder::Orderable(row.Rank) && (!greatest || OrdinalLess(*greatest, *row.Rank)))
            greatest = row.Rank;
    }
    return greatest;
}

MoveTarget Builtin(MoveKind kind, const QString& title)
{
    return MoveTarget{kind, std::nullopt, title, std::nullopt};
}

// Adds (field, value) and (field, current) when the two texts differ.
void Set(FieldChange& change, const QString& field, const QString& value, const QString& current)
{
    // Both sides are JSON text, so equal values must be written in the same form; the callers get
    // both from FieldJson::Of.
    if (value == current)
        return;
    change.Fields.append({field, value});
    change.Inverse.append({field, current});
}

} // namespace

QList<MoveTarget> MoveCommands::For(LocalStore* store, const std::optional<QString>& projectId)
{
    if (!store)
        throw ArgumentNullException(QStringLiteral("store"));

    QList<MoveTarget> targets{Builtin(MoveKind::Inbox, QStringLiteral("Inbox")),
                              Builtin(MoveKind::Today, QStringLiteral("Today")),
                              Builtin(MoveKind::Someday, QStringLiteral("Someday"))};

    QList<ProjectRow> open;
    // Projects are filtered once, and the store's order is kept within each part of the list
    // below.
    for (const ProjectRow& project : store->Projects()) {
        if (project.Status == u"open")
            open.append(project);
    }
    const QList<AreaRow> areas = store->Areas();
    // The set tells a project in a listed area from one whose area id points to no listed area.
    QSet<QString> areaIds;
    for (const AreaRow& area : areas)
        areaIds.insert(area.Id);

    const auto projectTarget = [](const ProjectRow& project) {
        return MoveTarget{MoveKind::Project, project.Id, project.Title.value_or(QStringLiteral("")), std::nullopt};
    };
    for (const ProjectRow& project : open) {
        // A project whose area is not in the list is shown here, as it would otherwise appear
        // under no area and be missing from the targets.
        if (!project.AreaId || !areaIds.contains(*project.AreaId))
            targets.append(projectTarget(project));
    }
    for (const AreaRow& area : areas) {
        targets.append(MoveTarget{MoveKind::Area, area.Id, area.Title.value_or(QStringLiteral("")), std::nullopt});
        for (const ProjectRow& project : open) {
            // An absent area id equals no area's id, so projects already added above do not come
            // up again.
            if (project.AreaId == area.Id)
                targets.append(projectTarget(project));
        }
    }

    if (projectId) {
        // Headings are read for the given project alone, whether or not that project is open.
        const ProjectContents contents = store->ProjectContents(*projectId);
        for (const HeadingRow& heading : *contents.Headings) {
            if (heading.Trashed || heading.Deleted)
                continue;
            // The project id goes along because a move to a heading writes both project and
            // heading into the placement.
            targets.append(
                MoveTarget{MoveKind::Heading, heading.Id, heading.Title.value_or(QStringLiteral("")), *projectId});
        }
    }
    return targets;
}

QList<MoveTarget> MoveCommands::Matching(const QList<MoveTarget>* targets, const std::optional<QString>& query,
                                         const std::optional<QStringList>& alternatives)
{
    if (!targets)
        throw ArgumentNullException(QStringLiteral("targets"));
    const QString trimmed = query ? query->trimmed() : QString();
    // A query of spaces counts as blank and does not filter.
    if (trimmed.isEmpty())
        return *targets;

    QList<MoveTarget> first;
    QList<MoveTarget> second;
    for (const MoveTarget& target : *targets) {
        // A direct hit skips the alternatives, so a target cannot land in both lists.
        if (target.Title.contains(trimmed, Qt::CaseInsensitive)) {
            first.append(target);
            continue;
        }
        if (!alternatives)
            continue;
        for (const QString& alternative : *alternatives) {
            // Every title contains the empty text, so an empty alternative would match all
            // targets. The break keeps a target that fits several alternatives from being added
            // twice.
            if (!alternative.isEmpty() && target.Title.contains(alternative, Qt::CaseInsensitive)) {
                second.append(target);
                break;
            }
        }
    }
    // Direct hits come before alternative ones, each part in the order of the given targets.
    first.append(second);
    return first;
}

std::optional<QString> MoveCommands::LastRank(LocalStore* store, const MoveTarget* target)
{
    if (!store)
        throw ArgumentNullException(QStringLiteral("store"));
    if (!target)
        throw ArgumentNullException(QStringLiteral("target"));
    const QString id = target->Id.value_or(QString());
    switch (target->Kind) {
    case MoveKind::Inbox:
        // The Inbox is the one kind whose rows are loaded and searched here; the other placing
        // kinds ask the store for the last key directly.
        return GreatestRank(store->Inbox(store->LocalToday()));
    case MoveKind::Project:
        // No heading is passed for a project, while a heading target passes its own id along with
        // its project's.
        return store->LastProjectTodoRank(id, std::nullopt);
    case MoveKind::Area:
        return store->LastAreaTodoRank(id);
    case MoveKind::Heading:
        return store->LastProjectTodoRank(target->ProjectId.value_or(QString()), target->Id);
    default:
        // Today and Someday leave the placement alone, so there is no key to follow.
        return std::nullopt;
    }
}

bool MoveCommands::Places(const MoveTarget* target)
{
    if (!target)
        throw ArgumentNullException(QStringLiteral("target"));
    // This has to agree with the kinds for which Operations calls place; for the other two the
    // rank argument goes unused.
    return target->Kind != MoveKind::Today && target->Kind != MoveKind::Someday;
}

FieldChange MoveCommands::Operations(const MoveTarget* target, const TodoRow* row, const std::optional<QString>& rank,
                                     Foundation::Date today)
{
    if (!target)
        throw ArgumentNullException(QStringLiteral("target"));
    if (!row)
        throw ArgumentNullException(QStringLiteral("row"));

    FieldChange change{row->Id, {}, {}};
    // Writes the placement without comparing it to the old one. The parents not named by the
    // target are cleared, so a to-do moved from a heading to an area keeps neither heading nor
    // project.
    const auto place = [&](const std::optional<QString>& project, const std::optional<QString>& heading,
                           const std::optional<QString>& area) {
        change.Fields.append({QStringLiteral("placement"), FieldJson::Of(TodoPlacement{project, heading, area, rank})});
        change.Inverse.append({QStringLiteral("placement"),
                               FieldJson::Of(TodoPlacement{row->ProjectId, row->HeadingId, row->AreaId, row->Rank})});
    };
    switch (target->Kind) {
    case MoveKind::Inbox:
        place(std::nullopt, std::nullopt, std::nullopt);
        break;
    case MoveKind::Project:
        place(target->Id, std::nullopt, std::nullopt);
        break;
    case MoveKind::Area:
        place(std::nullopt, std::nullopt, target->Id);
        break;
    case MoveKind::Heading:
        place(target->ProjectId, target->Id, std::nullopt);
        break;
    // Today and Someday: the to-do stays in its project, heading or area with its old key.
    default:
        break;
    }

    // Old and new values are turned into JSON text first, since Set compares texts.
    const QString none = FieldJson::Of(std::optional<QString>());
    const QString noEvening = FieldJson::Of(false);
    const QString whenDate = FieldJson::Of(row->WhenDate);
    const QString whenEvening = FieldJson::Of(row->WhenEvening);
    const QString reminder = FieldJson::Of(row->Reminder);
    // A to-do dated for a day with a reminder, moved to Someday, gets when_date "someday" and
    // reminder null, with the old date and reminder as undo. If its evening flag is already false,
    // no pair is added for it.
    switch (target->Kind) {
    case MoveKind::Inbox:
        Set(change, QStringLiteral("when_date"), none, whenDate);
        Set(change, QStringLiteral("when_evening"), noEvening, whenEvening);
        Set(change, QStringLiteral("reminder"), none, reminder);
        break;
    // Unlike Inbox and Someday, Today keeps the reminder.
    case MoveKind::Today:
        Set(change, QStringLiteral("when_date"), FieldJson::Of(today.ToIso()), whenDate);
        Set(change, QStringLiteral("when_evening"), noEvening, whenEvening);
        break;
    case MoveKind::Someday:
        Set(change, QStringLiteral("when_date"), FieldJson::Of(QStringLiteral("someday")), whenDate);
        Set(change, QStringLiteral("when_evening"), noEvening, whenEvening);
        Set(change, QStringLiteral("reminder"), none, reminder);
        break;
    // Moving to a project, area or heading leaves date, evening flag and reminder as they are.
    default:
        break;
    }
    // Runs for every kind: only an Inbox target sets the flag, and all others clear it. A to-do
    // already outside the Inbox gets no pair when it moves to a project.
    Set(change, QStringLiteral("inbox"), FieldJson::Of(target->Kind == MoveKind::Inbox), FieldJson::Of(row->Inbox));
    return change;
}

} // namespace Quillmere::Tasks::Sync::Client::Commands
