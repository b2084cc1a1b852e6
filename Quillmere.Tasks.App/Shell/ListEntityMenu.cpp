/*
 * Turns a context request on a project or area list into a menu and the chosen entry into work.
 * The path runs from kind and id through Create, which makes one action per catalog entry id, to
 * Invoke once the event loop is free; Invoke writes through the shell directly or goes through
 * InEntity to the header. PageListEntityShell is the shell over the real page and holds it weakly,
 * so its page calls turn into no-ops or empty answers once the page is gone. Guarded is the common
 * wrapper that reports a thrown error as well as a future that fails later.
 */
#include "Quillmere.Tasks.App/Shell/ListEntityMenu.h"

#include "Quillmere.Tasks.App/Controls/FocusPopupJournal.h"
#include "Quillmere.Tasks.App/Controls/FutureWatch.h"
#include "Quillmere.Tasks.App/Controls/MenuEntryAccessibility.h"
#include "Quillmere.Tasks.App/Controls/MenuPlacement.h"
#include "Quillmere.Tasks.App/Controls/PopupHost.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.App/Keyboard/Shortcuts.h"
#include "Quillmere.Tasks.App/Lists/OpenData.h"
#include "Quillmere.Tasks.App/Lists/TodoListView.h"
#include "Quillmere.Tasks.App/Shell/AreaIconMenu.h"
#include "Quillmere.Tasks.App/Shell/ListMenuCatalog.h"
#include "Quillmere.Tasks.App/Shell/ShellHeader.h"
#include "Quillmere.Tasks.App/Shell/ShellPage.h"
#include "Quillmere.Tasks.App/Shell/ShellWrites.h"
#include "Quillmere.Tasks.App/Shell/Sidebar.h"
#include "Quillmere.Tasks.App/Shell/SidebarItem.h"
#include "Quillmere.Tasks.Sync.Client/AreaRow.h"
#include "Quillmere.Tasks.Sync.Client/Commands/ProjectMoveCommands.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Client/ProjectRow.h"

#include <QMenu>
#include <QMetaObject>
#include <QPromise>
#include <QToolButton>

namespace Quillmere::Tasks::App {

using HeaderAction = ListEntityShell::HeaderAction;

namespace {

// AttachTo sets this name and Of searches by it; the two must agree, or a second AttachTo would
// not find the first object.
const QString ObjectName = QStringLiteral("ListEntityMenus");

// An already finished future for work that ends within the call, so Guarded settles it on the
// spot. finish() must come before the promise is destroyed, because QPromise cancels a future it
// leaves unfinished.
QFuture<void> Done()
{
    QPromise<void> promise;
    promise.start();
    promise.finish();
    return promise.future();
}

// Of the catalog's entries only Rename has a shortcut, so it is the only text that gets a chord.
QString MenuText(const ListMenuEntry& entry)
{
    QString text = Strings::Get(entry.TextKey);
    // The chord is only shown (and read as the entry's shortcut): the menu registers no shortcut of its own.
    if (entry.Shortcut)
        text = Controls::MenuEntryAccessibility::WithChord(text, Keyboard::Shortcuts::Get(*entry.Shortcut).MenuText);
    return text;
}

// The name a failure is reported under. Each equals the automation id of the entry that starts the
// action, for example "DeleteList" for both delete entries.
QString ActionName(HeaderAction action)
{
    switch (action) {
    case HeaderAction::Rename:
        return QStringLiteral("RenameList");
    case HeaderAction::Tags:
        return QStringLiteral("AddTags");
    case HeaderAction::Delete:
        return QStringLiteral("DeleteList");
    case HeaderAction::Complete:
        return QStringLiteral("CompleteProject");
    case HeaderAction::Cancel:
        return QStringLiteral("CancelProject");
    }
    // Reached only by a value outside the enum. The switch has no default, so a compiler can warn
    // when a new enumerator has no name here.
    return {};
}

} // namespace

// ---- the shell over a page ----

PageListEntityShell::PageListEntityShell(ShellPage* page) : m_page(page) {}

void PageListEntityShell::Select(const QString& key)
{
    if (m_page)
        m_page->Select(key);
}

// Empty once the page is gone. That never equals a kind ":" id key, so InEntity then runs no
// header action.
QString PageListEntityShell::CurrentKey() const
{
    return m_page ? m_page->CurrentKey() : QString();
}

// Independent of the page: the areas come from the store that is open at the time of the call.
QList<Sync::Client::AreaRow> PageListEntityShell::Areas() const
{
    return OpenData::Current().Store()->Areas();
}

std::optional<Sync::Client::ProjectRow> PageListEntityShell::Project(const QString& projectId) const
{
    // Kept in a local so the iterator stays valid until the row has been copied into the answer.
    const QHash<QString, Sync::Client::ProjectRow> projects = OpenData::Current().Store()->ProjectsById();
    const auto found = projects.constFind(projectId);
    if (found == projects.constEnd())
        return std::nullopt;
    return *found;
}

void PageListEntityShell::NewProjectInArea(const QString& areaId)
{
    if (m_page)
        m_page->NewProjectInArea(areaId);
}

void PageListEntityShell::MoveProjectTo(const QString& projectId, const std::optional<QString>& areaId)
{
    if (m_page)
        m_page->MoveProjectTo(projectId, areaId);
}

// Also independent of the page. The callback may be empty, as it is for the RemoveIcon entry.
void PageListEntityShell::SetAreaIcon(const QString& areaId, const std::optional<QString>& icon,
                                      std::function<void(bool)> changed)
{
    ShellWrites::FromAppData().SetAreaIcon(areaId, icon, std::move(changed));
}

std::shared_ptr<Sync::Client::StoreWriter> PageListEntityShell::Writer() const
{
    return OpenData::Current().Writer();
}

// Works on whatever list the header shows, so the caller must have selected the entity first, as
// InEntity does. Without a page or header the answer is a finished future, which counts as
// success.
QFuture<void> PageListEntityShell::RunHeaderAction(HeaderAction action)
{
    ShellHeader* header = m_page ? m_page->Header() : nullptr;
    if (!header)
        return Done();
    switch (action) {
    case HeaderAction::Rename:
        // Only starts the edit: the future is finished at once, while the user may still be typing
        // the title.
        header->BeginTitleEdit();
        return Done();
    case HeaderAction::Tags:
        return header->AddTags();
    case HeaderAction::Delete:
        return header->DeleteListAsync();
    case HeaderAction::Complete:
        // Completing and canceling share one header call; the flag is false for completed and true
        // for canceled.
        return header->CompleteProjectAsync(false);
    case HeaderAction::Cancel:
        return header->CompleteProjectAsync(true);
    }
    return Done();
}

QWidget* PageListEntityShell::ListMenuButton() const
{
    return m_page && m_page->Header() ? m_page->Header()->ListMenuButton() : nullptr;
}

QWidget* PageListEntityShell::SidebarItemOf(const QString& key) const
{
    return m_page ? m_page->SidebarList()->ItemOf(key) : nullptr;
}

QWidget* PageListEntityShell::FirstSidebarItem() const
{
    return m_page ? m_page->SidebarList()->InboxItem() : nullptr;
}

UiActionFailure::Show PageListEntityShell::FailureShow() const
{
    return m_page ? UiActionFailure::OnInfoBar(m_page->TodoList()->FailureBar()) : UiActionFailure::Show();
}

// ---- the menus ----

ListEntityMenu::ListEntityMenu(std::shared_ptr<ListEntityShell> shell, QObject* parent)
    : QObject(parent), m_shell(std::move(shell))
{
    // Checks the member because the parameter has already been moved from. The other methods rely
    // on this and use m_shell without a null check.
    if (!m_shell)
        throw Foundation::ArgumentNullException(QStringLiteral("shell"));
}

ListEntityMenu* ListEntityMenu::AttachTo(ShellPage* page)
{
    if (!page)
        throw Foundation::ArgumentNullException(QStringLiteral("page"));
    // Keeps the signal connected once; a second connection would open two menus for one right
    // click.
    if (ListEntityMenu* existing = Of(page))
        return existing;
    // The page is the parent, so the menus go when it goes, and Of can find them among its direct
    // children.
    auto* menus = new ListEntityMenu(std::make_shared<PageListEntityShell>(page), page);
    menus->setObjectName(ObjectName);
    connect(page->SidebarList(), &Sidebar::ItemContextMenuRequested, menus, &ListEntityMenu::OnSidebarMenu);
    return menus;
}

ListEntityMenu* ListEntityMenu::Of(const ShellPage* page)
{
    return page ? page->findChild<ListEntityMenu*>(ObjectName, Qt::FindDirectChildrenOnly) : nullptr;
}

void ListEntityMenu::OnSidebarMenu(SidebarItem* item, const QPoint& globalPosition)
{
    if (!item)
        return;
    const QString key = item->Key();
    // Splits at the first colon only: "area:7" gives kind "area" and id "7", and an id may hold
    // colons itself. InEntity joins the two the same way, so the key comes back unchanged. A key
    // without a colon, or with nothing before it, opens no menu.
    const qsizetype colon = key.indexOf(u':');
    if (colon <= 0)
        return;
    Popup(key.left(colon), key.mid(colon + 1), item, globalPosition);
}

// Deletion is deferred because QMenu hides before it triggers the chosen action; deleting at once
// would take the action away before it fires. A menu that is never shown never hides, so whoever
// drops it unshown must delete it, as Popup does.
QMenu* ListEntityMenu::NewMenu(const QString& source, QWidget* anchor)
{
    auto* menu = new QMenu(anchor ? anchor->window() : nullptr);
    menu->setObjectName(source);
    Logging::FocusPopupJournal::Attach(menu, source);
    // Made for one opening: gone once closed (after a chosen entry has queued its action).
    connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
    // Held weakly, so LastMenu answers null once the deferred deletion has run.
    m_lastMenu = menu;
    return menu;
}

QMenu* ListEntityMenu::Create(const QString& kind, const QString& id, QWidget* anchor)
{
    QMenu* menu = NewMenu(QStringLiteral("ListEntityMenu"), anchor);
    bool hasIcon = false;
    if (kind == u"area") {
        for (const Sync::Client::AreaRow& area : m_shell->Areas()) {
            if (area.Id == id) {
                // An icon that is set but empty counts as no icon, so the menu does not offer to
                // remove it.
                hasIcon = area.Icon && !area.Icon->isEmpty();
                break;
            }
        }
    }
    // Complete is the one id that becomes a submenu. A project's menu comes out as the Complete
    // submenu, Move, Tags, a line, Rename and DeleteProject.
    for (const QString& entryId : ListMenuCatalog::Items(kind, hasIcon)) {
        if (entryId == QLatin1String(ListMenuCatalog::Separator))
            menu->addSeparator();
        else if (entryId == QLatin1String(ListMenuCatalog::Complete))
            AddComplete(menu, id);
        else
            ActionItem(menu, entryId, kind, id, anchor);
    }
    return menu;
}

QMenu* ListEntityMenu::Popup(const QString& kind, const QString& id, QWidget* anchor, const QPoint& globalPosition)
{
    QMenu* menu = Create(kind, id, anchor);
    // A kind the catalog does not know gives no entries; the menu is dropped here since it will
    // never hide.
    if (menu->isEmpty()) {
        menu->deleteLater();
        return nullptr;
    }
    Controls::MenuPlacement::Popup(menu, anchor, globalPosition);
    return menu;
}

QAction* ListEntityMenu::Entry(QMenu* menu, const QString& text, const QString& automationId,
                               std::function<void()> action)
{
    QAction* item = menu->addAction(text);
    item->setObjectName(automationId);
    // Queued: the work runs once the menu has closed and the event that chose it has finished.
    connect(item, &QAction::triggered, this, [this, action = std::move(action)] {
        // The queued call carries its own copy of the action, so it outlives the menu and its
        // QAction. With this object as context, a call still waiting when the object is destroyed
        // is dropped.
        QMetaObject::invokeMethod(this, action, Qt::QueuedConnection);
    });
    return item;
}

QAction* ListEntityMenu::ActionItem(QMenu* menu, const QString& entryId, const QString& kind, const QString& id,
                                    QWidget* anchor)
{
    const ListMenuEntry entry = ListMenuCatalog::Describe(entryId);
    // The sidebar row may be gone by the time the queued action runs, so the entry needs an anchor
    // that is still alive and otherwise does nothing.
    const QPointer<QWidget> weakAnchor(anchor);
    return Entry(menu, MenuText(entry), entry.AutomationId, [this, entryId, kind, id, weakAnchor] {
        if (weakAnchor)
            Invoke(entryId, kind, id, weakAnchor);
    });
}

void ListEntityMenu::AddComplete(QMenu* menu, const QString& projectId)
{
    const ListMenuEntry entry = ListMenuCatalog::Describe(QString::fromLatin1(ListMenuCatalog::Complete));
    QMenu* submenu = menu->addMenu(MenuText(entry));
    submenu->menuAction()->setObjectName(entry.AutomationId);
    const QList<ListMenuEntry> entries = ListMenuCatalog::CompleteEntries();
    // Matched by index with CompleteEntries: both must keep the same length and order, completed
    // first and canceled second. An entry added there needs its action here.
    const HeaderAction actions[] = {HeaderAction::Complete, HeaderAction::Cancel};
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const HeaderAction action = actions[i];
        // Holds no anchor, unlike the entries of ActionItem, since InEntity needs only the
        // project's id.
        Entry(submenu, MenuText(entries[i]), entries[i].AutomationId, [this, projectId, action] {
            InEntity(QStringLiteral("project"), projectId, action);
        });
    }
}

void ListEntityMenu::Invoke(const QString& entryId, const QString& kind, const QString& id, QWidget* anchor)
{
    // Not wrapped here because ShowMove guards itself.
    if (entryId == u"Move") {
        ShowMove(id, anchor);
    } else if (entryId == u"NewProject") {
        Guarded(QStringLiteral("AreaNewProject"), [&] {
            m_shell->NewProjectInArea(id);
            return Done();
        });
    } else if (entryId == u"SetIcon") {
        // The icon menu calls back after this method has returned, when the anchor or this object
        // may no longer exist; both are therefore held weakly.
        const QPointer<QWidget> weakAnchor(anchor);
        const QPointer<ListEntityMenu> self(this);
        AreaIconMenu::Writes writes;
        writes.Writer = m_shell->Writer();
        // Shares ownership of the shell, so an icon can still be written if this object has gone
        // meanwhile.
        writes.SetAreaIcon = [shell = m_shell](const QString& areaId, const std::optional<QString>& icon,
                                               std::function<void(bool)> changed) {
            shell->SetAreaIcon(areaId, icon, std::move(changed));
        };
        writes.Failure = m_shell->FailureShow();
        AreaIconMenu::Show(id, anchor, [self, kind, id, weakAnchor] {
            if (self)
                self->RestoreFocus(kind, id, weakAnchor);
        }, std::move(writes));
    } else if (entryId == u"RemoveIcon") {
        Guarded(QStringLiteral("RemoveIcon"), [&] {
            m_shell->SetAreaIcon(id, std::nullopt, {});
            return Done();
        });
    } else {
        // Every id not handled above lands here, and whatever is neither Rename nor Tags becomes
        // Delete. That is meant for DeleteProject and DeleteArea; a new catalog id needs its own
        // branch, or choosing it would delete the list.
        const HeaderAction action = entryId == u"Rename" ? HeaderAction::Rename
                                    : entryId == u"Tags" ? HeaderAction::Tags
                                                         : HeaderAction::Delete;
        InEntity(kind, id, action);
    }
}

// Selecting comes first because the header acts on the shown list; without the key check, a Delete
// could hit a different list than the one the menu was opened for.
bool ListEntityMenu::InEntity(const QString& kind, const QString& id, HeaderAction action)
{
    const QString key = kind + u':' + id;
    bool reached = false;
    Guarded(ActionName(action), [&] {
        m_shell->Select(key);
        // The navigation may not reach it (the entity is gone): then nothing else happens.
        reached = m_shell->CurrentKey() == key;
        return reached ? m_shell->RunHeaderAction(action) : Done();
    });
    // Guarded runs the body before it returns, so the flag is settled here. True means the list
    // was shown, not that the action succeeded; it stays false when selecting throws.
    return reached;
}

QMenu* ListEntityMenu::ShowMove(const QString& projectId, QWidget* anchor)
{
    QMenu* menu = nullptr;
    Guarded(QStringLiteral("ProjectMove"), [&] {
        // Both reads come before the menu is made, so if either throws, no half-built menu is left
        // and the answer is null.
        const QList<Sync::Client::AreaRow> areas = m_shell->Areas();
        const std::optional<Sync::Client::ProjectRow> project = m_shell->Project(projectId);
        menu = NewMenu(QStringLiteral("ListEntityMenu.Move"), anchor);
        for (const std::optional<QString>& destination : Sync::Client::Commands::ProjectMoveCommands::Destinations(areas)) {
            QString text;
            if (!destination) {
                text = Strings::Get(QStringLiteral("ListMenu_NoArea"));
            } else {
                for (const Sync::Client::AreaRow& area : areas)
                    if (area.Id == *destination) {
                        text = area.Title.value_or(QString());
                        break;
                    }
            }
            // Gives "MoveTo_NoArea" for the entry without an area and, for an area with id 7,
            // "MoveTo_7".
            const QString automationId = QStringLiteral("MoveTo_") + destination.value_or(QStringLiteral("NoArea"));
            QAction* entry = Entry(menu, text, automationId, [this, projectId, destination] {
                // Needs a guard of its own: it runs later from the event loop, when the outer one
                // has long returned.
                Guarded(QStringLiteral("ProjectMove"), [&] {
                    m_shell->MoveProjectTo(projectId, destination);
                    return Done();
                });
            });
            // Where the project is now: the one entry that carries a check mark.
            if (project && project->AreaId == destination) {
                entry->setCheckable(true);
                entry->setChecked(true);
            }
        }
        Controls::MenuPlacement::Popup(menu, anchor);
        return Done();
    });
    return menu;
}

void ListEntityMenu::RestoreFocus(const QString& kind, const QString& id, QWidget* anchor)
{
    QWidget* button = m_shell->ListMenuButton();
    // The null check matters: without it, a vanished anchor would equal a missing button and focus
    // would be set on null.
    if (anchor && anchor == button) {
        button->setFocus(Qt::OtherFocusReason);
        return;
    }
    QWidget* item = m_shell->SidebarItemOf(kind + u':' + id);
    if (!item)
        item = m_shell->FirstSidebarItem();
    if (item)
        item->setFocus(Qt::OtherFocusReason);
}

// The body runs within this call, so callers may capture their locals by reference; only what
// follows the returned future happens later.
void ListEntityMenu::Guarded(const QString& action, const std::function<QFuture<void>()>& body)
{
    // Fetched before the body runs, so a failure that arrives later is shown the same way even if
    // the shell has changed by then.
    const UiActionFailure::Show show = m_shell->FailureShow();
    QFuture<void> pending;
    if (!UiActionFailure::Guard(action, [&] { pending = body(); }, show))
        return;
    if (pending.isFinished()) {
        // Does not block, as the future is finished; the wait is there to rethrow an exception
        // stored in it.
        try {
            pending.waitForFinished();
        } catch (...) {
            UiActionFailure::Report(action, std::current_exception(), show);
        }
        return;
    }
    // Captures by value because this call has returned by the time the future finishes.
    Futures::OnFinished(this, pending, [action, show](QFuture<void> finished) {
        try {
            finished.waitForFinished();
        } catch (...) {
            UiActionFailure::Report(action, std::current_exception(), show);
        }
    });
}

// Leaves out separators but keeps the action that opens a submenu. A project's menu gives seven:
// ProjectComplete, CompleteProject, CancelProject, ProjectMove, AddTags, RenameList and
// DeleteList.
QList<QAction*> ListEntityMenu::Entries(QMenu* menu)
{
    QList<QAction*> entries;
    if (!menu)
        return entries;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator())
            continue;
        entries.append(action);
        if (QMenu* submenu = action->menu())
            entries.append(Entries(submenu));
    }
    return entries;
}

} // namespace Quillmere::Tasks::App
