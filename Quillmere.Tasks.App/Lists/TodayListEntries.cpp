#include "Quillmere.Tasks.App/Lists/TodayListEntries.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.App/Lists/ListGroups.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"

#include <QHash>

#include <algorithm>

namespace Quillmere::Tasks::App::Views {

using Sync::Client::AreaRow;
using Sync::Client::ProjectRow;
using Sync::Client::TodoRow;

namespace {

// Rank, then id, both ordinal; a row without a rank comes first, as the null text does.
bool RankOrder(const TodoRow& a, const TodoRow& b)
{
    const int byRank = QString::compare(a.Rank.value_or(QString()), b.Rank.value_or(QString()), Qt::CaseSensitive);
    if (byRank != 0)
        return byRank < 0;
    return QString::compare(a.Id, b.Id, Qt::CaseSensitive) < 0;
}

// The day rows grouped: loose rows without a header, then the projects outside any known area, then
// each area's own rows and its projects. Groups keep the rows' order; empty groups add nothing.
void AddGroupedDay(ListEntries& entries, Sync::Client::LocalStore& store, const QList<TodoRow>& rows)
{
    const QList<ProjectRow> projects = store.Projects();
    const QList<AreaRow> areas = store.Areas();
    const ProjectsById projectsById = ListGroups::ById(projects);
    const AreasById areasById = ListGroups::ById(areas);

    QHash<QString, QList<TodoRow>> groups;
    for (const TodoRow& row : rows)
        groups[Sections::SectionOf(row, projectsById, areasById)].append(row);

    ProjectFractions fractions(store);
    auto addRows = [&](const QString& key) {
        for (const TodoRow& row : groups.value(key))
            entries.append(ListGroups::Plain(row));
    };
    auto addProject = [&](const ProjectRow& project) {
        const QString key = QStringLiteral("project:") + project.Id;
        if (!groups.contains(key))
            return;
        entries.append(ListGroups::ProjectHeader(fractions, project));
        addRows(key);
    };

    addRows(QString());
    for (const ProjectRow& project : projects)
        if (!project.AreaId || !areasById.contains(*project.AreaId))
            addProject(project);
    for (const AreaRow& area : areas) {
        const HeaderEntry header = ListGroups::AreaHeader(area);
        if (groups.contains(header.HeaderKey)) {
            entries.append(header);
            addRows(header.HeaderKey);
        }
        for (const ProjectRow& project : projects)
            if (project.AreaId == area.Id)
                addProject(project);
    }
}

} // namespace

const QString& TodayListEntries::EveningKey()
{
    static const QString key = QStringLiteral("evening");
    return key;
}

bool TodayListEntries::IsThisEvening(const TodoRow& row, const QString& todayIso)
{
    return row.WhenEvening && row.WhenDate && QString::compare(*row.WhenDate, todayIso, Qt::CaseSensitive) == 0;
}

ListEntries TodayListEntries::Build(Sync::Client::LocalStore* store, Foundation::Date today, bool grouped)
{
    if (!store)
        throw Foundation::ArgumentNullException(QStringLiteral("store"));
    const QString todayIso = today.ToIso();
    QList<TodoRow> day;
    QList<TodoRow> evening;
    for (const TodoRow& row : store->Today(today))
        (IsThisEvening(row, todayIso) ? evening : day).append(row);
    std::stable_sort(day.begin(), day.end(), RankOrder);
    std::stable_sort(evening.begin(), evening.end(), RankOrder);

    ListEntries entries;
    if (grouped) {
        AddGroupedDay(entries, *store, day);
    } else {
        for (const TodoRow& row : day)
            entries.append(ListGroups::Plain(row));
    }
    if (!evening.isEmpty()) {
        HeaderEntry header;
        header.HeaderKey = EveningKey();
        header.Title = Strings::Get(QStringLiteral("Today_ThisEvening"));
        header.Glyph = QString(QChar(0xE708));
        entries.append(header);
        for (const TodoRow& row : evening)
            entries.append(ListGroups::Plain(row));
    }
    return entries;
}

} // namespace Quillmere::Tasks::App::Views
