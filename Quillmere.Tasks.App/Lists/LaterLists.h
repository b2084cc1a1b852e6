#pragma once

#include "Quillmere.Tasks.App/Lists/LaterItems.h"
#include "Quillmere.Tasks.App/Lists/ListDefinition.h"

#include <memory>

namespace Quillmere::Tasks::Sync::Client {
class LocalStore;
}

namespace Quillmere::Tasks::App {
class AppSettings;
}

namespace Quillmere::Tasks::App::Views {

// The common part of the project and area lists: the later sections, shown or hidden per list
// (remembered in the settings under the list's key), and a reveal of one hidden row.
class LaterItemsList : public ListDefinition {
    Q_OBJECT

public:
    static TodoListOptions DefaultOptions();

    TodoListOptions Options() const override { return DefaultOptions(); }
    bool CanToggleLaterItems() const override { return true; }
    // Clears the reveal, flips the list's later items, saves the settings.
    void ToggleLaterItems() override;
    // "later-items" toggles; other keys do nothing.
    void GroupLinkInvoked(const QString& groupKey) override;
    // Shows that row in its hidden later section (when it is one of the list's rows).
    void PrepareReveal(const QString& todoId) override;
    // Every row of the list, those in hidden later sections too.
    QList<Sync::Client::TodoRow> TagSourceRows(const ListEntries& entries) const override;
    // A patch reports the rows it takes out of them and puts in.
    bool TagSourceRowsAreEntries() const override { return false; }
    bool SupportsTagFilter() const override { return true; }

    const QString& EntityId() const { return m_id; }
    const std::optional<QString>& RevealId() const { return m_revealId; }

protected:
    // A null store: ArgumentNullException ("store"); an empty id: ArgumentException (idName). The
    // settings are the current ones when none are given.
    LaterItemsList(std::shared_ptr<Sync::Client::LocalStore> store, const QString& id, const QString& idName,
                   QString listKey, AppSettings* settings, QObject* parent);

    bool LaterShown() const;
    // Keeps what a build produced.
    ListEntries Keep(LaterListContent content);

    std::shared_ptr<Sync::Client::LocalStore> m_store;
    QString m_id;
    QString m_listKey;
    AppSettings* m_settings;
    std::optional<QString> m_revealId;
    QList<Sync::Client::TodoRow> m_sourceRows;
    int m_loggedCount = 0;
};

// One project's to-dos under its headings, its later items and, on request, its logged to-dos.
class ProjectList final : public LaterItemsList {
    Q_OBJECT

public:
    ProjectList(std::shared_ptr<Sync::Client::LocalStore> store, const QString& projectId,
                AppSettings* settings = nullptr, QObject* parent = nullptr);

    Views::RowView RowView() const override { return Views::RowView::Project; }
    std::optional<QString> ProjectId() const override { return m_id; }
    // None without logged to-dos; "Project_HideLogged" while shown; else "Project_ShowLogged" for the count.
    std::optional<QString> FooterLinkText() const override;
    void FooterLinkInvoked() override;
    NewTodoRankRange NewTodoRanks(const Sync::Client::Commands::NewTodoPlace& place,
                                  const std::optional<QString>& anchorTodoId) override;
    ListEntries Build(Foundation::Date today, const Foundation::Culture* culture) override;
    // Once built, while the later items are shown or hidden as that Build found them (the logged to-dos
    // and a reveal change only through Changed).
    bool EntriesFollowStore() const override;
    bool TextsStayInOwnRow() const override { return true; }
    // Each written to-do read alone and put in the project's order under its heading (or before the
    // headings), out of the list, or among the logged to-dos the footer counts. The list is read whole
    // while its logged to-dos or a revealed row show, when a written to-do is or was among the later
    // items, and when the order needs the rank of a heading the list does not show. One walk over the
    // entries a written to-do: linear in the project's rows.
    bool PatchEntries(EntryEdits& edits, const QStringList& todoIds, Foundation::Date today,
                      const Foundation::Culture* culture) override;

    int LoggedCount() const { return m_loggedCount; }
    bool ShowsLogged() const { return m_showLogged; }

private:
    bool m_showLogged = false;
    bool m_built = false;
    bool m_builtLaterShown = false;
    QSet<QString> m_loggedIds;
    // The order of the last Build's rows, and whether it knew the heading of every source row.
    std::optional<ProjectOrder> m_order;
    bool m_sourcesKnown = false;
};

// One area's open projects with their current to-dos, the area's own to-dos and their later items.
class AreaList final : public LaterItemsList {
    Q_OBJECT

public:
    AreaList(std::shared_ptr<Sync::Client::LocalStore> store, const QString& areaId, AppSettings* settings = nullptr,
             QObject* parent = nullptr);

    Views::RowView RowView() const override { return Views::RowView::Area; }
    std::optional<QString> AreaId() const override { return m_id; }
    NewTodoRankRange NewTodoRanks(const Sync::Client::Commands::NewTodoPlace& place,
                                  const std::optional<QString>& anchorTodoId) override;
    ListEntries Build(Foundation::Date today, const Foundation::Culture* culture) override;
};

} // namespace Quillmere::Tasks::App::Views
