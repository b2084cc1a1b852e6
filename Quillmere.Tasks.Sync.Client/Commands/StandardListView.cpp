#include "Quillmere.Tasks.Sync.Client/Commands/StandardListView.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sync.Client/Commands/RepeatRuleCodec.h"
#include "Quillmere.Tasks.Sync.Client/Commands/SeriesSnapshots.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"

#include <QHash>

#include <algorithm>
#include <utility>
#include <vector>

namespace Quillmere::Tasks::Sync::Client::Commands {

using Foundation::ArgumentException;
using Foundation::ArgumentNullException;
using Foundation::Date;

namespace {

// Near days get a header each; a date this many days ahead is the last near one.
constexpr std::int64_t NearDays = 7;
// A When date at most this many days ahead shows its weekday in the Deadlines view.
constexpr std::int64_t WeekdayDays = 6;

bool IsBlank(const std::optional<QString>& text)
{
    if (!text)
        return true;
    for (const QChar c : *text) {
        if (!c.isSpace())
            return false;
    }
    return true;
}

// A text field counts as a date only when it is exactly "yyyy-MM-dd".
std::optional<Date> DateOf(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    return Date::ParseIso(*text);
}

// The month key of a date by its ISO text.
QString MonthKey(const QString& iso) { return QStringLiteral("month:") + iso.left(7); }

// A date's ISO text from the stored text it was read from: ParseIso takes only the form ToIso
// writes, so the text is already what ToIso would make of the date.
const QString& IsoOf(const std::optional<QString>& text) { return *text; }

// The titles of the live projects (of every status) and live areas, for the rows' subtitles.
class Owners {
public:
    explicit Owners(LocalStore& store)
    {
        for (const auto& project : store.Projects())
            m_projects.insert(project.Id, project.Title);
        for (const auto& area : store.Areas())
            m_areas.insert(area.Id, area.Title);
    }

    // The project's title when the row has a project; otherwise the area's title. A blank or unknown
    // owner gives none (a project without a title does not fall back to its area).
    std::optional<QString> Subtitle(const TodoRow& row) const
    {
        if (row.ProjectId)
            return Title(m_projects, *row.ProjectId);
        if (row.AreaId)
            return Title(m_areas, *row.AreaId);
        return std::nullopt;
    }

private:
    using Titles = QHash<QString, std::optional<QString>>;
    static std::optional<QString> Title(const Titles& titles, const QString& id)
    {
        const auto found = titles.constFind(id);
        if (found == titles.constEnd() || IsBlank(*found))
            return std::nullopt;
        return *found;
    }

    Titles m_projects;
    Titles m_areas;
};

StandardListEntry Header(const QString& key, const QString& kind, const std::optional<QString>& date)
{
    StandardListEntry header;
    header.Key = key;
    header.Kind = kind;
    header.Date = date;
    return header;
}

StandardListEntry TodoEntry(TodoRow row, const Owners& owners)
{
    StandardListEntry entry;
    entry.Key = row.Id;
    entry.Kind = QStringLiteral("todo");
    entry.Subtitle = owners.Subtitle(row);
    entry.Todo = std::move(row);
    return entry;
}

// The series states a list shows, read together: of the series templates and of every listed
// to-do of a series.
QHash<QString, SeriesSnapshot> ListSeries(LocalStore& store, const QList<StandardListEntry>& entries,
                                          const QList<TodoRow>& templates, Date today)
{
    QList<TodoRow> rows = templates;
    for (const auto& entry : entries)
        if (entry.Todo && entry.Todo->SeriesId)
            rows.append(*entry.Todo);
    return SeriesSnapshots::SeriesOf(&store, rows, today);
}

std::optional<SeriesSnapshot> SeriesFor(const QHash<QString, SeriesSnapshot>& series, const QString& id)
{
    const auto found = series.constFind(id);
    if (found == series.constEnd())
        return std::nullopt;
    return *found;
}

// The series templates whose next date is not fixed: paused, ended, or repeating after completion
// (in the Deadlines view only those waiting with a deadline), not-ended ones first.
void AppendRepeating(QList<StandardListEntry>& entries, const QList<TodoRow>& templates,
                     const QHash<QString, SeriesSnapshot>& states, const Owners& owners, bool deadlinesOnly)
{
    std::vector<std::pair<TodoRow, SeriesSnapshot>> kept;
    // Whether a rule repeats after completion, read once per rule text.
    QHash<QString, bool> afterCompletion;
    for (const auto& templ : templates) {
        const auto series = SeriesFor(states, templ.Id);
        if (!series)
            continue;
        bool keep = series->Paused || series->Ended;
        if (!keep) {
            auto mode = afterCompletion.constFind(series->Rule);
            if (mode == afterCompletion.constEnd()) {
                const auto rule = RepeatRuleCodec::Parse(series->Rule);
                mode = afterCompletion.insert(series->Rule,
                                              rule && rule->Mode == Tasks::Core::RepeatMode::AfterCompletion);
            }
            keep = *mode;
        }
        if (keep && deadlinesOnly)
            keep = series->DeadlineWaiting;
        if (keep)
            kept.emplace_back(templ, *series);
    }
    if (kept.empty())
        return;
    std::stable_partition(kept.begin(), kept.end(), [](const auto& item) { return !item.second.Ended; });

    const QString repeating = QStringLiteral("repeating");
    entries.append(Header(repeating, repeating, std::nullopt));
    for (const auto& [templ, series] : kept) {
        StandardListEntry entry = TodoEntry(templ, owners);
        if (series.Ended)
            entry.Capsule = QStringLiteral("ended");
        entry.Series = series;
        entry.DeadlineWaiting = series.DeadlineWaiting;
        entries.append(std::move(entry));
    }
}

// Gives every to-do entry of a series that has no series state yet its state. The order stays.
void AddSeries(QList<StandardListEntry>& entries, const QHash<QString, SeriesSnapshot>& states)
{
    for (auto& entry : entries) {
        if (entry.Todo && entry.Todo->SeriesId && !entry.Series)
            entry.Series = SeriesFor(states, entry.Todo->Id);
    }
}

// The repeating section and the series states of a dated list, from one set of reads.
void FinishSeries(QList<StandardListEntry>& entries, LocalStore& store, Date today, const Owners& owners,
                  bool deadlinesOnly)
{
    const QList<TodoRow> templates = SeriesSnapshots::SeriesTemplates(&store);
    const auto states = ListSeries(store, entries, templates, today);
    AppendRepeating(entries, templates, states, owners, deadlinesOnly);
    AddSeries(entries, states);
}

} // namespace

const QString& StandardListView::UnknownListMessage()
{
    static const QString text = QStringLiteral("Unknown standard list");
    return text;
}

const QString& StandardListView::UnknownTemporaryMessage()
{
    static const QString text = QStringLiteral("Unknown temporary list");
    return text;
}

StandardListSnapshot StandardListView::Build(LocalStore* store, const QString& kind, Date today,
                                             const StandardListOptions* /*options*/,
                                             Foundation::TimeProvider* /*time*/)
{
    if (!store)
        throw ArgumentNullException(QStringLiteral("store"));
    if (kind == QStringLiteral("upcoming"))
        return Upcoming(*store, today);
    throw ArgumentException(UnknownListMessage(), QStringLiteral("kind"));
}

StandardListSnapshot StandardListView::BuildTemporary(LocalStore* store, const QString& kind, Date today,
                                                      const QString& /*argument*/)
{
    if (!store)
        throw ArgumentNullException(QStringLiteral("store"));
    if (kind == QStringLiteral("deadlines"))
        return Deadlines(*store, today);
    throw ArgumentException(UnknownTemporaryMessage(), QStringLiteral("kind"));
}

StandardListSnapshot StandardListView::Upcoming(LocalStore& store, Date today)
{
    const Owners owners(store);
    QList<TodoRow> rows = store.Upcoming(today);
    QList<StandardListEntry> entries;
    entries.reserve(rows.size() * 2); // a header at most before each row
    QString lastKey;
    for (auto& row : rows) {
        const auto date = DateOf(row.WhenDate);
        if (!date)
            continue;
        const bool near = std::int64_t{date->DayNumber()} - today.DayNumber() <= NearDays;
        const QString iso = IsoOf(row.WhenDate);
        const QString key = near ? QStringLiteral("day:") + iso : MonthKey(iso);
        if (key != lastKey) {
            entries.append(Header(key, near ? QStringLiteral("day") : QStringLiteral("month"), iso));
            lastKey = key;
        }
        StandardListEntry entry = TodoEntry(std::move(row), owners);
        if (!near) {
            entry.Date = iso;
            entry.Capsule = QStringLiteral("date");
        }
        entries.append(std::move(entry));
    }
    FinishSeries(entries, store, today, owners, false);
    return StandardListSnapshot{entries, false};
}

StandardListSnapshot StandardListView::Deadlines(LocalStore& store, Date today)
{
    const Owners owners(store);
    QList<TodoRow> rows = store.DeadlineTodos();
    QList<StandardListEntry> entries;
    entries.reserve(rows.size() * 2); // a header at most before each row
    QString lastKey;
    for (auto& row : rows) {
        const auto deadline = DateOf(row.Deadline);
        if (!deadline)
            continue;
        const QString key = *deadline < today    ? QStringLiteral("overdue")
                            : *deadline == today ? QStringLiteral("today")
                                                 : MonthKey(IsoOf(row.Deadline));
        if (key != lastKey) {
            const QString kind = key.startsWith(QStringLiteral("month:")) ? QStringLiteral("month") : key;
            entries.append(Header(key, kind, IsoOf(row.Deadline)));
            lastKey = key;
        }
        const auto when = DateOf(row.WhenDate);
        const QString whenIso = when ? IsoOf(row.WhenDate) : QString();
        StandardListEntry entry = TodoEntry(std::move(row), owners);
        if (when && *when > today) {
            entry.Date = whenIso;
            entry.Capsule = std::int64_t{when->DayNumber()} - today.DayNumber() <= WeekdayDays
                ? QStringLiteral("weekday")
                : QStringLiteral("date");
        }
        entries.append(std::move(entry));
    }
    FinishSeries(entries, store, today, owners, true);

    // An open to-do dated or due on or before today is flagged as today's.
    for (auto& entry : entries) {
        if (!entry.Todo || entry.Todo->Status != QStringLiteral("open"))
            continue;
        const auto when = DateOf(entry.Todo->WhenDate);
        const auto deadline = DateOf(entry.Todo->Deadline);
        entry.IsToday = (when && *when <= today) || (deadline && *deadline <= today);
    }
    return StandardListSnapshot{entries, false};
}

} // namespace Quillmere::Tasks::Sync::Client::Commands
