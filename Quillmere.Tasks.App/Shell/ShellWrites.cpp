/*
 * Turns shell commands on projects, areas and single fields into jobs for the store writer. The
 * public methods prepare ids, titles and times on the calling thread, then hand a closure to Post,
 * which runs it against the store and the device clock. Inside a job the present rows are read
 * where needed, the change is worked out, and WriteUser writes the resulting fields as one local
 * action. The closures capture copies, not this object, so a job does not need the ShellWrites
 * that posted it. OpenTodos goes another way and reads the store directly.
 */
#include "Quillmere.Tasks.App/Shell/ShellWrites.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/TimeProvider.h"
#include "Quillmere.Tasks.App/Lists/OpenData.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.Sync.Client/Commands/ListIconCommands.h"
#include "Quillmere.Tasks.Sync.Client/Commands/LocalFieldChanges.h"
#include "Quillmere.Tasks.Sync.Client/Commands/NewProjectPosition.h"
#include "Quillmere.Tasks.Sync.Client/Commands/ProjectMoveCommands.h"
#include "Quillmere.Tasks.Sync.Client/Commands/StatusCommands.h"
#include "Quillmere.Tasks.Sync.Client/DeviceClock.h"
#include "Quillmere.Tasks.Sync.Client/FieldJson.h"
#include "Quillmere.Tasks.Sync.Client/LocalActions.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Client/StoreWriter.h"
#include "Quillmere.Tasks.Sync.Core/Rank.h"

#include <algorithm>

namespace Quillmere::Tasks::App {

using Sync::Client::AreaRow;
using Sync::Client::DeviceClock;
using Sync::Client::FieldJson;
using Sync::Client::LocalActions;
using Sync::Client::LocalActionTag;
using Sync::Client::LocalField;
using Sync::Client::LocalStore;
using Sync::Client::ProjectPlacement;
using Sync::Client::ProjectRow;
using Sync::Client::Commands::LocalFieldChanges;

namespace {

const QString Project = QStringLiteral("project");
const QString Area = QStringLiteral("area");

// All the fields go into a single local action, so callers gather everything that belongs together
// before calling. An empty list writes no action at all.
void WriteUser(LocalStore& store, DeviceClock& clock, const QList<LocalField>& fields)
{
    if (fields.isEmpty())
        return;
    LocalActions::WriteLocalAction(&store, &clock, fields, LocalActionTag{});
}

// The answer points into the given list, so the caller must keep that list in a variable for as
// long as it uses the row.
template <typename Row>
const Row* FindById(const QList<Row>& rows, const QString& id)
{
    const auto found = std::find_if(rows.cbegin(), rows.cend(), [&](const Row& row) { return row.Id == id; });
    return found == rows.cend() ? nullptr : &*found;
}

} // namespace

ShellWrites::ShellWrites(std::shared_ptr<LocalStore> store, std::shared_ptr<Sync::Client::StoreWriter> writer,
                         std::shared_ptr<DeviceClock> clock, std::shared_ptr<Foundation::TimeProvider> time)
    : m_store(std::move(store)), m_writer(std::move(writer)), m_clock(std::move(clock)), m_time(std::move(time))
{
    // Checked once here, so the methods and jobs use the four parts without testing them again.
    if (!m_store || !m_writer || !m_clock || !m_time)
        throw OpenData::NotOpen();
}

ShellWrites ShellWrites::FromAppData()
{
    return ShellWrites(OpenData::Current().Store(), OpenData::Current().Writer(), OpenData::Current().Clock(),
                       OpenData::Current().Time());
}

// Wraps the write so that the callback hears the outcome on the writer thread, after the write has
// ended.
void ShellWrites::Post(Write write, Ran ran)
{
    // The job keeps the clock alive; the writer owns its share of the store.
    m_writer->Post([clock = m_clock, write = std::move(write), ran = std::move(ran)](LocalStore& store) {
        try {
            write(store, *clock);
        } catch (...) {
            if (ran)
                ran(false);
            // Thrown on so that the writer learns of the failure as well; swallowing it here would
            // make the job look successful to it.
            throw;
        }
        // Outside the try block: a callback that throws on success is not called a second time
        // with false.
        if (ran)
            ran(true);
    });
}

QString ShellWrites::NewProject(const QString& contextKey, Ran ran)
{
    // The id is made before the job, which lets the key be returned at once. The project itself
    // exists in the store only after the job has run, and not at all if it fails.
    const QString id = DeviceClock::NewEntityId();
    const QString title = Strings::Get(QStringLiteral("NewList_ProjectName"));
    Post(
        [id, title, contextKey](LocalStore& store, DeviceClock& clock) {
            // Resolved inside the job, so projects added by jobs ahead of this one count when the
            // place is chosen.
            const ProjectPlacement placement =
                Sync::Client::Commands::NewProjectPosition::Resolve(&store, contextKey, clock.RankDigit());
            WriteUser(store, clock,
                      {LocalField{Project, id, QStringLiteral("title"), FieldJson::Of(title)},
                       LocalField{Project, id, QStringLiteral("project_placement"), FieldJson::Of(placement)}});
        },
        std::move(ran));
    return QStringLiteral("project:") + id;
}

QString ShellWrites::NewArea(Ran ran)
{
    const QString id = DeviceClock::NewEntityId();
    const QString title = Strings::Get(QStringLiteral("NewList_AreaName"));
    Post(
        [id, title](LocalStore& store, DeviceClock& clock) {
            const QList<AreaRow> areas = store.Areas();
            // The last row is taken as the highest, which relies on Areas() listing by rank. With
            // no areas, or a last one without a rank, the lower bound is empty; the upper bound is
            // always empty, so the new area goes to the end.
            const QString last = areas.isEmpty() ? QString() : areas.constLast().Rank.value_or(QString());
            const QString rank = Sync::Core::Rank::Between(last, QString(), clock.RankDigit());
            WriteUser(store, clock,
                      {LocalField{Area, id, QStringLiteral("title"), FieldJson::Of(title)},
                       LocalField{Area, id, QStringLiteral("rank"), FieldJson::Of(rank)}});
        },
        std::move(ran));
    return QStringLiteral("area:") + id;
}

void ShellWrites::MoveProject(const QString& projectId, const std::optional<QString>& areaId, Ran ran)
{
    Post(
        [projectId, areaId](LocalStore& store, DeviceClock& clock) {
            const QList<ProjectRow> projects = store.Projects();
            const ProjectRow* project = FindById(projects, projectId);
            // A missing project ends the job quietly, and the callback still gets true, since true
            // means that the job ran and not that something was written.
            if (!project)
                return;
            const auto change = Sync::Client::Commands::ProjectMoveCommands::Move(project, projects, store.Areas(),
                                                                                  areaId, clock.RankDigit());
            // No change means nothing to write, for which the callback also gets true.
            if (change)
                WriteUser(store, clock, LocalFieldChanges::Of(Project, *change));
        },
        std::move(ran));
}

void ShellWrites::CompleteProject(const QString& projectId, bool cancel)
{
    // Thrown on the calling thread before anything is posted, so the caller sees it directly and
    // not through the writer.
    if (projectId.isEmpty())
        throw Foundation::ArgumentException(QStringLiteral("The project id is empty."), QStringLiteral("projectId"));
    // The moment of the click, not of the job.
    const Foundation::OffsetInstant now{m_time->UtcNow(), 0};
    Post([projectId, cancel, now](LocalStore& store, DeviceClock& clock) {
        const auto change = Sync::Client::Commands::StatusCommands::CompleteEntity(projectId, cancel, now);
        WriteUser(store, clock, LocalFieldChanges::Of(Project, change));
    });
}

void ShellWrites::TrashProject(const QString& projectId)
{
    Post([projectId](LocalStore& store, DeviceClock& clock) {
        QList<LocalField> fields{LocalField{Project, projectId, QStringLiteral("trashed"), FieldJson::Of(true)}};
        // The members are read in the job and trashed under their own kinds. A project with 2
        // headings and 5 to-dos gives 1 + 7 = 8 fields in one action.
        for (const auto& [kind, id] : store.ProjectMembers(projectId))
            fields.append(LocalField{kind, id, QStringLiteral("trashed"), FieldJson::Of(true)});
        WriteUser(store, clock, fields);
    });
}

void ShellWrites::TrashArea(const QString& areaId)
{
    Post([areaId](LocalStore& store, DeviceClock& clock) {
        QList<LocalField> fields{LocalField{Area, areaId, QStringLiteral("trashed"), FieldJson::Of(true)}};
        // Kept in a variable because the loop runs over a list reached through it; a temporary
        // would be gone before the first pass.
        const Sync::Client::AreaContents contents = store.AreaContents(areaId);
        // An area with 3 projects gives 4 fields: its own trashed flag and three placements that
        // name no area.
        for (const ProjectRow& project : *contents.Projects)
            fields.append(LocalField{Project, project.Id, QStringLiteral("project_placement"),
                                     FieldJson::Of(ProjectPlacement{std::nullopt, project.Rank})});
        WriteUser(store, clock, fields);
    });
}

void ShellWrites::SetAreaIcon(const QString& areaId, const std::optional<QString>& icon,
                              std::function<void(bool)> changed)
{
    Post([areaId, icon, changed = std::move(changed)](LocalStore& store, DeviceClock& clock) {
        // Answers whether something was written. A missing or trashed area and an icon that brings
        // no change all give false without an error, which Post's own callback would report as
        // true; hence the separate callback here.
        const auto write = [&] {
            const QList<AreaRow> areas = store.Areas();
            const AreaRow* area = FindById(areas, areaId);
            if (!area || area->Trashed)
                return false;
            const auto change = Sync::Client::Commands::ListIconCommands::Set(area, icon);
            if (!change)
                return false;
            WriteUser(store, clock, LocalFieldChanges::Of(Area, *change));
            return true;
        };
        bool written = false;
        try {
            written = write();
        } catch (...) {
            // The caller hears of the failure too; the writer reports it.
            if (changed)
                changed(false);
            throw;
        }
        if (changed)
            changed(written);
    });
}

void ShellWrites::Append(const QString& entityType, const QString& entityId, const QString& field,
                         const QString& jsonValue)
{
    // The value is passed on unchanged, so it must already be JSON: a text needs its quotes,
    // unlike the other methods, where FieldJson::Of makes the value.
    Post([entityType, entityId, field, jsonValue](LocalStore& store, DeviceClock& clock) {
        WriteUser(store, clock, {LocalField{entityType, entityId, field, jsonValue}});
    });
}

int ShellWrites::OpenTodos(const QString& projectId) const
{
    // Read on the calling thread, past the writer's queue: a job that is posted but has not yet
    // run is not reflected in the count.
    const auto todos = m_store->ProjectContents(projectId).Todos;
    return int(std::count_if(todos->cbegin(), todos->cend(),
                             [](const Sync::Client::TodoRow& row) { return row.Status == u"open"; }));
}

QString ShellWrites::EntityType(const QString& listKind)
{
    // The match is exact, case included, so a kind written "Project" would fall through to the
    // area type.
    if (listKind == u"project")
        return Project;
    if (listKind == u"person")
        return QStringLiteral("contact");
    return Area;
}

} // namespace Quillmere::Tasks::App
