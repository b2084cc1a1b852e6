#pragma once

#include "Quillmere.Tasks.App/Shell/ShellPage.h"
#include "Quillmere.Tasks.App/Controls/UiActionFailure.h"

#include <QFuture>
#include <QList>
#include <QMenu>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QWidget;

namespace Quillmere::Tasks::Sync::Client {
struct AreaRow;
struct ProjectRow;
class StoreWriter;
} // namespace Quillmere::Tasks::Sync::Client

namespace Quillmere::Tasks::App {

class SidebarItem;

// What the list menus of projects and areas act on: the shell page's navigation, its header's actions
// on the shown list, the shell's writes and the widgets focus goes back to. UI thread.
class ListEntityShell {
public:
    // The header's actions on the list it shows.
    enum class HeaderAction { Rename, Tags, Delete, Complete, Cancel };

    virtual ~ListEntityShell() = default;

    // Navigation: shows a list key; the key shown now.
    virtual void Select(const QString& key) = 0;
    virtual QString CurrentKey() const = 0;
    // The store's areas (for the icon check and the move destinations).
    virtual QList<Sync::Client::AreaRow> Areas() const = 0;
    // The store's project of the id (the move menu marks the area it is in); none when there is none.
    virtual std::optional<Sync::Client::ProjectRow> Project(const QString& projectId) const = 0;
    // The page's writes: a new project in an area, a project moved into an area (none: out of any).
    virtual void NewProjectInArea(const QString& areaId) = 0;
    virtual void MoveProjectTo(const QString& projectId, const std::optional<QString>& areaId) = 0;
    // The area's icon (none removes it); changed runs on the writer thread (ShellWrites::SetAreaIcon).
    virtual void SetAreaIcon(const QString& areaId, const std::optional<QString>& icon,
                             std::function<void(bool)> changed) = 0;
    // The store writer whose settling the icon menu waits for; none before the store is open.
    virtual std::shared_ptr<Sync::Client::StoreWriter> Writer() const = 0;
    // Runs a header action on the shown list; the future finishes when it is done (its dialog closed,
    // its write posted) and carries its failure.
    virtual QFuture<void> RunHeaderAction(HeaderAction action) = 0;
    // Focus targets: the header's list-menu button, the sidebar item of a key (none when there is
    // none) and the sidebar's first fixed item.
    virtual QWidget* ListMenuButton() const = 0;
    virtual QWidget* SidebarItemOf(const QString& key) const = 0;
    virtual QWidget* FirstSidebarItem() const = 0;
    // Where a failure of a menu action shows (the list's info bar).
    virtual UiActionFailure::Show FailureShow() const = 0;
};

// The shell over a shell page: its navigation and header, ShellWrites over the open data, its sidebar.
class PageListEntityShell : public ListEntityShell {
public:
    explicit PageListEntityShell(ShellPage* page);

    void Select(const QString& key) override;
    QString CurrentKey() const override;
    QList<Sync::Client::AreaRow> Areas() const override;
    std::optional<Sync::Client::ProjectRow> Project(const QString& projectId) const override;
    void NewProjectInArea(const QString& areaId) override;
    void MoveProjectTo(const QString& projectId, const std::optional<QString>& areaId) override;
    void SetAreaIcon(const QString& areaId, const std::optional<QString>& icon,
                     std::function<void(bool)> changed) override;
    std::shared_ptr<Sync::Client::StoreWriter> Writer() const override;
    QFuture<void> RunHeaderAction(HeaderAction action) override;
    QWidget* ListMenuButton() const override;
    QWidget* SidebarItemOf(const QString& key) const override;
    QWidget* FirstSidebarItem() const override;
    UiActionFailure::Show FailureShow() const override;

protected:
    ShellPage* Page() const { return m_page; }

private:
    QPointer<ShellPage> m_page;
};

// The list menu of a project or an area, opened from the sidebar's project and area rows (right click
// or the menu key) and from the header's list-menu button while a project or area list shows.
// Entries (ListMenuCatalog) are QActions named by their automation ids; a chord shows as text only.
// A menu is made anew for every opening and deleted once closed. Choosing an entry queues its action,
// so it runs after the menu has closed; the anchor is held weakly and an action whose anchor has gone
// does nothing. Most entries first show the entity's list and then hand the work to the header
// (InEntity); moving a project, a new project in an area and the area's icon act directly. Every
// action's failure, also one an awaited header action finishes with, is logged and shown through the
// shell's FailureShow. UI thread.
//
// The page makes it (AttachTo) and hands Create to the header as its entity-menu factory; the header
// shows the menu below its list-menu button, which is the anchor, so focus comes back to the button:
//     header->SetEntityMenu([page](const QString& kind, const QString& id, QWidget* anchor) {
//         ListEntityMenu* menus = ListEntityMenu::Of(page);
//         return menus ? menus->Create(kind, id, anchor) : nullptr;
//     });
// Popup makes and shows one at a position (the sidebar's right click).
class ListEntityMenu final : public QObject {
    Q_OBJECT

public:
    ListEntityMenu(std::shared_ptr<ListEntityShell> shell, QObject* parent = nullptr);

    // Makes the page's entity menus (a child of the page, found by Of) and opens them on a context-menu
    // request over a project or area row of the page's sidebar. Answers the existing one when made.
    static ListEntityMenu* AttachTo(ShellPage* page);
    static ListEntityMenu* Of(const ShellPage* page);

    // A new menu for kind "project" or "area" and the entity id (empty for any other kind), registered
    // with the popup journal as "ListEntityMenu", deleted once it has closed. The caller shows it.
    QMenu* Create(const QString& kind, const QString& id, QWidget* anchor);
    // Create, shown at the global position (kept inside the anchor's window); the menu (none for a kind
    // without entries).
    QMenu* Popup(const QString& kind, const QString& id, QWidget* anchor, const QPoint& globalPosition);

    // An entry's work for the entity, run at once (a chosen entry queues it).
    void Invoke(const QString& entryId, const QString& kind, const QString& id, QWidget* anchor);
    // Shows kind ":" id; only when the shell then shows exactly that key, runs the header action.
    // Answers whether the entity's list was reached.
    bool InEntity(const QString& kind, const QString& id, ListEntityShell::HeaderAction action);
    // The move menu of a project at the anchor ("ListEntityMenu.Move"): no area first, then the areas;
    // the one the project is in is checked. It opens below the anchor, kept inside the anchor's window.
    QMenu* ShowMove(const QString& projectId, QWidget* anchor);
    // Focus back after the icon menu: to the header's list-menu button when that was the anchor, else
    // to the entity's sidebar item, else the sidebar's first fixed item.
    void RestoreFocus(const QString& kind, const QString& id, QWidget* anchor);

    ListEntityShell& Shell() const { return *m_shell; }
    // The last menu made by Create or ShowMove, while it exists.
    QMenu* LastMenu() const { return m_lastMenu; }

    // Every action of a menu in depth-first order (a submenu's entries right after it).
    static QList<QAction*> Entries(QMenu* menu);

private:
    QAction* Entry(QMenu* menu, const QString& text, const QString& automationId, std::function<void()> action);
    QAction* ActionItem(QMenu* menu, const QString& entryId, const QString& kind, const QString& id, QWidget* anchor);
    void AddComplete(QMenu* menu, const QString& projectId);
    QMenu* NewMenu(const QString& source, QWidget* anchor);
    // Runs body; a failure, also one the future it answers finishes with, is reported.
    void Guarded(const QString& action, const std::function<QFuture<void>()>& body);
    void OnSidebarMenu(SidebarItem* item, const QPoint& globalPosition);

    std::shared_ptr<ListEntityShell> m_shell;
    QPointer<QMenu> m_lastMenu;
};

} // namespace Quillmere::Tasks::App
