#include "Quillmere.Tasks.App/Lists/LaterLists.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.App/Lists/AppSettings.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"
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
    return Keep(LaterListEntries::Project(*m_store, m_id, m_showLogged, LaterShown(), today, m_revealId));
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
