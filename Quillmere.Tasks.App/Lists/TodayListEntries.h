#pragma once

#include "Quillmere.Foundation/Date.h"
#include "Quillmere.Tasks.App/Lists/ListEntries.h"
#include "Quillmere.Tasks.App/Lists/ListGroups.h"
#include "Quillmere.Tasks.App/Lists/ListOrder.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace Quillmere::Tasks::Sync::Client {
class LocalStore;
}

namespace Quillmere::Tasks::App::Views {

// The groups of Today's grouped day part and their order: the loose rows first (no header), then the
// projects outside any known area, then each area's own group followed by its projects' groups. The
// full read lays the groups out in this order and the patch puts a group that gains its first row in it.
class TodayGroups {
public:
    // Reads the store's projects and areas (their progress only once a project header is asked for).
    explicit TodayGroups(Sync::Client::LocalStore& store);

    // The group of a day row: "project:" + id, "area:" + id, or the empty text for a loose row.
    QString GroupOf(const Sync::Client::TodoRow& row) const;
    // The group keys in order.
    const QStringList& Keys() const { return m_keys; }
    // The place of the key in that order; -1 for a key that names no group.
    int IndexOf(const QString& key) const { return m_index.value(key, -1); }
    // The header of one of the keys: the area's or the project's, with its progress.
    HeaderEntry Header(const QString& key);
    // Completed ÷ all to-dos of the project.
    double FractionOf(const QString& projectId) { return m_fractions.Of(projectId); }

private:
    QList<Sync::Client::ProjectRow> m_projects;
    QList<Sync::Client::AreaRow> m_areas;
    ProjectsById m_projectsById;
    AreasById m_areasById;
    ProjectFractions m_fractions;
    QStringList m_keys;
    QHash<QString, int> m_index;
};

// The entries of Today: the day part (plain rows, or loose rows then project and area groups when
// grouped), then this evening's to-dos under the "evening" header, never grouped.
class TodayListEntries {
public:
    // The header key of this evening's part.
    static const QString& EveningKey();
    // The order of the rows of each part and group, which the full read and the patch both follow: rank,
    // then id.
    static const ListOrder& Order() { return ListOrder::ByRank(); }
    // The "evening" header.
    static HeaderEntry EveningHeader();

    // A null store fails with ArgumentNullException ("store").
    static ListEntries Build(Sync::Client::LocalStore* store, Foundation::Date today, bool grouped);

    // Planned for this evening: the evening flag with a When date equal to today's "yyyy-MM-dd"
    // (ordinal). An evening to-do of an earlier day belongs to the day part.
    static bool IsThisEvening(const Sync::Client::TodoRow& row, const QString& todayIso);
};

} // namespace Quillmere::Tasks::App::Views
