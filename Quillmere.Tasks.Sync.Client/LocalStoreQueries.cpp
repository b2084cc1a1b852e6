// The store's read side: the logbook policy it binds into every read, the working lists and their
// counts, entity and container reads, tag reads and the quick-find search.
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/Logging.h"
#include "Quillmere.Tasks.Sync.Client/RecordText.h"
#include "Quillmere.Tasks.Sync.Client/RowColumns.h"
#include "Quillmere.Tasks.Sync.Client/TagFilter.h"

#include <algorithm>
#include <exception>

namespace Quillmere::Tasks::Sync::Client {

using Foundation::ArgumentException;
using Foundation::ArgumentNullException;
using Foundation::ArgumentOutOfRangeException;
using Foundation::Date;
using Foundation::SqliteStatement;

namespace {

void RequireId(const QString& value, const QString& name)
{
    if (value.isNull())
        throw ArgumentNullException(name);
    if (value.isEmpty())
        throw ArgumentException(QStringLiteral("The value cannot be an empty string."), name);
}

SqlParameters TodayParameter(Date today) { return {{QStringLiteral("$today"), today.ToIso()}}; }

// ---- the clauses of the working lists ----

const QString& C() { return TodoRow::Columns(); }
const QString& P() { return ProjectRow::Columns(); }
const QString& W() { return LogbookPolicy::WorkingWithTrashTests(); }

const QString& N()
{
    static const QString text = QStringLiteral("NOT EXISTS (SELECT 1 FROM projects sp WHERE sp.id = t.project_id AND "
                                               "sp.deleted = 0 AND (sp.status <> 'open' OR sp.trashed = 1))");
    return text;
}

const QString& I()
{
    static const QString text = QStringLiteral(
        "(t.inbox = 1 OR t.project_id IS NOT NULL OR t.area_id IS NOT NULL) AND NOT (t.project_id IS NOT NULL AND "
        "EXISTS (SELECT 1 FROM projects p WHERE p.id = t.project_id AND p.deleted = 0)) AND NOT (t.area_id IS NOT "
        "NULL AND EXISTS (SELECT 1 FROM areas a WHERE a.id = t.area_id AND a.deleted = 0 AND a.trashed = 0)) AND "
        "t.when_date IS NULL AND NOT (t.deadline IS NOT NULL AND t.deadline <= $today)");
    return text;
}

const QString& B()
{
    static const QString text =
        QStringLiteral("SELECT ") + C() + QStringLiteral(" FROM todos t WHERE ") + W() + QStringLiteral(" AND ") + N();
    return text;
}

// The text counted by a list's count: the list without its order, open to-dos only.
QString OpenForm(const QString& listSql)
{
    QString text = listSql.left(listSql.lastIndexOf(QLatin1String(" ORDER BY "), -1, Qt::CaseSensitive));
    text.replace(W(), LogbookPolicy::OpenOnlyClause(), Qt::CaseSensitive);
    return text;
}

const QString& InboxSql()
{
    static const QString text = QStringLiteral("SELECT ") + C() + QStringLiteral(" FROM todos t WHERE ") + W()
        + QStringLiteral(" AND ") + I() + QStringLiteral(" ORDER BY t.rank, t.id");
    return text;
}

const QString& TodaySql()
{
    static const QString text = QStringLiteral("SELECT * FROM (") + B()
        + QStringLiteral(" AND t.when_date <= $today UNION ") + B()
        + QStringLiteral(" AND t.deadline <= $today AND t.deadline_dismissed IS NOT t.deadline AND (t.when_date IS "
                         "NULL OR t.when_date = 'someday') ) ORDER BY CASE WHEN when_evening = 1 AND when_date = "
                         "$today THEN 1 ELSE 0 END, rank, id");
    return text;
}

const QString& AnytimeSql()
{
    static const QString text = QStringLiteral("SELECT ") + C()
        + QStringLiteral(" FROM todos t LEFT JOIN projects p ON p.id = t.project_id LEFT JOIN areas a ON a.id = "
                         "COALESCE(p.area_id, t.area_id) LEFT JOIN headings h ON h.id = t.heading_id WHERE ")
        + W() + QStringLiteral(" AND ") + N()
        + QStringLiteral(" AND ((t.when_date <> 'someday' AND t.when_date <= $today) OR (t.when_date = 'someday' AND "
                         "(t.deadline IS NOT NULL AND t.deadline <= $today)) OR (t.when_date IS NULL AND NOT (")
        + I()
        + QStringLiteral("))) ORDER BY a.rank, p.rank, t.project_id, h.rank, t.heading_id, t.rank, t.id");
    return text;
}

const QString& SomedaySql()
{
    static const QString text = B()
        + QStringLiteral(" AND t.when_date = 'someday' AND NOT (t.deadline IS NOT NULL AND t.deadline <= $today) ORDER "
                         "BY t.rank, t.id");
    return text;
}

const QString& UpcomingSql()
{
    static const QString text = B()
        + QStringLiteral(" AND t.when_date IS NOT NULL AND t.when_date <> 'someday' AND t.when_date > $today ORDER BY "
                         "t.when_date, t.rank, t.id");
    return text;
}

const QString& DeadlineSql()
{
    static const QString text = B() + QStringLiteral(" AND t.deadline IS NOT NULL ORDER BY t.deadline, t.rank, t.id");
    return text;
}

const QString& RepeatingSql()
{
    static const QString text = B()
        + QStringLiteral(" AND t.series_id IS NOT NULL ORDER BY COALESCE(t.when_date, '~'), t.rank, t.id");
    return text;
}

const QString& OpenSql()
{
    static const QString text = B() + QStringLiteral(" ORDER BY t.rank, t.id");
    return text;
}

const QString& LogbookSql()
{
    static const QString text = QStringLiteral("SELECT ") + C()
        + QStringLiteral(" FROM completion_moments m CROSS JOIN todos t ON t.id = m.entity_id WHERE m.entity_type = "
                         "'todo' AND COALESCE(t.occurrence, 1) <> 0 AND t.status IN ('completed', 'canceled') AND "
                         "t.trashed = 0 AND t.deleted = 0 AND NOT ")
        + LogbookPolicy::PendingSubSelect()
        + QStringLiteral(" ORDER BY m.ticks DESC, m.entity_id LIMIT $limit OFFSET $offset");
    return text;
}

const QString& TrashSql()
{
    static const QString text = QStringLiteral("SELECT ") + C()
        + QStringLiteral(" FROM todos t LEFT JOIN field_versions v ON v.entity_id = t.id AND v.field = 'trashed' WHERE "
                         "t.trashed = 1 AND t.deleted = 0 ORDER BY v.hlc DESC, t.id");
    return text;
}

const QString& InboxCountSql()
{
    static const QString text = QStringLiteral("SELECT COUNT(*) FROM (") + OpenForm(InboxSql()) + QStringLiteral(")");
    return text;
}

const QString& TodayCountSql()
{
    static const QString text = QStringLiteral("SELECT COUNT(*) FROM (") + OpenForm(TodaySql()) + QStringLiteral(")");
    return text;
}

const QString& TodayDueCountSql()
{
    static const QString text = QStringLiteral("SELECT COUNT(*) FROM (") + OpenForm(TodaySql())
        + QStringLiteral(") WHERE deadline IS NOT NULL AND deadline <= $today");
    return text;
}

std::int64_t IntegerOf(const std::optional<Foundation::SqliteValue>& value)
{
    return value && value->IsInteger() ? value->Integer() : 0;
}

} // namespace

// ---- the logbook policy ----

LogbookPolicy LocalStore::LogbookPolicy() const
{
    std::lock_guard lock(m_logbookMutex);
    return *m_logbookPolicy;
}

void LocalStore::SetLogbookPolicy(const Client::LogbookPolicy& policy)
{
    {
        // An equal policy reads the same rows: keep the bound one and let no list re-read.
        std::lock_guard lock(m_logbookMutex);
        if (*m_logbookPolicy == policy)
            return;
        m_logbookPolicy = std::make_shared<const Client::LogbookPolicy>(policy);
    }
    RaiseChanged();
}

void LocalStore::BindLogbook(QString& sql, SqlParameters& parameters) const
{
    if (!sql.contains(QLatin1String("$logbook_mode"), Qt::CaseSensitive))
        return;
    std::shared_ptr<const Client::LogbookPolicy> policy;
    {
        std::lock_guard lock(m_logbookMutex);
        policy = m_logbookPolicy;
    }
    policy->Bind(sql, parameters, m_time);
}

Date LocalStore::LocalToday() const { return m_time->LocalToday(); }

bool LocalStore::IsPending(const TodoRow& row) const
{
    if (row.Trashed || row.Deleted)
        return false;
    std::shared_ptr<const Client::LogbookPolicy> policy;
    {
        std::lock_guard lock(m_logbookMutex);
        policy = m_logbookPolicy;
    }
    return policy->IsPending(row.Status, row.CompletedAt, m_time);
}

bool LocalStore::Working(const TodoRow& row) const
{
    if (row.Trashed || row.Deleted)
        return false;
    return row.Status == QLatin1String("open") || IsPending(row);
}

bool LocalStore::CanLogCompleted(const QList<TodoRow>& rows) const
{
    bool pending = false;
    for (const TodoRow& row : rows) {
        if (row.Status == QLatin1String("open") && !row.Trashed && !row.Deleted)
            return false;
        pending = pending || IsPending(row);
    }
    return pending;
}

// ---- readers ----

QList<TodoRow> LocalStore::Todos(const QString& sql, const SqlParameters& parameters)
{
    return Query<TodoRow>(sql, &TodoRow::Read, parameters);
}

QList<HeadingRow> LocalStore::Headings(const QString& sql, const SqlParameters& parameters)
{
    return Query<HeadingRow>(sql, &HeadingRow::Read, parameters);
}

QList<ProjectRow> LocalStore::Projects(const QString& sql, const SqlParameters& parameters)
{
    return Query<ProjectRow>(sql, &ProjectRow::Read, parameters);
}

// ---- the working lists ----

QList<TodoRow> LocalStore::Inbox(Date today) { return Todos(InboxSql(), TodayParameter(today)); }
QList<TodoRow> LocalStore::Today(Date today) { return Todos(TodaySql(), TodayParameter(today)); }
QList<TodoRow> LocalStore::Anytime(Date today) { return Todos(AnytimeSql(), TodayParameter(today)); }
QList<TodoRow> LocalStore::Someday(Date today) { return Todos(SomedaySql(), TodayParameter(today)); }
QList<TodoRow> LocalStore::Upcoming(Date today) { return Todos(UpcomingSql(), TodayParameter(today)); }
QList<TodoRow> LocalStore::DeadlineTodos() { return Todos(DeadlineSql()); }
QList<TodoRow> LocalStore::RepeatingTodos() { return Todos(RepeatingSql()); }
QList<TodoRow> LocalStore::OpenTodos() { return Todos(OpenSql()); }

QList<TodoRow> LocalStore::Logbook(std::int32_t limit, std::int32_t offset)
{
    if (limit < 0)
        throw ArgumentOutOfRangeException(QStringLiteral("limit"));
    if (offset < 0)
        throw ArgumentOutOfRangeException(QStringLiteral("offset"));
    return Todos(LogbookSql(), {{QStringLiteral("$limit"), std::int64_t{limit}},
                                {QStringLiteral("$offset"), std::int64_t{offset}}});
}

QList<TodoRow> LocalStore::Trash() { return Todos(TrashSql()); }

QList<ProjectRow> LocalStore::LogbookProjects()
{
    static const QString text = QStringLiteral("SELECT ") + P()
        + QStringLiteral(" FROM completion_moments m CROSS JOIN projects p ON p.id = m.entity_id WHERE m.entity_type = "
                         "'project' AND p.status IN ('completed', 'canceled') AND p.trashed = 0 AND p.deleted = 0 "
                         "ORDER BY m.ticks DESC, m.entity_id");
    return Projects(text);
}

QList<ProjectRow> LocalStore::SomedayProjects()
{
    static const QString text = QStringLiteral("SELECT ") + P()
        + QStringLiteral(" FROM projects p WHERE p.when_date = 'someday' AND p.status = 'open' AND p.trashed = 0 AND "
                         "p.deleted = 0 ORDER BY p.rank, p.id");
    return Projects(text);
}

QList<ProjectRow> LocalStore::TrashProjects()
{
    static const QString text = QStringLiteral("SELECT ") + P()
        + QStringLiteral(" FROM projects p LEFT JOIN field_versions v ON v.entity_id = p.id AND v.field = 'trashed' "
                         "WHERE p.trashed = 1 AND p.deleted = 0 ORDER BY v.hlc DESC, p.id");
    return Projects(text);
}

std::int64_t LocalStore::InboxCount(Date today) { return IntegerOf(Scalar(InboxCountSql(), TodayParameter(today))); }
std::int64_t LocalStore::TodayCount(Date today) { return IntegerOf(Scalar(TodayCountSql(), TodayParameter(today))); }
std::int64_t LocalStore::TodayDueCount(Date today)
{
    return IntegerOf(Scalar(TodayDueCountSql(), TodayParameter(today)));
}

// ---- entity and container reads ----

std::optional<TodoRow> LocalStore::TodoById(const QString& id)
{
    RequireId(id, QStringLiteral("id"));
    static const QString text =
        QStringLiteral("SELECT ") + C() + QStringLiteral(" FROM todos t WHERE t.id = $id AND t.deleted = 0");
    const auto rows = Todos(text, {{QStringLiteral("$id"), id}});
    if (rows.isEmpty())
        return std::nullopt;
    return rows.front();
}

bool LocalStore::IsGone(const QString& todoId)
{
    RequireId(todoId, QStringLiteral("todoId"));
    static const QString text = QStringLiteral(
        "SELECT 1 FROM todos t LEFT JOIN projects p ON p.id = t.project_id WHERE t.id = $t AND t.trashed = 0 AND "
        "t.deleted = 0 AND (p.id IS NULL OR (p.trashed = 0 AND p.deleted = 0))");
    return !Scalar(text, {{QStringLiteral("$t"), todoId}}).has_value();
}

QList<ChecklistRow> LocalStore::Checklist(const QString& todoId)
{
    RequireId(todoId, QStringLiteral("todoId"));
    static const QString text = QStringLiteral(
        "SELECT c.id, c.todo_id, c.rank, c.title, c.checked FROM checklist_items c WHERE c.todo_id = $t AND "
        "c.deleted = 0 AND c.trashed = 0 ORDER BY c.rank, c.id");
    return Query<ChecklistRow>(text, &ChecklistRow::Read, {{QStringLiteral("$t"), todoId}});
}

ProjectContents LocalStore::ProjectContents(const QString& projectId)
{
    RequireId(projectId, QStringLiteral("projectId"));
    static const QString headings = QStringLiteral(
        "SELECT h.id, h.title, h.project_id, h.rank, h.trashed, h.deleted FROM headings h WHERE h.project_id = $p "
        "AND h.trashed = 0 AND h.deleted = 0 ORDER BY h.rank, h.id");
    static const QString todos = QStringLiteral("SELECT ") + C()
        + QStringLiteral(" FROM todos t LEFT JOIN headings h ON h.id = t.heading_id AND h.deleted = 0 WHERE "
                         "COALESCE(t.occurrence, 1) <> 0 AND t.project_id = $p AND t.trashed = 0 AND t.deleted = 0 "
                         "ORDER BY h.rank, t.rank, t.id");
    const SqlParameters parameters{{QStringLiteral("$p"), projectId}};
    Client::ProjectContents contents;
    contents.Headings = std::make_shared<const QList<HeadingRow>>(Headings(headings, parameters));
    contents.Todos = std::make_shared<const QList<TodoRow>>(Todos(todos, parameters));
    return contents;
}

AreaContents LocalStore::AreaContents(const QString& areaId)
{
    RequireId(areaId, QStringLiteral("areaId"));
    static const QString projects = QStringLiteral("SELECT ") + P()
        + QStringLiteral(" FROM projects p WHERE p.area_id = $a AND p.trashed = 0 AND p.deleted = 0 ORDER BY p.rank, "
                         "p.id");
    static const QString todos = QStringLiteral("SELECT ") + C()
        + QStringLiteral(" FROM todos t WHERE COALESCE(t.occurrence, 1) <> 0 AND t.area_id = $a AND t.project_id IS "
                         "NULL AND t.trashed = 0 AND t.deleted = 0 ORDER BY t.rank, t.id");
    const SqlParameters parameters{{QStringLiteral("$a"), areaId}};
    Client::AreaContents contents;
    contents.Projects = std::make_shared<const QList<ProjectRow>>(Projects(projects, parameters));
    contents.Todos = std::make_shared<const QList<TodoRow>>(Todos(todos, parameters));
    return contents;
}

std::pair<std::int32_t, std::int32_t> LocalStore::ProjectProgress(const QString& projectId)
{
    RequireId(projectId, QStringLiteral("projectId"));
    static const QString text = QStringLiteral(
        "SELECT COALESCE(SUM(CASE WHEN t.status = 'completed' THEN 1 ELSE 0 END), 0), COUNT(*) FROM todos t WHERE "
        "COALESCE(t.occurrence, 1) <> 0 AND t.project_id = $p AND t.trashed = 0 AND t.deleted = 0");
    using Pair = std::pair<std::int32_t, std::int32_t>;
    const auto rows = Query<Pair>(
        text,
        [](const SqliteStatement& row) {
            return Pair{static_cast<std::int32_t>(row.Int64(0)), static_cast<std::int32_t>(row.Int64(1))};
        },
        {{QStringLiteral("$p"), projectId}});
    return rows.size() == 1 ? rows.front() : Pair{0, 0};
}

QHash<QString, std::pair<std::int32_t, std::int32_t>> LocalStore::ProjectProgresses()
{
    // The filters are ProjectProgress's, grouped; keep the two statements alike.
    static const QString text = QStringLiteral(
        "SELECT t.project_id, COALESCE(SUM(CASE WHEN t.status = 'completed' THEN 1 ELSE 0 END), 0), COUNT(*) FROM "
        "todos t WHERE COALESCE(t.occurrence, 1) <> 0 AND t.project_id IS NOT NULL AND t.trashed = 0 AND t.deleted = "
        "0 GROUP BY t.project_id");
    QHash<QString, std::pair<std::int32_t, std::int32_t>> byProject;
    ReadRows(text, {}, [&](const SqliteStatement& row) {
        byProject.insert(row.Text(0),
                         {static_cast<std::int32_t>(row.Int64(1)), static_cast<std::int32_t>(row.Int64(2))});
    });
    return byProject;
}

QList<std::pair<QString, QString>> LocalStore::ProjectMembers(const QString& projectId)
{
    RequireId(projectId, QStringLiteral("projectId"));
    static const QString text = QStringLiteral(
        "SELECT 'heading', h.id FROM headings h WHERE h.project_id = $p AND h.deleted = 0 UNION ALL SELECT 'todo', "
        "t.id FROM todos t WHERE t.project_id = $p AND t.deleted = 0");
    using Pair = std::pair<QString, QString>;
    return Query<Pair>(
        text, [](const SqliteStatement& row) { return Pair{row.Text(0), row.Text(1)}; },
        {{QStringLiteral("$p"), projectId}});
}

QList<AreaRow> LocalStore::Areas()
{
    static const QString text = QStringLiteral("SELECT a.id, a.title, a.rank, a.tags, a.trashed, a.deleted, a.icon FROM "
                                               "areas a WHERE a.trashed = 0 AND a.deleted = 0 ORDER BY a.rank, a.id");
    return Query<AreaRow>(text, &AreaRow::Read);
}

QList<ProjectRow> LocalStore::Projects()
{
    static const QString text = QStringLiteral("SELECT ") + P()
        + QStringLiteral(" FROM projects p WHERE p.trashed = 0 AND p.deleted = 0 ORDER BY p.rank, p.id");
    return Projects(text);
}

QHash<QString, ProjectRow> LocalStore::ProjectsById()
{
    QHash<QString, ProjectRow> byId;
    for (const ProjectRow& project : Projects())
        byId.insert(project.Id, project);
    return byId;
}

QList<HeadingRow> LocalStore::OpenProjectHeadings()
{
    static const QString text = QStringLiteral(
        "SELECT h.id, h.title, h.project_id, h.rank, h.trashed, h.deleted FROM headings h JOIN projects p ON p.id = "
        "h.project_id WHERE h.trashed = 0 AND h.deleted = 0 AND p.trashed = 0 AND p.deleted = 0 AND p.status = "
        "'open' ORDER BY p.rank, p.id, h.rank, h.id");
    return Headings(text);
}

QList<TodoRow> LocalStore::SeriesInstances()
{
    static const QString text = QStringLiteral("SELECT ") + C()
        + QStringLiteral(" FROM todos t WHERE t.series_id IS NOT NULL AND t.occurrence >= 1 AND t.deleted = 0 ORDER BY "
                         "t.series_id, t.occurrence");
    return Todos(text);
}

QList<TodoRow> LocalStore::SeriesInstances(const QString& seriesId)
{
    static const QString text = QStringLiteral("SELECT ") + C()
        + QStringLiteral(" FROM todos t WHERE t.series_id = $series AND t.occurrence >= 1 AND t.deleted = 0 ORDER BY "
                         "t.occurrence");
    return Todos(text, {{QStringLiteral("$series"), seriesId}});
}

// ---- tags ----

QList<TagRow> LocalStore::Tags()
{
    static const QString text = QStringLiteral("SELECT g.id, g.title, g.parent_id, g.rank, g.shortcut, g.trashed, "
                                               "g.deleted FROM tags g WHERE g.deleted = 0 ORDER BY g.rank, g.id");
    return Query<TagRow>(text, &TagRow::Read);
}

QList<EntityTag> LocalStore::EntityTags()
{
    static const QString text = QStringLiteral("SELECT e.entity_type, e.entity_id, e.tag_id FROM entity_tags e");
    return Query<EntityTag>(text, &EntityTag::Read);
}

std::int64_t LocalStore::TagUsage(const QString& tagId)
{
    RequireId(tagId, QStringLiteral("tagId"));
    static const QString text = QStringLiteral(
        "SELECT COUNT(*) FROM entity_tags e WHERE e.tag_id = $tag AND ((e.entity_type = 'todo' AND EXISTS (SELECT 1 "
        "FROM todos t WHERE t.id = e.entity_id AND t.deleted = 0)) OR (e.entity_type = 'project' AND EXISTS (SELECT "
        "1 FROM projects p WHERE p.id = e.entity_id AND p.deleted = 0)) OR (e.entity_type = 'area' AND EXISTS "
        "(SELECT 1 FROM areas a WHERE a.id = e.entity_id AND a.deleted = 0)))");
    return IntegerOf(Scalar(text, {{QStringLiteral("$tag"), tagId}}));
}

QList<TodoRow> LocalStore::FilterByTags(const QList<TodoRow>& rows, const QStringList& tagIds)
{
    if (tagIds.isEmpty())
        return rows;
    return TagFilter::Apply(rows, tagIds, Tags(), EntityTags(), ProjectsById());
}

QSet<QString> LocalStore::TagsPresent(const QList<TodoRow>& rows)
{
    return TagFilter::Present(rows, EntityTags(), ProjectsById());
}

// ---- text search ----

bool LocalStore::SearchCandidate::Contains(const std::optional<QString>& haystack, const QString& needle)
{
    return !needle.isEmpty() && haystack && haystack->contains(needle, Qt::CaseInsensitive);
}

std::optional<LocalStore::SearchCandidate::SearchKey> LocalStore::SearchCandidate::Key(const QString& text,
                                                                                   const QStringList& readings) const
{
    SearchKey key;
    key.Closed = Status != QLatin1String("open");
    const auto anyReading = [&](const std::optional<QString>& haystack) {
        return std::any_of(readings.begin(), readings.end(),
                           [&](const QString& reading) { return Contains(haystack, reading); });
    };
    if (Contains(Title, text)) {
        key.Quality = Tasks::Core::QuickFindMatch::Of(*Title, text);
    } else if (Contains(Notes, text) || Contains(Person, text)) {
        key.Quality = Tasks::Core::MatchQuality::Substring;
        key.OutsideTitle = true;
    } else if (anyReading(Title)) {
        key.Quality = Tasks::Core::MatchQuality::Reading;
        key.ByReading = true;
    } else if (anyReading(Notes)) {
        key.Quality = Tasks::Core::MatchQuality::Reading;
        key.ByReading = true;
        key.OutsideTitle = true;
    } else {
        return std::nullopt;
    }
    return key;
}

QString LocalStore::SearchCandidate::ToString() const
{
    return RecordText(u"SearchCandidate")
        .Add(u"Id", Id)
        .Add(u"Title", Title)
        .Add(u"Notes", Notes)
        .Add(u"Status", Status)
        .Add(u"Person", Person)
        .Text();
}

QList<LocalStore::SearchCandidate> LocalStore::ReadSearchScope()
{
    static const QString text = QStringLiteral(
        "SELECT t.id, t.title, t.notes, t.status, (SELECT c.title FROM contacts c WHERE c.id = t.contact_id AND "
        "c.deleted = 0 AND c.trashed = 0) FROM todos t LEFT JOIN projects p ON p.id = t.project_id LEFT JOIN areas a "
        "ON a.id = t.area_id WHERE COALESCE(t.occurrence, 1) <> 0 AND t.trashed = 0 AND t.deleted = 0 AND "
        "COALESCE(p.trashed, 0) = 0 AND COALESCE(a.trashed, 0) = 0 ORDER BY t.rank, t.id");
    return Query<SearchCandidate>(text, [](const SqliteStatement& row) {
        return SearchCandidate{row.Text(0), RowColumns::Text(row, 1), RowColumns::Text(row, 2),
                               row.IsNull(3) ? QStringLiteral("open") : row.Text(3), RowColumns::Text(row, 4)};
    });
}

QList<LocalStore::SearchCandidate> LocalStore::SearchScope()
{
    if (HoldsWriterLock())
        return ReadSearchScope();
    return *m_searchCache.Read([this] { return ReadSearchScope(); });
}

void LocalStore::RefreshSearchCache()
{
    try {
        m_searchCache.Prepare([this] { return ReadSearchScope(); });
    } catch (const std::exception& error) {
        Foundation::LogEvent event;
        event.Level = Foundation::LogLevel::Warning;
        event.EventName = QStringLiteral("SearchPreparationFailed");
        event.MessageTemplate = QStringLiteral("Search preparation after commit failed: {Message}");
        event.Values = {QString::fromUtf8(error.what())};
        if (const auto* known = dynamic_cast<const Foundation::Exception*>(&error))
            event.Values = {known->Message()};
        Foundation::AppLog::For(QStringLiteral("Store"))->Log(event);
    }
}

QList<TodoRow> LocalStore::SearchTodos(const QString& text, const QStringList& readings, std::int32_t limit)
{
    if (text.isNull())
        throw ArgumentNullException(QStringLiteral("text"));
    if (limit < 0)
        throw ArgumentOutOfRangeException(QStringLiteral("limit"));
    const QString needle = text.trimmed();
    if (needle.isEmpty() || limit == 0)
        return {};

    struct Ranked {
        SearchCandidate::SearchKey Key;
        qsizetype Index = 0;
    };
    const QList<SearchCandidate> scope = SearchScope();
    std::vector<Ranked> ranked;
    for (qsizetype i = 0; i < scope.size(); ++i) {
        if (const auto key = scope[i].Key(needle, readings))
            ranked.push_back(Ranked{*key, i});
    }
    std::sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
        if (a.Key.ByReading != b.Key.ByReading)
            return !a.Key.ByReading;
        if (a.Key.OutsideTitle != b.Key.OutsideTitle)
            return !a.Key.OutsideTitle;
        if (a.Key.Closed != b.Key.Closed)
            return !a.Key.Closed;
        if (a.Key.Quality != b.Key.Quality)
            return a.Key.Quality > b.Key.Quality;
        return a.Index < b.Index;
    });
    if (ranked.size() > static_cast<std::size_t>(limit))
        ranked.resize(static_cast<std::size_t>(limit));
    if (ranked.empty())
        return {};

    QString sql = QStringLiteral("SELECT ") + C() + QStringLiteral(" FROM todos t WHERE t.id IN (");
    SqlParameters parameters;
    parameters.reserve(static_cast<qsizetype>(ranked.size()));
    for (std::size_t i = 0; i < ranked.size(); ++i) {
        const QString name = QStringLiteral("$id") + QString::number(i);
        if (i > 0)
            sql += QStringLiteral(", ");
        sql += name;
        parameters.append({name, scope[ranked[i].Index].Id});
    }
    sql += u')';
    QHash<QString, TodoRow> byId;
    for (TodoRow& row : Todos(sql, parameters))
        byId.insert(row.Id, std::move(row));
    QList<TodoRow> result;
    result.reserve(static_cast<qsizetype>(ranked.size()));
    for (const Ranked& entry : ranked) {
        const auto found = byId.constFind(scope[entry.Index].Id);
        if (found != byId.constEnd())
            result.append(*found);
    }
    return result;
}

} // namespace Quillmere::Tasks::Sync::Client
