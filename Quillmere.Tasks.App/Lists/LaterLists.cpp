#include "Quillmere.Tasks.App/Lists/LaterLists.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.App/Lists/AppSettings.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.App/Lists/ListGroups.h"
#include "Quillmere.Tasks.Sync.Client/AnytimeOrder.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"

#include <algorithm>

namespace Quillmere::Tasks::App::Views {

using Sync::Client::TodoRow;
using Sync::Client::Commands::NewTodoPlace;

LaterItemsList::LaterItemsList(std::shared_ptr<Sync::Client::LocalStore> store, const QString& id,
                               const QString& idName, QString listKey, AppSettings* settings, QObject* parent)
    : ListDefinition(parent), m_store(std::move(store)), m_id(id), m_listKey(std::move(listKey)),
      m_settings(settings ? settings : &AppSettings::Current())
{
    if (!m_store)
        throw Foundation::ArgumentNullException(QStringLiteral("store"));
    if (m_id.isEmpty())
        throw Foundation::ArgumentException(QStringLiteral("The id is empty."), idName);
}

TodoListOptions LaterItemsList::DefaultOptions()
{
    TodoListOptions options;
    options.AllowCreate = true;
    options.AllowTrash = true;
    options.AllowUndo = true;
    options.Check = CheckMode::Complete;
    return options;
}

bool LaterItemsList::LaterShown() const
{
    return m_settings->LaterItemsShown(m_listKey);
}

void LaterItemsList::ToggleLaterItems()
{
    m_revealId.reset();
    m_settings->SetLaterItemsShown(m_listKey, !LaterShown());
    m_settings->Save();
    RaiseChanged();
}

void LaterItemsList::GroupLinkInvoked(const QString& groupKey)
{
    if (groupKey == u"later-items")
        ToggleLaterItems();
}

void LaterItemsList::PrepareReveal(const QString& todoId)
{
    const bool known = std::any_of(m_sourceRows.cbegin(), m_sourceRows.cend(),
                                   [&](const TodoRow& row) { return row.Id == todoId; });
    if (!known || m_revealId == todoId)
        return;
    m_revealId = todoId;
    RaiseChanged();
}

QList<TodoRow> LaterItemsList::TagSourceRows(const ListEntries&) const
{
    return m_sourceRows;
}

ListEntries LaterItemsList::Keep(LaterListContent content)
{
    m_sourceRows = std::move(content.SourceRows);
    m_loggedCount = content.LoggedCount;
    return std::move(content.Entries);
}

ProjectList::ProjectList(std::shared_ptr<Sync::Client::LocalStore> store, const QString& projectId,
                         AppSettings* settings, QObject* parent)
    : LaterItemsList(std::move(store), projectId, QStringLiteral("projectId"), QStringLiteral("project:") + projectId,
                     settings, parent)
{
}

std::optional<QString> ProjectList::FooterLinkText() const
{
    if (m_loggedCount == 0)
        return std::nullopt;
    if (m_showLogged)
        return Strings::Get(QStringLiteral("Project_HideLogged"));
    return Strings::Plural(QStringLiteral("Project_ShowLogged"), m_loggedCount);
}

void ProjectList::FooterLinkInvoked()
{
    m_showLogged = !m_showLogged;
    RaiseChanged();
}

NewTodoRankRange ProjectList::NewTodoRanks(const NewTodoPlace& place, const std::optional<QString>& anchorTodoId)
{
    const auto [before, after] = InsertionRanks::Around(*m_store->ProjectContents(m_id).Todos, place, anchorTodoId);
    return NewTodoRankRange{true, before, after};
}

ListEntries ProjectList::Build(Foundation::Date today, const Foundation::Culture*)
{
    const bool laterShown = LaterShown();
    LaterListContent content = LaterListEntries::Project(*m_store, m_id, m_showLogged, laterShown, today, m_revealId);
    m_loggedIds = QSet<QString>(content.LoggedIds.cbegin(), content.LoggedIds.cend());
    m_built = true;
    m_builtLaterShown = laterShown;
    return Keep(std::move(content));
}

bool ProjectList::EntriesFollowStore() const
{
    return m_built && m_builtLaterShown == LaterShown();
}

namespace {

// Where a to-do of the project stands in the list.
enum class ProjectPlace { None, Main, Later, Logged };

// The rank of the heading the project's statement orders a to-do by: its shown heading's, none without a
// heading; unknown (false) for a heading the list does not show (trashed, deleted or another project's:
// the statement may still order by it).
bool HeadingRankOf(const TodoRow& row, const QHash<QString, std::optional<QString>>& headingRanks,
                   std::optional<QString>& rank)
{
    rank.reset();
    if (!row.HeadingId)
        return true;
    const auto found = headingRanks.constFind(*row.HeadingId);
    if (found == headingRanks.cend())
        return false;
    rank = *found;
    return true;
}

} // namespace

bool ProjectList::PatchEntries(EntryEdits& edits, const QStringList& todoIds, Foundation::Date today,
                               const Foundation::Culture*)
{
    if (!EntriesFollowStore() || m_showLogged || m_revealId)
        return false;
    // The shown headings with their ranks, and where the part before the later items ends.
    QHash<QString, std::optional<QString>> headingRanks;
    const auto mainEnd = [&] {
        const ListEntries& entries = edits.Entries();
        qsizetype end = 0;
        while (end < entries.size() && !std::holds_alternative<HeaderEntry>(entries.at(end)))
            ++end;
        return end;
    };
    for (qsizetype i = 0; i < mainEnd(); ++i)
        if (const auto* heading = std::get_if<HeadingEntry>(&edits.Entries().at(i)))
            headingRanks.insert(heading->Row.Id, heading->Row.Rank);
    // The rows under no heading are ordered by their heading's rank first: one the list does not show
    // (trashed, or of another project) is not known here.
    for (qsizetype i = 0; i < mainEnd() && std::holds_alternative<TodoEntry>(edits.Entries().at(i)); ++i)
        if (std::get<TodoEntry>(edits.Entries().at(i)).Row.HeadingId)
            return false;

    const auto working = [this](const TodoRow& row) { return m_store->Working(row); };
    for (const QString& id : todoIds) {
        // Where it stood.
        const qsizetype at = edits.IndexOfTodo(id);
        const auto source = std::find_if(m_sourceRows.begin(), m_sourceRows.end(),
                                         [&](const TodoRow& row) { return row.Id == id; });
        ProjectPlace was = ProjectPlace::None;
        if (at >= 0)
            was = at < mainEnd() ? ProjectPlace::Main : ProjectPlace::Later;
        else if (source != m_sourceRows.end())
            was = ProjectPlace::Later; // a hidden later item
        else if (m_loggedIds.contains(id))
            was = ProjectPlace::Logged;

        // Where it stands now: the project's statement for this one row.
        std::optional<TodoRow> row = m_store->TodoById(id);
        if (row && (row->ProjectId != m_id || row->Trashed || row->Deleted || row->Occurrence.value_or(1) == 0))
            row.reset();
        ProjectPlace now = ProjectPlace::None;
        if (row && !working(*row)) {
            now = ProjectPlace::Logged;
        } else if (row) {
            const LaterPartition partition = LaterItems::Partition({*row}, today, working);
            now = partition.Main.isEmpty() ? ProjectPlace::Later : ProjectPlace::Main;
        }
        if (was == ProjectPlace::Later || now == ProjectPlace::Later)
            return false;
        std::optional<QString> headingRank;
        if (now == ProjectPlace::Main && !HeadingRankOf(*row, headingRanks, headingRank))
            return false;

        if (at >= 0)
            edits.Remove(at);
        if (source != m_sourceRows.end())
            m_sourceRows.erase(source);
        if (was == ProjectPlace::Logged)
            m_loggedIds.remove(id);
        if (now == ProjectPlace::Logged)
            m_loggedIds.insert(id);
        m_loggedCount = int(m_loggedIds.size());
        if (now != ProjectPlace::Main)
            continue;

        // Under its heading, or before the first heading, at its rank.
        qsizetype from = 0;
        if (headingRank || row->HeadingId) {
            for (qsizetype i = 0; i < mainEnd(); ++i)
                if (const auto* heading = std::get_if<HeadingEntry>(&edits.Entries().at(i));
                    heading && heading->Row.Id == *row->HeadingId) {
                    from = i + 1;
                    break;
                }
        }
        qsizetype to = from;
        while (to < mainEnd() && std::holds_alternative<TodoEntry>(edits.Entries().at(to)))
            ++to;
        edits.Insert(ListGroups::RankedIndex(edits.Entries(), from, to, *row), ListGroups::Plain(*row));

        // Among the source rows in the statement's order: heading rank, rank, id.
        const auto before = [&](const TodoRow& other) {
            std::optional<QString> otherHeading;
            HeadingRankOf(other, headingRanks, otherHeading);
            int c = Sync::Client::AnytimeOrder::Compare(otherHeading, headingRank);
            if (c == 0)
                c = Sync::Client::AnytimeOrder::Compare(other.Rank, row->Rank);
            if (c == 0)
                c = Sync::Client::AnytimeOrder::Compare(std::optional<QString>(other.Id), std::optional<QString>(row->Id));
            return c < 0;
        };
        m_sourceRows.insert(std::partition_point(m_sourceRows.begin(), m_sourceRows.end(), before) - m_sourceRows.begin(),
                            *row);
    }
    return true;
}

AreaList::AreaList(std::shared_ptr<Sync::Client::LocalStore> store, const QString& areaId, AppSettings* settings,
                   QObject* parent)
    : LaterItemsList(std::move(store), areaId, QStringLiteral("areaId"), QStringLiteral("area:") + areaId, settings,
                     parent)
{
}

NewTodoRankRange AreaList::NewTodoRanks(const NewTodoPlace& place, const std::optional<QString>& anchorTodoId)
{
    const auto [before, after] = InsertionRanks::Around(*m_store->AreaContents(m_id).Todos, place, anchorTodoId);
    return NewTodoRankRange{true, before, after};
}

ListEntries AreaList::Build(Foundation::Date today, const Foundation::Culture*)
{
    return Keep(LaterListEntries::Area(*m_store, m_id, LaterShown(), today, m_revealId));
}

} // namespace Quillmere::Tasks::App::Views
