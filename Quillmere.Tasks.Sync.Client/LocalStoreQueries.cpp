// The store's read side: the logbook policy it binds into every read, the working lists and their
// counts, entity and container reads, tag reads and the quick-find search.
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Client/LocalStoreTallies.h"
#include "Quillmere.Tasks.Sync.Client/AnytimeOrder.h"
#include "Quillmere.Tasks.Sync.Client/AnytimeParts.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/Logging.h"
#include "Quillmere.Tasks.Sync.Client/RecordText.h"
#include "Quillmere.Tasks.Sync.Client/RowColumns.h"
#include "Quillmere.Tasks.Sync.Client/SearchIndex.h"
#include "Quillmere.Tasks.Sync.Client/TagLinks.h"

#include <QJsonArray>
#include <QJsonDocument>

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

// The columns of TodoRow::Columns(); a list that reads more puts them after these.
constexpr int TodoRowColumnCount = 26;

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

// N() and I() over the to-do's project joined as p and (for I()) its area joined as a: each
// EXISTS there looks a row up by its key, so it holds exactly when the joined row exists and passes
// the same tests (every column tested is NOT NULL, so no test is ever unknown).
const QString& NJoined()
{
    static const QString text =
        QStringLiteral("NOT (p.id IS NOT NULL AND p.deleted = 0 AND (p.status <> 'open' OR p.trashed = 1))");
    return text;
}

const QString& IJoined()
{
    static const QString text = QStringLiteral(
        "(t.inbox = 1 OR t.project_id IS NOT NULL OR t.area_id IS NOT NULL) AND NOT (p.id IS NOT NULL AND p.deleted = "
        "0) AND NOT (a.id IS NOT NULL AND a.deleted = 0 AND a.trashed = 0) AND t.when_date IS NULL AND NOT (t.deadline "
        "IS NOT NULL AND t.deadline <= $today)");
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

// The to-dos I() can hold: those marked for the Inbox (found by their partial index) and those whose
// project or area is missing or deleted. The missing containers are found by stepping through the
// distinct ids of the placement and area indexes, one seek a project or area, so the Inbox and its
// count no longer pass over every to-do. I() still decides; this clause only narrows what it is asked
// of, and every row I() holds is in it (inbox = 1; else a project id whose project is not there, or
// no project id and an area id whose area is not there).
const QString& InboxCandidates()
{
    static const QString text = QStringLiteral(
        "t.id IN (SELECT i.id FROM todos i WHERE i.inbox = 1 UNION ALL SELECT o.id FROM todos o WHERE o.project_id IN "
        "(WITH RECURSIVE ids(v) AS (SELECT MIN(project_id) FROM todos UNION ALL SELECT (SELECT MIN(n.project_id) FROM "
        "todos n WHERE n.project_id > ids.v) FROM ids WHERE ids.v IS NOT NULL) SELECT v FROM ids WHERE v IS NOT NULL "
        "AND NOT EXISTS (SELECT 1 FROM projects p WHERE p.id = v AND p.deleted = 0)) UNION ALL SELECT o.id FROM todos "
        "o WHERE o.area_id IN (WITH RECURSIVE ids(v) AS (SELECT MIN(area_id) FROM todos UNION ALL SELECT (SELECT "
        "MIN(n.area_id) FROM todos n WHERE n.area_id > ids.v) FROM ids WHERE ids.v IS NOT NULL) SELECT v FROM ids "
        "WHERE v IS NOT NULL AND NOT EXISTS (SELECT 1 FROM areas a WHERE a.id = v AND a.deleted = 0 AND a.trashed = "
        "0)))");
    return text;
}

// The Inbox's test of one to-do, as the list's one-row form reads it: the candidates' set is built
// once a statement, which a read of one row would pay in full.
const QString& InboxRowSql()
{
    static const QString text = QStringLiteral("SELECT ") + C() + QStringLiteral(" FROM todos t WHERE ") + W()
        + QStringLiteral(" AND ") + I() + QStringLiteral(" ORDER BY t.rank, t.id");
    return text;
}

const QString& InboxSql()
{
    static const QString text = QStringLiteral("SELECT ") + C() + QStringLiteral(" FROM todos t WHERE ") + W()
        + QStringLiteral(" AND ") + I() + QStringLiteral(" AND ") + InboxCandidates()
        + QStringLiteral(" ORDER BY t.rank, t.id");
    return text;
}

// Today's two ways in: scheduled for today or earlier, or due without a later schedule.
const QString& TodayScheduled()
{
    static const QString text = QStringLiteral("t.when_date <= $today");
    return text;
}

const QString& TodayDue()
{
    static const QString text = QStringLiteral(
        "t.deadline <= $today AND t.deadline_dismissed IS NOT t.deadline AND (t.when_date IS NULL OR t.when_date = "
        "'someday')");
    return text;
}

// Today's test of one to-do, as the list's one-row form reads it: its two ways in as one condition.
// SQLite does not take the row's key into a union, so the list's own statement read for one row built
// the whole list and kept the row; a row passes this test exactly when one of the union's two parts
// holds it, and both parts read the same columns.
const QString& TodayRowSql()
{
    static const QString text = B() + QStringLiteral(" AND ((") + TodayScheduled() + QStringLiteral(") OR (")
        + TodayDue() + QStringLiteral(")) ORDER BY t.rank, t.id");
    return text;
}

const QString& TodaySql()
{
    static const QString text = QStringLiteral("SELECT * FROM (") + B() + QStringLiteral(" AND ") + TodayScheduled()
        + QStringLiteral(" UNION ") + B() + QStringLiteral(" AND ") + TodayDue()
        + QStringLiteral(" ) ORDER BY CASE WHEN when_evening = 1 AND when_date = $today THEN 1 ELSE 0 END, rank, id");
    return text;
}

// Anytime holds most of the open to-dos, so the to-do table is read straight through in key order
// (its primary key's own b-tree, which a table without row ids is). Left to itself the planner walks
// an index on status, or on placement, and looks every row up in the table again: a search per row
// that grew faster than the store (about 10% more a row at 50,000 to-dos than at 10,000).
QString AnytimeJoins(const QString& index)
{
    return QStringLiteral(" FROM todos t INDEXED BY ") + index
        + QStringLiteral(" LEFT JOIN projects p ON p.id = t.project_id LEFT JOIN areas a ON a.id = COALESCE(p.area_id, "
                         "t.area_id) LEFT JOIN headings h ON h.id = t.heading_id WHERE ");
}

const QString& AnytimeTests()
{
    static const QString text = W() + QStringLiteral(" AND ") + NJoined()
        + QStringLiteral(" AND ((t.when_date <> 'someday' AND t.when_date <= $today) OR (t.when_date = 'someday' AND "
                         "(t.deadline IS NOT NULL AND t.deadline <= $today)) OR (t.when_date IS NULL AND NOT (")
        + I() + QStringLiteral(")))");
    return text;
}

const QString& AnytimeFromWhere()
{
    static const QString text = AnytimeJoins(QStringLiteral("sqlite_autoindex_todos_1")) + AnytimeTests();
    return text;
}

// The list as one statement (its one-row form reads a row with it). The list itself is read
// without the order, with the ranks it orders by, and put in order by AnytimeOrder: SQLite's sort
// of every row, all its columns carried along, cost more than a third of the read.
const QString& AnytimeSql()
{
    static const QString text = QStringLiteral("SELECT ") + C() + AnytimeFromWhere()
        + QStringLiteral(" ORDER BY a.rank, p.rank, t.project_id, h.rank, t.heading_id, t.rank, t.id");
    return text;
}

const QString& AnytimeRowsSql()
{
    static const QString text =
        QStringLiteral("SELECT ") + C() + QStringLiteral(", a.rank, p.rank, h.rank") + AnytimeFromWhere();
    return text;
}

// The rows of the list in one project, or with one area of their own: found through the placement or
// the area index, so a part of the list costs what the part holds.
const QString& AnytimeInProjectSql()
{
    static const QString text = QStringLiteral("SELECT ") + C() + QStringLiteral(", a.rank, p.rank, h.rank")
        + AnytimeJoins(QStringLiteral("todos_placement")) + QStringLiteral("t.project_id = $container AND ")
        + AnytimeTests();
    return text;
}

const QString& AnytimeInAreaSql()
{
    static const QString text = QStringLiteral("SELECT ") + C() + QStringLiteral(", a.rank, p.rank, h.rank")
        + AnytimeJoins(QStringLiteral("todos_area")) + QStringLiteral("t.area_id = $container AND ") + AnytimeTests();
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

// Today's count and its due count in one pass: TodayCountSql and TodayDueCountSql over the same rows.
const QString& TodayTalliesSql()
{
    static const QString text = QStringLiteral("SELECT COUNT(*), COALESCE(SUM(CASE WHEN deadline IS NOT NULL AND "
                                               "deadline <= $today THEN 1 ELSE 0 END), 0) FROM (")
        + OpenForm(TodaySql()) + QStringLiteral(")");
    return text;
}

// The to-dos a project's progress counts (with t.project_id IS NOT NULL for every project at once).
const QString& ProgressCounted()
{
    static const QString text = QStringLiteral(
        "COALESCE(t.occurrence, 1) <> 0 AND t.project_id IS NOT NULL AND t.trashed = 0 AND t.deleted = 0");
    return text;
}

// Every project's progress; the filters are ProjectProgress's, grouped (keep the two statements
// alike). The planner reads it from the todos_progress index alone.
const QString& ProgressesSql()
{
    static const QString text = QStringLiteral(
        "SELECT t.project_id, COALESCE(SUM(CASE WHEN t.status = 'completed' THEN 1 ELSE 0 END), 0), COUNT(*) FROM "
        "todos t WHERE ") + ProgressCounted() + QStringLiteral(" GROUP BY t.project_id");
    return text;
}

std::int64_t IntegerOf(const std::optional<Foundation::SqliteValue>& value)
{
    return value && value->IsInteger() ? value->Integer() : 0;
}

} // namespace

namespace {

// The scope's statement; the entries' read adds the rank and may keep only given to-dos.
QString SearchScopeSql(bool only)
{
    return QStringLiteral(
               "SELECT t.id, t.title, t.notes, t.status, (SELECT c.title FROM contacts c WHERE c.id = t.contact_id AND "
               "c.deleted = 0 AND c.trashed = 0), t.rank FROM todos t LEFT JOIN projects p ON p.id = t.project_id LEFT "
               "JOIN areas a ON a.id = t.area_id WHERE COALESCE(t.occurrence, 1) <> 0 AND t.trashed = 0 AND t.deleted = "
               "0 AND COALESCE(p.trashed, 0) = 0 AND COALESCE(a.trashed, 0) = 0")
        + (only ? QStringLiteral(" AND t.id IN (SELECT value FROM json_each($ids))") : QString())
        + QStringLiteral(" ORDER BY t.rank, t.id");
}

QString IdsJson(const QSet<QString>& ids)
{
    QJsonArray array;
    for (const QString& id : ids)
        array.append(id);
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// The most changed to-dos one commit patches into the search cache; more are read again whole.
constexpr qsizetype MostPatchedTodos = 2'000;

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
QList<TodoRow> LocalStore::Anytime(Date today)
{
    AnytimeOrder order;
    ReadRows(AnytimeRowsSql(), TodayParameter(today), [&](const SqliteStatement& row) {
        order.Add(TodoRow::Read(row), [&] {
            return AnytimeOrder::Ranks{row.OptionalText(TodoRowColumnCount), row.OptionalText(TodoRowColumnCount + 1),
                                       row.OptionalText(TodoRowColumnCount + 2)};
        });
    });
    return order.Take();
}
QList<TodoRow> AnytimeIn(LocalStore& store, Date today, AnytimeContainer container, const QString& id)
{
    RequireId(id, QStringLiteral("id"));
    SqlParameters parameters = TodayParameter(today);
    parameters.append({QStringLiteral("$container"), id});
    using Ranked = std::pair<TodoRow, AnytimeOrder::Ranks>;
    const QList<Ranked> rows = store.Query<Ranked>(
        container == AnytimeContainer::Project ? AnytimeInProjectSql() : AnytimeInAreaSql(),
        [](const SqliteStatement& row) {
            return Ranked{TodoRow::Read(row),
                          AnytimeOrder::Ranks{row.OptionalText(TodoRowColumnCount), row.OptionalText(TodoRowColumnCount + 1),
                                              row.OptionalText(TodoRowColumnCount + 2)}};
        },
        parameters);
    AnytimeOrder order;
    for (const Ranked& row : rows)
        order.Add(row.first, [&] { return row.second; });
    return order.Take();
}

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

std::int64_t LocalStore::InboxCount(Date today)
{
    if (HoldsWriterLock())
        return IntegerOf(Scalar(InboxCountSql(), TodayParameter(today)));
    return m_tallies->Read(*this, today, [](const Tallies& t) { return t.Inbox; });
}

std::int64_t LocalStore::TodayCount(Date today)
{
    if (HoldsWriterLock())
        return IntegerOf(Scalar(TodayCountSql(), TodayParameter(today)));
    return m_tallies->Read(*this, today, [](const Tallies& t) { return t.Today; });
}

std::int64_t LocalStore::TodayDueCount(Date today)
{
    if (HoldsWriterLock())
        return IntegerOf(Scalar(TodayDueCountSql(), TodayParameter(today)));
    return m_tallies->Read(*this, today, [](const Tallies& t) { return t.Due; });
}

namespace {

// A list's statement for one row: the list without its order, kept to the to-do with id $row_id
// (SQLite takes the condition into the list's statement and looks the row up by its key).
QString OneRowOf(const QString& listSql)
{
    return QStringLiteral("SELECT * FROM (")
        + listSql.left(listSql.lastIndexOf(QLatin1String(" ORDER BY "), -1, Qt::CaseSensitive))
        + QStringLiteral(") WHERE id = $row_id");
}

} // namespace

std::optional<TodoRow> LocalStore::WorkingListRow(const QString& id, WorkingList list, Date today)
{
    RequireId(id, QStringLiteral("id"));
    static const QString inbox = OneRowOf(InboxRowSql());
    static const QString todayList = OneRowOf(TodayRowSql());
    static const QString anytime = OneRowOf(AnytimeSql());
    static const QString someday = OneRowOf(SomedaySql());
    static const QString upcoming = OneRowOf(UpcomingSql());
    static const QString deadlines = OneRowOf(DeadlineSql());
    static const QString repeating = OneRowOf(RepeatingSql());
    static const QString open = OneRowOf(OpenSql());
    const QString* sql = &open;
    bool dated = true;
    switch (list) {
    case WorkingList::Inbox: sql = &inbox; break;
    case WorkingList::Today: sql = &todayList; break;
    case WorkingList::Anytime: sql = &anytime; break;
    case WorkingList::Someday: sql = &someday; break;
    case WorkingList::Upcoming: sql = &upcoming; break;
    case WorkingList::Deadlines: sql = &deadlines; dated = false; break;
    case WorkingList::Repeating: sql = &repeating; dated = false; break;
    case WorkingList::Open: sql = &open; dated = false; break;
    }
    SqlParameters parameters{{QStringLiteral("$row_id"), id}};
    if (dated)
        parameters += TodayParameter(today);
    const QList<TodoRow> rows = Todos(*sql, parameters);
    if (rows.isEmpty())
        return std::nullopt;
    return rows.front();
}

// ---- the sidebar's tallies ----

namespace {

// Each to-do's share in the counts and in its project's progress, by the clauses the counts'
// statements filter with: in the Inbox, in Today, in Today and due, and the project it counts for.
// The project and the area are joined once instead of looked up by a subquery per clause (up to six
// a row), and the to-do table is read straight through in key order (see AnytimeSql): this read
// runs over every to-do when the sidebar first shows its counts.
QString SharesSql(bool only)
{
    // Today's clause with its common terms taken out ((o AND n AND s) OR (o AND n AND d) holds
    // exactly when o AND n AND (s OR d) does, unknowns included); in Today and due is read as in
    // Today and the due test below, which needs the clause once a row instead of twice.
    const QString open = LogbookPolicy::OpenOnlyClause();
    const QString today = open + QStringLiteral(" AND ") + NJoined() + QStringLiteral(" AND ((") + TodayScheduled()
        + QStringLiteral(") OR (") + TodayDue() + QStringLiteral("))");
    return QStringLiteral("SELECT t.id, CASE WHEN ") + open + QStringLiteral(" AND ") + IJoined()
        + QStringLiteral(" THEN 1 ELSE 0 END, CASE WHEN ") + today
        + QStringLiteral(" THEN 1 ELSE 0 END, CASE WHEN t.deadline IS NOT NULL AND t.deadline <= $today THEN 1 ELSE 0 "
                         "END, CASE WHEN ")
        + ProgressCounted()
        + QStringLiteral(" THEN t.project_id END, CASE WHEN t.status = 'completed' THEN 1 ELSE 0 END FROM todos t "
                         "INDEXED BY sqlite_autoindex_todos_1 LEFT JOIN projects p ON p.id = t.project_id LEFT JOIN "
                         "areas a ON a.id = t.area_id")
        + (only ? QStringLiteral(" WHERE t.id IN (SELECT value FROM json_each($ids))") : QString());
}

} // namespace

void LocalStore::Tallies::Note(const ChangedRows& changes)
{
    if (!changes.All && !changes.Containers && changes.Todos.isEmpty())
        return;
    std::lock_guard lock(m_pendingMutex);
    if (changes.All || changes.Containers || m_pending.size() + changes.Todos.size() > MostPatchedTodos) {
        m_pendingAll = true;
        m_pending.clear();
    } else if (!m_pendingAll) {
        m_pending.unite(changes.Todos);
    }
}

void LocalStore::Tallies::Add(const QString& id, Share share)
{
    if (!share.Inbox && !share.Today && !share.Due && !share.Counted)
        return;
    Inbox += share.Inbox;
    Today += share.Today;
    Due += share.Due;
    if (share.Counted) {
        auto progress = Progress.find(share.Project);
        if (progress == Progress.end())
            progress = Progress.insert(share.Project, {0, 0});
        share.Project = progress.key(); // one text per project
        progress->first += share.Completed;
        progress->second += 1;
    }
    m_shares.emplace(id, std::move(share));
}

void LocalStore::Tallies::Remove(const QString& id)
{
    const auto found = m_shares.constFind(id);
    if (found == m_shares.constEnd())
        return;
    const Share& share = *found;
    Inbox -= share.Inbox;
    Today -= share.Today;
    Due -= share.Due;
    if (share.Counted) {
        auto progress = Progress.find(share.Project);
        if (progress != Progress.end()) {
            progress->first -= share.Completed;
            if (--progress->second == 0)
                Progress.erase(progress);
        }
    }
    m_shares.erase(found);
}

void LocalStore::Tallies::Refresh(LocalStore& store, std::optional<Date> day)
{
    bool all = false;
    QSet<QString> changed;
    {
        std::lock_guard lock(m_pendingMutex);
        all = m_pendingAll || !m_valid || (day && *day != m_day);
        m_pendingAll = false;
        changed.swap(m_pending);
    }
    if (!all && changed.isEmpty())
        return;
    const Date at = day ? *day : m_valid ? m_day : store.LocalToday();
    if (!m_sharesKept) {
        if (changed.isEmpty()) {
            ReadTotals(store, at);
            return;
        }
        // A patch needs the shares the changed to-dos had; none were kept, so all are read now.
        all = true;
    }
    static const QString every = SharesSql(false);
    static const QString some = SharesSql(true);
    SqlParameters parameters = TodayParameter(at);
    if (!all) {
        parameters.append({QStringLiteral("$ids"), IdsJson(changed)});
        for (const QString& id : std::as_const(changed))
            Remove(id);
    } else {
        Inbox = Today = Due = 0;
        Progress.clear();
        m_shares.clear();
    }
    // Invalid until the read has gone through: a failed one leaves everything to be read again.
    m_valid = false;
    try {
        // Everything read again is gathered first and the table of shares sized once for it: grown
        // row by row it was rehashed a dozen times, half the cost of the first count.
        std::vector<std::pair<QString, Share>> gathered;
        store.ReadRows(all ? every : some, parameters, [&](const SqliteStatement& row) {
            Share share;
            share.Inbox = row.Int64(1) != 0;
            share.Today = row.Int64(2) != 0;
            share.Due = share.Today && row.Int64(3) != 0;
            share.Counted = !row.IsNull(4);
            if (share.Counted)
                share.Project = row.Text(4);
            share.Completed = row.Int64(5) != 0;
            if (!all)
                Add(row.Text(0), std::move(share));
            else if (share.Inbox || share.Today || share.Due || share.Counted)
                gathered.emplace_back(row.Text(0), std::move(share));
        });
        if (all) {
            m_shares.reserve(qsizetype(gathered.size())); // (a reserve rehashes even a table large enough)
            for (auto& [id, share] : gathered)
                Add(id, std::move(share));
        }
    } catch (...) {
        std::lock_guard lock(m_pendingMutex);
        m_pendingAll = true;
        throw;
    }
    m_day = at;
    m_valid = true;
    m_sharesKept = true;
}

void LocalStore::Tallies::ReadTotals(LocalStore& store, Date day)
{
    m_valid = false;
    try {
        const SqlParameters parameters = TodayParameter(day);
        Inbox = IntegerOf(store.Scalar(InboxCountSql(), parameters));
        store.ReadRows(TodayTalliesSql(), parameters, [&](const SqliteStatement& row) {
            Today = row.Int64(0);
            Due = row.Int64(1);
        });
        Progress.clear();
        store.ReadRows(ProgressesSql(), {}, [&](const SqliteStatement& row) {
            Progress.insert(row.Text(0),
                            {static_cast<std::int32_t>(row.Int64(1)), static_cast<std::int32_t>(row.Int64(2))});
        });
    } catch (...) {
        std::lock_guard lock(m_pendingMutex);
        m_pendingAll = true;
        throw;
    }
    m_shares.clear();
    m_day = day;
    m_valid = true;
}

void LocalStore::NoteChange(const QString& entityType, const QString& entityId)
{
    if (m_pendingChanges.All)
        return;
    if (entityType == u"todo") {
        m_pendingChanges.Todos.insert(entityId);
        if (m_pendingChanges.Todos.size() > MostPatchedTodos)
            NoteAllChanged();
    } else if (entityType == u"project" || entityType == u"area") {
        m_pendingChanges.Containers = true;
        m_pendingChanges.ContainerIds.insert(entityId);
    } else if (entityType == u"contact") {
        m_pendingChanges.Contacts = true;
    } else if (entityType == u"tag") {
        m_pendingChanges.Tags = true;
    }
}

void LocalStore::NoteAllChanged()
{
    m_pendingChanges = ChangedRows{};
    m_pendingChanges.All = true;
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
    if (!HoldsWriterLock())
        return m_tallies->Read(*this, std::nullopt, [](const Tallies& t) { return t.Progress; });
    QHash<QString, std::pair<std::int32_t, std::int32_t>> byProject;
    ReadRows(ProgressesSql(), {}, [&](const SqliteStatement& row) {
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

const QString& LocalStore::EntityTagsSql()
{
    static const QString text = QStringLiteral("SELECT e.entity_type, e.entity_id, e.tag_id FROM entity_tags e");
    return text;
}

QList<EntityTag> LocalStore::EntityTags()
{
    return Query<EntityTag>(EntityTagsSql(), &EntityTag::Read);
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
    return TagLinks::Read(*this).Filter(rows, tagIds);
}

QSet<QString> LocalStore::TagsPresent(const QList<TodoRow>& rows)
{
    // (The tags themselves are not needed to tell what the rows carry.)
    return TagLinks({}, EntityTags(), ProjectsById()).Present(rows);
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

QList<SearchItem> LocalStore::ReadSearchItems(const QSet<QString>* only)
{
    static const QString all = SearchScopeSql(false);
    static const QString some = SearchScopeSql(true);
    SqlParameters parameters;
    if (only)
        parameters.append({QStringLiteral("$ids"), IdsJson(*only)});
    QList<SearchItem> items;
    ReadRows(only ? some : all, parameters, [&](const SqliteStatement& row) {
        items.append(SearchItem{SearchCandidate{row.Text(0), RowColumns::Text(row, 1), RowColumns::Text(row, 2),
                                                row.IsNull(3) ? QStringLiteral("open") : row.Text(3),
                                                RowColumns::Text(row, 4)},
                                RowColumns::Text(row, 5)});
    });
    return items;
}

QList<std::shared_ptr<const SearchChunk>> LocalStore::ReadSearchChunks()
{
    return SearchIndex::Make(ReadSearchItems());
}

QList<LocalStore::SearchCandidate> LocalStore::ReadSearchScope()
{
    QList<SearchCandidate> candidates;
    for (SearchItem& item : ReadSearchItems())
        candidates.append(std::move(item.Candidate));
    return candidates;
}

QList<LocalStore::SearchCandidate> LocalStore::SearchScope()
{
    if (HoldsWriterLock())
        return ReadSearchScope();
    return SearchIndex::Candidates(*m_searchCache.Read([this] { return ReadSearchChunks(); }));
}

void LocalStore::RefreshSearchCache()
{
    try {
        // Only the changed to-dos are read again and put in their places, unless a change reaches
        // beyond them (containers and people decide over many to-dos at once).
        const ChangedRows& changes = m_committedChanges;
        m_searchCache.Update([&](const std::shared_ptr<const SearchIndex::Chunks>& current) {
            if (!current || changes.All || changes.Containers || changes.Contacts
                || changes.Todos.size() > MostPatchedTodos)
                return ReadSearchChunks();
            if (changes.Todos.isEmpty())
                return *current;
            return SearchIndex::Patch(*current, changes.Todos, ReadSearchItems(&changes.Todos));
        });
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

    const std::shared_ptr<const SearchIndex::Chunks> scope =
        HoldsWriterLock() ? std::make_shared<const SearchIndex::Chunks>(ReadSearchChunks())
                          : m_searchCache.Read([this] { return ReadSearchChunks(); });
    const std::vector<SearchIndex::Hit> ranked = SearchIndex::Find(*scope, needle, readings, limit);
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
        parameters.append({name, ranked[i].Candidate->Id});
    }
    sql += u')';
    QHash<QString, TodoRow> byId;
    for (TodoRow& row : Todos(sql, parameters))
        byId.insert(row.Id, std::move(row));
    QList<TodoRow> result;
    result.reserve(static_cast<qsizetype>(ranked.size()));
    for (const SearchIndex::Hit& hit : ranked) {
        const auto found = byId.constFind(hit.Candidate->Id);
        if (found != byId.constEnd())
            result.append(*found);
    }
    return result;
}

} // namespace Quillmere::Tasks::Sync::Client
