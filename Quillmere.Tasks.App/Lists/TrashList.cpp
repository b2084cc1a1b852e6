/*
 * Turns the store's trashed to-dos and projects into list entries and, once the user confirms,
 * empties the Trash through the store writer. Build reads the store directly and remembers whether
 * it found anything; HeaderCommandText answers from that memory until the next Build and asks the
 * store only while there is none. The deletion instead runs as a job given to the writer, on the
 * store that job receives.
 */
#include "Quillmere.Tasks.App/Lists/TrashList.h"

#include "Quillmere.Foundation/Async.h"
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.App/Lists/OpenData.h"
#include "Quillmere.Tasks.App/Controls/ContentDialogService.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.App/Lists/Subtitles.h"
#include "Quillmere.Tasks.App/Lists/ListGroups.h"
#include "Quillmere.Tasks.Sync.Client/Commands/TrashBin.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Client/StoreWriter.h"

namespace Quillmere::Tasks::App::Views {

using Sync::Client::AreaRow;
using Sync::Client::DeviceClock;
using Sync::Client::LocalStore;
using Sync::Client::ProjectRow;
using Sync::Client::TodoRow;

TrashList::TrashList(std::shared_ptr<LocalStore> store, std::shared_ptr<Sync::Client::StoreWriter> writer,
                     ClockSource clock, QObject* parent)
    : ListDefinition(parent), m_store(std::move(store)), m_writer(std::move(writer)), m_clock(std::move(clock))
{
    // The checks read the members because the initializer list has already moved the parameters
    // away, leaving those empty.
    if (!m_store)
        throw Foundation::ArgumentNullException(QStringLiteral("store"));
    if (!m_writer)
        throw Foundation::ArgumentNullException(QStringLiteral("writer"));
    // The fallback looks up OpenData::Current on each call rather than here, so constructing the
    // list does not touch the open data.
    if (!m_clock)
        m_clock = [] { return OpenData::Current().Clock(); };
}

TodoListOptions TrashList::DefaultOptions()
{
    TodoListOptions options;
    options.ShowSubtitle = true;
    options.AllowUndo = true;
    options.AllowPutBack = true;
    options.Check = CheckMode::Disabled;
    options.EmptyGlyph = QString(QChar(0xE74D));
    return options;
}

std::optional<QString> TrashList::HeaderCommandText() const
{
    // The list view asks right after a Build, which has just read the Trash.
    const bool holdsItems =
        m_holdsItems ? *m_holdsItems : !m_store->Trash().isEmpty() || !m_store->TrashProjects().isEmpty();
    if (!holdsItems)
        return std::nullopt;
    return Strings::Get(QStringLiteral("Trash_Empty"));
}

QFuture<void> TrashList::HeaderCommandInvokedAsync(Controls::IContentDialogService* dialogs)
{
    if (!dialogs)
        throw Foundation::ArgumentNullException(QStringLiteral("dialogs"));
    Controls::ContentDialogRequest request;
    request.Title = Strings::Get(QStringLiteral("Trash_EmptyTitle"));
    request.Content = Strings::Get(QStringLiteral("Trash_EmptyContent"));
    request.PrimaryButtonText = Strings::Get(QStringLiteral("Trash_EmptyConfirm"));
    request.CloseButtonText = Strings::Get(QStringLiteral("Dialog_Cancel"));
    request.DefaultButton = Controls::ContentDialogButton::Primary;
    // The continuation captures copies and never this, so it can still run if the list is
    // destroyed while the dialog is open.
    const std::shared_ptr<Sync::Client::StoreWriter> writer = m_writer;
    const ClockSource clockSource = m_clock;
    // Anchored to the window root: the service takes it when no anchor is given.
    return dialogs->ShowAsync(nullptr, request)
        .then([writer, clockSource](Controls::ContentDialogResult result) -> QFuture<void> {
            if (result != Controls::ContentDialogResult::Primary)
                return Foundation::Async::Completed();
            const std::shared_ptr<DeviceClock> clock = clockSource();
            // The job shares ownership of the clock, which keeps the raw pointer from clock.get()
            // valid until the job has run, even though this continuation returns earlier. The int
            // result is dropped to match the plain finished future of the other branch, and unwrap
            // flattens the two levels.
            return writer
                ->Run<int>([clock](LocalStore& store) {
                    return Sync::Client::Commands::TrashBin::EmptyTrash(&store, clock.get());
                })
                .then([](int) {});
        })
        .unwrap();
}

ListEntries TrashList::Build(Foundation::Date, const Foundation::Culture*)
{
    const QList<ProjectRow> trashedProjects = m_store->TrashProjects();
    ProjectsById projects = ListGroups::ById(m_store->Projects());
    // Adds the trashed projects to the lookup, so the subtitle of a trashed to-do can also find a
    // project that is itself in the Trash.
    for (const ProjectRow& project : trashedProjects)
        projects.insert(project.Id, project);
    const AreasById areas = ListGroups::ById(m_store->Areas());

    // One read serves the rows, the remembered flag and the progress of each project, so they
    // agree and the Trash is not read again per project.
    const QList<TodoRow> trashed = m_store->Trash();
    m_holdsItems = !trashed.isEmpty() || !trashedProjects.isEmpty();
    ListEntries entries;
    for (const TodoRow& row : trashed)
        entries.append(TodoEntry{row, Subtitles::ForTodo(row, &projects, &areas), {}, false, false, {}});
    for (const ProjectRow& project : trashedProjects)
        entries.append(ProjectEntry{project, ProgressOf(project.Id, trashed), Subtitles::ForProject(project, &areas),
                                    std::nullopt});
    return entries;
}

double TrashList::ProgressOf(const QString& projectId) const
{
    return ProgressOf(projectId, m_store->Trash());
}

double TrashList::ProgressOf(const QString& projectId, const QList<TodoRow>& trashed) const
{
    // The store's progress counts the to-dos outside the Trash; a trashed project's own are in it.
    auto [done, total] = m_store->ProjectProgress(projectId);
    // Adds the project's trashed to-dos to the store's counts, passing over rows whose Occurrence
    // is 0. With 2 of 3 done in the store and two counted rows here, one of them completed, the
    // result is 3 of 5, or 0.6.
    for (const TodoRow& row : trashed) {
        if (row.ProjectId != projectId || row.Occurrence == 0)
            continue;
        ++total;
        if (row.Status == u"completed")
            ++done;
    }
    return total > 0 ? double(done) / double(total) : 0.0;
}

} // namespace Quillmere::Tasks::App::Views
