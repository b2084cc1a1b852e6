/*
 * Builds the entries of the Today list from the local store. Build splits the store's rows into a
 * day part and an evening part, sorts both, and emits the day part either flat or grouped,
 * followed by the evening part under its header. When grouping, TodayGroups supplies a key for
 * each row and the fixed order of those keys, so rows are first bucketed by key and then written
 * out in key order. Both steps depend on the same key format, a prefix plus an id.
 */
#include "Quillmere.Tasks.App/Lists/TodayListEntries.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.App/Lists/Sections.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"

#include <QHash>

namespace Quillmere::Tasks::App::Views {

using Sync::Client::AreaRow;
using Sync::Client::ProjectRow;
using Sync::Client::TodoRow;

namespace {

const QString ProjectPrefix = QStringLiteral("project:");
const QString AreaPrefix = QStringLiteral("area:");

// The day rows grouped: each group of the order that holds rows, under its header, its rows in order.
void AddGroupedDay(ListEntries& entries, Sync::Client::LocalStore& store, const QList<TodoRow>& rows)
{
    // A row shows up only if its key is empty or among Keys(), so GroupOf and the TodayGroups
    // constructor must keep producing the same key texts.
    TodayGroups groups(store);
    QHash<QString, QList<TodoRow>> rowsOf;
    for (const TodoRow& row : rows)
        rowsOf[groups.GroupOf(row)].append(row);

    for (const TodoRow& row : rowsOf.value(QString()))
        entries.append(ListGroups::Plain(row));
    for (const QString& key : groups.Keys()) {
        const auto group = rowsOf.constFind(key);
        if (group == rowsOf.cend())
            continue;
        entries.append(groups.Header(key));
        for (const TodoRow& row : *group)
            entries.append(ListGroups::Plain(row));
    }
}

} // namespace

TodayGroups::TodayGroups(Sync::Client::LocalStore& store)
    : m_projects(store.Projects()), m_areas(store.Areas()), m_projectsById(ListGroups::ById(m_projects)),
      m_areasById(ListGroups::ById(m_areas)), m_fractions(store)
{
    // The index is taken before the append, so the size equals the position the key is about to
    // get; the key is moved only after the hash has its copy.
    const auto add = [this](QString key) {
        m_index.insert(key, int(m_keys.size()));
        m_keys.append(std::move(key));
    };
    // A project whose area id is unknown is listed here too, or its rows would have no group. With
    // P1 outside any area and P2 in area A, the keys are project:P1, area:A, project:P2.
    for (const ProjectRow& project : std::as_const(m_projects))
        if (!project.AreaId || !m_areasById.contains(*project.AreaId))
            add(ProjectPrefix + project.Id);
    for (const AreaRow& area : std::as_const(m_areas)) {
        add(AreaPrefix + area.Id);
        for (const ProjectRow& project : std::as_const(m_projects))
            if (project.AreaId == area.Id)
                add(ProjectPrefix + project.Id);
    }
}

QString TodayGroups::GroupOf(const TodoRow& row) const
{
    return Sections::SectionOf(row, m_projectsById, m_areasById);
}

HeaderEntry TodayGroups::Header(const QString& key)
{
    // A key without the project prefix is taken for an area key, so pass only keys from Keys().
    if (key.startsWith(ProjectPrefix))
        return ListGroups::ProjectHeader(m_fractions, m_projectsById.value(key.mid(ProjectPrefix.size())));
    return ListGroups::AreaHeader(m_areasById.value(key.mid(AreaPrefix.size())));
}

const QString& TodayListEntries::EveningKey()
{
    static const QString key = QStringLiteral("evening");
    return key;
}

HeaderEntry TodayListEntries::EveningHeader()
{
    HeaderEntry header;
    header.HeaderKey = EveningKey();
    header.Title = Strings::Get(QStringLiteral("Today_ThisEvening"));
    header.Glyph = QString(QChar(0xE708));
    return header;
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
    // Sorting comes before grouping because grouping appends rows in the order it meets them,
    // which keeps each group sorted without a sort of its own.
    Order().Arrange(day);
    Order().Arrange(evening);

    ListEntries entries;
    if (grouped) {
        AddGroupedDay(entries, *store, day);
    } else {
        for (const TodoRow& row : std::as_const(day))
            entries.append(ListGroups::Plain(row));
    }
    if (!evening.isEmpty()) {
        entries.append(EveningHeader());
        for (const TodoRow& row : std::as_const(evening))
            entries.append(ListGroups::Plain(row));
    }
    return entries;
}

} // namespace Quillmere::Tasks::App::Views
