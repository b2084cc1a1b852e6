/*
 * Holds the state of the project and area lists between builds. Build has LaterListEntries read
 * the store, and Keep stores the source rows and logged count that reveals, tag filters and the
 * footer use afterwards. Toggles and reveals only change a setting or field and raise the change;
 * the entries follow at the next Build. A project list can also take in single written to-dos
 * through PatchEntries, which works from the order, logged ids and source rows of the last Build
 * and so needs one first.
 */
#include "Quillmere.Tasks.App/Lists/LaterLists.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.App/Lists/AppSettings.h"
#include "Quillmere.Tasks.App/Lists/ListEntryFilter.h"
#include "Quillmere.Tasks.App/Lists/ListGroups.h"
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
    // Tests the member, as the parameter has been moved from and is empty by now.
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
    // Cleared first, or a row revealed earlier would still stand in its section after the user
    // hides the later items.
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
    // The source rows include hidden later ones but come from the last Build, so before the first
    // one no row is known and the call does nothing.
    const bool known = std::any_of(m_sourceRows.cbegin(), m_sourceRows.cend(),
                                   [&](const TodoRow& row) { return row.Id == todoId; });
    if (!known || m_revealId == todoId)
        return;
    m_revealId = todoId;
    RaiseChanged();
}

QList<TodoRow> LaterItemsList::TagSourceRows(const ListEntries&) const
{
    // The entries passed in would lack the hidden later rows, so the stored ones answer instead.
    return m_sourceRows;
}

ListEntries LaterItemsList::Keep(LaterListContent content)
{
    // Stored before the filter step, which reads m_sourceRows to find the tags present.
    m_sourceRows = std::move(content.SourceRows);
    m_loggedCount = content.LoggedCount;
    // Under a tag filter the link to the later items stands only while one of them passes the filter:
    // it would show or hide nothing else.
    if (!SelectedTagIds().isEmpty() && !content.LaterRows.isEmpty()) {
        const Sync::Client::TagLinks links = TagLinksOf(*m_store);
        const QSet<QString> selected =
            ListEntryFilter::Effective(SelectedTagIds(), ListEntryFilter::Present(links, m_sourceRows));
        QStringList ids(selected.cbegin(), selected.cend());
        ids.sort();
        // With no effective tag left the link stays. Otherwise only the link goes; section headers
        // and rows are left alone.
        if (!ids.isEmpty() && links.Filter(content.LaterRows, ids).isEmpty())
            content.Entries.removeIf([](const ListEntry& entry) {
                const auto* header = std::get_if<HeaderEntry>(&entry);
                return header && header->HeaderKey == u"later-items";
            });
    }
    // A member of a parameter is not moved on return by itself; the explicit move spares a copy of
    // the entries.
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
    // Comes before the shown state, so the link goes away with the last logged to-do even while
    // they are being shown.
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
    // Reads the store and not m_sourceRows, which leaves out logged rows while they are hidden;
    // their ranks count as neighbours too.
    const auto [before, after] = InsertionRanks::Around(*m_store->ProjectContents(m_id).Todos, place, anchorTodoId);
    return NewTodoRankRange{true, before, after};
}

ListEntries ProjectList::Build(Foundation::Date today, const Foundation::Culture*)
{
    // Read once, so the value remembered below is the one these entries were built with.
    const bool laterShown = LaterShown();
    LaterListContent content = LaterListEntries::Project(*m_store, m_id, m_showLogged, laterShown, today, m_revealId);
    // The ids and headings must be taken before Keep, which empties the content.
    m_loggedIds = QSet<QString>(content.LoggedIds.cbegin(), content.LoggedIds.cend());
    QList<Sync::Client::HeadingRow> headings;
    for (const ListEntry& entry : std::as_const(content.Entries))
        if (const auto* heading = std::get_if<HeadingEntry>(&entry))
            headings.append(heading->Row);
    m_order = LaterListEntries::OrderOf(headings);
    // A single row the order does not know makes PatchEntries decline until a later Build.
    m_sourcesKnown = std::all_of(content.SourceRows.cbegin(), content.SourceRows.cend(),
                                 [this](const TodoRow& row) { return m_order->Knows(row); });
    m_built = true;
    m_builtLaterShown = laterShown;
    return Keep(std::move(content));
}

bool ProjectList::EntriesFollowStore() const
{
    // The setting may have changed since the Build without this list being told, so it is compared
    // again each time.
    return m_built && m_builtLaterShown == LaterShown();
}

namespace {

// Where a to-do of the project stands in the list.
enum class ProjectPlace { None, Main, Later, Logged };

} // namespace

// Takes each written to-do out of the entries and puts it back where it now belongs. False asks
// for a whole Build; ids handled before that may already have changed m_sourceRows, m_loggedIds
// and the count, which Build sets anew.
bool ProjectList::PatchEntries(EntryEdits& edits, const QStringList& todoIds, Foundation::Date today,
                               const Foundation::Culture*)
{
    // The rows the list keeps stand in the project's order only when it knows every one's heading: the
    // source rows hold every shown row, and a patch puts in only rows whose heading the list knows.
    if (!EntriesFollowStore() || m_showLogged || m_revealId || !m_order || !m_sourcesKnown)
        return false;
    const ProjectOrder& order = *m_order;
    const ListEntries& entries = edits.Entries();
    // Where the part before the later items ends, moved along with each edit below.
    qsizetype mainEnd = 0;
    // Headings are HeadingEntry, so the first HeaderEntry begins the later part. With no later
    // items there is none, and mainEnd is the full size.
    while (mainEnd < entries.size() && !std::holds_alternative<HeaderEntry>(entries.at(mainEnd)))
        ++mainEnd;

    const auto working = [this](const TodoRow& row) { return m_store->Working(row); };
    for (const QString& id : todoIds) {
        // Where it stood.
        const qsizetype at = edits.IndexOfTodo(id);
        const auto source = std::find_if(m_sourceRows.begin(), m_sourceRows.end(),
                                         [&](const TodoRow& row) { return row.Id == id; });
        // Logged rows are hidden here, so a source row without an entry can only be a hidden later
        // one.
        ProjectPlace was = ProjectPlace::None;
        if (at >= 0)
            was = at < mainEnd ? ProjectPlace::Main : ProjectPlace::Later;
        else if (source != m_sourceRows.end())
            was = ProjectPlace::Later; // a hidden later item
        else if (m_loggedIds.contains(id))
            was = ProjectPlace::Logged;

        // Where it stands now: the project's statement for this one row.
        std::optional<TodoRow> row = m_store->TodoById(id);
        // A row that moved to another project, was trashed or deleted, or has occurrence 0 is
        // treated as gone and is only taken out. A missing occurrence counts as 1 and passes.
        if (row && (row->ProjectId != m_id || row->Trashed || row->Deleted || row->Occurrence.value_or(1) == 0))
            row.reset();
        ProjectPlace now = ProjectPlace::None;
        if (row && !working(*row)) {
            now = ProjectPlace::Logged;
        } else if (row) {
            // The row is a working one, so it lands in exactly one part, and an empty Main means a
            // later section.
            const LaterPartition partition = LaterItems::Partition({*row}, today, working);
            now = partition.Main.isEmpty() ? ProjectPlace::Later : ProjectPlace::Main;
        }
        // A later row can make a section header or the link appear or go, which this patch does
        // not handle.
        if (was == ProjectPlace::Later || now == ProjectPlace::Later)
            return false;
        if (now == ProjectPlace::Main && !order.Knows(*row))
            return false;

        // Removed even if it stays in the main part, as its heading or rank may have changed.
        // Later places were ruled out above, so the entry stood before mainEnd.
        if (at >= 0) {
            edits.Remove(at);
            --mainEnd;
        }
        // Reported before the erase, which invalidates source; the report needs the row as it was.
        if (source != m_sourceRows.end()) {
            edits.TagSourceRowRemoved(*source);
            m_sourceRows.erase(source);
        }
        if (was == ProjectPlace::Logged)
            m_loggedIds.remove(id);
        if (now == ProjectPlace::Logged)
            m_loggedIds.insert(id);
        // Taken from the set and not counted up or down, so an id written twice is still counted
        // once.
        m_loggedCount = int(m_loggedIds.size());
        if (now != ProjectPlace::Main)
            continue;

        // Under its heading (which the list shows), or before the first heading, in the project's order.
        qsizetype from = 0;
        // For entries T1, H1, T2, T3, H2 and a row under H1, from stops at 2, just past the
        // heading, and to at 4, so the row goes among T2 and T3. Without a heading the range is 0
        // to 1, around T1.
        if (row->HeadingId) {
            while (from < mainEnd) {
                const auto* heading = std::get_if<HeadingEntry>(&entries.at(from++));
                if (heading && heading->Row.Id == *row->HeadingId)
                    break;
            }
        }
        qsizetype to = from;
        while (to < mainEnd && std::holds_alternative<TodoEntry>(entries.at(to)))
            ++to;
        edits.Insert(order.IndexIn(entries, from, to, *row), ListGroups::Plain(*row));
        ++mainEnd;
        // A binary search, valid only while m_sourceRows is in the project's order: Build stores
        // it so, and inserting here keeps it so.
        m_sourceRows.insert(std::partition_point(m_sourceRows.begin(), m_sourceRows.end(),
                                                 [&](const TodoRow& other) { return order.Before(other, *row); }) -
                                m_sourceRows.begin(),
                            *row);
        edits.TagSourceRowAdded(*row);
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
    // Setting and reveal are read afresh at each Build, which is how a toggle or reveal reaches
    // the entries.
    return Keep(LaterListEntries::Area(*m_store, m_id, LaterShown(), today, m_revealId));
}

} // namespace Quillmere::Tasks::App::Views
