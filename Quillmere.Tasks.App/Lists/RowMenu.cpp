/*
 * Provides the context menu of to-do rows and carries out the entry chosen. For gives a container
 * its menu and notes the row; Build makes the entries on first need, Refresh sets their texts and
 * states on each opening, and Invoke runs the chosen one on the row's targets. An entry's id ties
 * these steps together, as it is also the object name of its action. ShowSelection opens the same
 * menu for the selected to-dos without a click on a row. The menus belong to their containers and
 * may outlive the object that made them, so they reach it only through a weak pointer.
 */
#include "Quillmere.Tasks.App/Lists/RowMenu.h"
#include "Quillmere.Tasks.App/Controls/FutureWatch.h"
#include "Quillmere.Tasks.App/Controls/MenuEntryAccessibility.h"
#include "Quillmere.Tasks.App/Controls/MenuPlacement.h"

#include "Quillmere.Tasks.App/Controls/ContentDialogService.h"
#include "Quillmere.Tasks.App/Controls/Glyphs.h"
#include "Quillmere.Tasks.App/Keyboard/Shortcuts.h"
#include "Quillmere.Tasks.App/Controls/FocusPopupJournal.h"
#include "Quillmere.Tasks.App/Lists/RowCommands.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.App/Lists/TodoItem.h"
#include "Quillmere.Tasks.App/Lists/ListActions.h"
#include "Quillmere.Tasks.App/Lists/ListDefinition.h"
#include "Quillmere.Tasks.App/Lists/ListDrafts.h"
#include "Quillmere.Tasks.App/Lists/ListWindows.h"
#include "Quillmere.Tasks.App/Lists/RowContainer.h"
#include "Quillmere.Tasks.App/Lists/RowMenuEntries.h"
#include "Quillmere.Tasks.App/Lists/SurfaceListView.h"
#include "Quillmere.Tasks.App/Lists/TodoListView.h"

#include <QAction>
#include <QApplication>
#include <QFutureWatcher>
#include <QHash>
#include <QMenu>
#include <QPointer>

namespace Quillmere::Tasks::App::Views {

using Core::WhenValue;

// A row's menu: the row it was made for (the container may show another row later and then dresses
// the same menu with it). Its entries are made on first need: most containers are dressed many times
// and never opened.
class ListRowMenu::Popup final : public QMenu {
public:
    Popup(QWidget* parent, std::weak_ptr<ListRowMenu*> maker, const TodoListOptions& options)
        : QMenu(parent), Check(options.Check), AllowPutBack(options.AllowPutBack), m_maker(std::move(maker))
    {
    }

    // The row menu that made this one, or none once it has gone (its list view is being torn down).
    ListRowMenu* Maker() const
    {
        const std::shared_ptr<ListRowMenu*> maker = m_maker.lock();
        return maker ? *maker : nullptr;
    }

    // Makes the entries the first time they are needed.
    void EnsureEntries()
    {
        if (m_built)
            return;
        // The flag is set only when there is a maker, and before Build runs, so a nested call does
        // not make the entries twice.
        if (ListRowMenu* maker = Maker()) {
            m_built = true;
            maker->Build(this);
        }
    }

    // Becomes null when the to-do is destroyed. Refresh then disables the entries as for a draft,
    // and Invoke does nothing.
    QPointer<TodoItem> Row;
    // The shape the entries are made for: which entries exist depends on these alone.
    const CheckMode Check;
    const bool AllowPutBack;
    // The glyphs' ink, taken when the menu is made.
    QColor Ink;

private:
    std::weak_ptr<ListRowMenu*> m_maker;
    bool m_built = false;
};

namespace {

QString MenuText(const RowMenuEntry& entry)
{
    QString text = entry.Text;
    // Qt reads a single ampersand in a menu text as the mark of a mnemonic, so "Tom & Co" has to
    // be passed as "Tom && Co" to show as written.
    text.replace(u'&', QStringLiteral("&&"));
    // The chord is only shown (and read as the entry's shortcut): the menu registers no shortcut of its own.
    if (entry.Shortcut)
        text = Controls::MenuEntryAccessibility::WithChord(text, Keyboard::Shortcuts::Get(*entry.Shortcut).MenuText);
    return text;
}

QList<QObject*> Rows(const QList<TodoItem*>& items)
{
    QList<QObject*> rows;
    for (TodoItem* item : items)
        rows.append(item);
    return rows;
}

} // namespace

// m_self owns a small cell that holds this pointer, and the menus keep weak references to it. When
// this object goes, the cell goes too, and Popup::Maker answers none from then on.
ListRowMenu::ListRowMenu(TodoListView* view, ListActions* actions, std::shared_ptr<Sync::Client::History::UndoLog> undo)
    : m_view(view), m_actions(actions), m_undo(std::move(undo)), m_self(std::make_shared<ListRowMenu*>(this))
{
}

// Lists the menu's actions with those of a submenu directly after the action that opens it, one
// level deep. Asking for the entries also makes them if the menu has none yet; a null menu gives
// an empty list.
QList<QAction*> ListRowMenu::Entries(QMenu* menu)
{
    QList<QAction*> entries;
    if (!menu)
        return entries;
    if (auto* popup = dynamic_cast<Popup*>(menu))
        popup->EnsureEntries();
    for (QAction* action : menu->actions()) {
        entries.append(action);
        if (QMenu* sub = action->menu())
            entries.append(sub->actions());
    }
    return entries;
}

QMenu* ListRowMenu::For(RowContainer* container, TodoItem* item)
{
    if (!container || !item)
        return nullptr;
    const TodoListOptions options = m_view->Options();
    // The menu is kept while the entries present stay the same: they differ only by the leading
    // reactivate and put-back entries.
    auto* menu = dynamic_cast<Popup*>(container->ContextMenu());
    // Of the check mode only Reopen or not matters, so a change between two other modes keeps the
    // menu, while a change to or from Reopen makes a new one. A container without a menu of this
    // kind gets a new one as well.
    if (!menu || (menu->Check == CheckMode::Reopen) != (options.Check == CheckMode::Reopen)
        || menu->AllowPutBack != options.AllowPutBack) {
        menu = new Popup(container, m_self, options);
        menu->setObjectName(QStringLiteral("RowMenu"));
        Logging::FocusPopupJournal::Attach(menu, QStringLiteral("RowMenu"));
        menu->Ink = menu->palette().color(QPalette::Text);
        // Refreshing reads the entries and so makes them before the first showing.
        QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] {
            if (ListRowMenu* maker = menu->Maker())
                maker->Refresh(menu);
        });
    }
    menu->Row = item;
    return menu;
}

void ListRowMenu::Build(Popup* menu)
{
    // The entries present depend on the options alone; texts and states follow on every opening.
    RowMenuFacts shape;
    shape.Check = menu->Check;
    shape.AllowPutBack = menu->AllowPutBack;
    QMenu* parent = menu;
    const QColor& ink = menu->Ink;
    for (const RowMenuEntry& entry : RowMenuEntries(shape)) {
        // The entries come as a flat list in which a submenu is followed by its own entries. With
        // the depths 0 (a submenu), 1, 1, 0, the two middle ones go into the submenu and the last
        // returns to the top level.
        if (entry.Depth == 0)
            parent = menu;
        QAction* action = nullptr;
        if (entry.Type == RowMenuEntry::Kind::Separator) {
            action = parent->addSeparator();
        } else if (entry.Type == RowMenuEntry::Kind::Submenu) {
            QMenu* sub = parent->addMenu(MenuText(entry));
            sub->setObjectName(entry.Id + QStringLiteral("Menu"));
            action = sub->menuAction();
            parent = sub;
        } else {
            action = parent->addAction(MenuText(entry));
            // The id is captured by value, because the entry belongs to a temporary list that is
            // gone after the loop. The row is not captured: Invoke reads it from the menu, which
            // may serve another row by then.
            QObject::connect(action, &QAction::triggered, menu, [menu, id = entry.Id] {
                if (ListRowMenu* maker = menu->Maker())
                    maker->Invoke(menu, id);
            });
        }
        // Refresh finds the entry for an action by this name.
        action->setObjectName(entry.Id);
        if (entry.Glyph)
            if (const QPixmap pixmap = Controls::Glyphs::Pixmap(Controls::Glyphs::Text(*entry.Glyph), 16, ink);
                !pixmap.isNull())
                action->setIcon(QIcon(pixmap));
    }
}

namespace {

// Collects what the entries' texts and states depend on, for the row and all the to-dos the menu
// would act on.
RowMenuFacts FactsOf(TodoListView* view, ListActions* actions, TodoItem* row, const QList<TodoItem*>& targets)
{
    const TodoListOptions options = view->Options();
    RowMenuFacts facts;
    facts.Count = int(targets.size());
    facts.Check = options.Check;
    facts.AllowPutBack = options.AllowPutBack;
    facts.AllowTrash = options.AllowTrash;
    facts.AllowCreate = options.AllowCreate;
    facts.IsDraft = row && row == actions->Drafts().Draft();
    // One target that is not open is enough to clear AllOpen. A to-do with both a project and an
    // area counts for the project only: one with both, one with just an area and one with neither
    // add 1 to InProject and 1 to InAreaOnly.
    for (const TodoItem* target : targets) {
        if (target->Check() != TodoCheck::Open)
            facts.AllOpen = false;
        const auto& stored = target->Row();
        if (stored && stored->ProjectId)
            ++facts.InProject;
        else if (stored && stored->AreaId)
            ++facts.InAreaOnly;
    }
    if (row && actions->ParentListTitle)
        facts.ParentTitle = actions->ParentListTitle(row);
    return facts;
}

} // namespace

// Brings the entries up to date just before the menu shows. The targets are asked for anew each
// time, since the selection may have changed since the menu was made.
void ListRowMenu::Refresh(Popup* menu)
{
    TodoItem* row = menu->Row;
    const QList<TodoItem*> targets = row ? m_view->TargetsOf(row) : QList<TodoItem*>{};
    RowMenuFacts facts = FactsOf(m_view, m_actions, row, targets);
    // A menu whose to-do is gone is treated like a draft's, so its entries are judged as for a row
    // that cannot be acted on.
    facts.IsDraft = facts.IsDraft || !row;
    QHash<QString, RowMenuEntry> byId;
    for (const RowMenuEntry& entry : RowMenuEntries(facts))
        if (!entry.Id.isEmpty())
            byId.insert(entry.Id, entry);
    for (QAction* action : Entries(menu)) {
        const auto it = byId.constFind(action->objectName());
        // An action with no matching entry, such as one without an id, keeps its text and is
        // enabled unless the row counts as a draft.
        if (it == byId.constEnd()) {
            action->setEnabled(!facts.IsDraft);
            continue;
        }
        action->setEnabled(it->Enabled);
        action->setText(MenuText(*it));
    }
}

// Runs the entry with this id on the targets as they are now, not as they were when the menu
// opened. A missing row, a draft or an empty target list ends it at once, and an unknown id falls
// through without effect.
void ListRowMenu::Invoke(Popup* menu, const QString& id)
{
    TodoItem* row = menu->Row;
    if (!row || row == m_actions->Drafts().Draft())
        return;
    const QList<TodoItem*> targets = m_view->TargetsOf(row);
    if (targets.isEmpty())
        return;
    // An exception is reported under the entry's id rather than passed on into Qt's signal
    // handling, which does not support it.
    const auto guarded = [this, &id](const std::function<void()>& body) {
        try {
            body();
        } catch (...) {
            m_actions->Report(id, std::current_exception());
        }
    };
    RowCommands& commands = m_actions->Commands();
    // Gives all targets the same value, or none to clear it, and passes each one's own reminder
    // along so that it is kept.
    const auto setWhen = [&](const std::optional<WhenValue>& value) {
        guarded(
            [&] { commands.Batch(targets, [&](TodoItem* item) { commands.SetWhen(item, value, item->Reminder()); }); });
    };
    // One target that is already completed or cancelled stops the action for all: with two open
    // and one completed, nothing changes.
    const auto complete = [&](bool cancel) {
        for (const TodoItem* target : targets)
            if (target->Check() != TodoCheck::Open)
                return;
        // ToggleSelected works on the selection, so the targets have to be selected first.
        m_view->SelectOnly(Rows(targets));
        m_actions->ToggleSelected(cancel);
    };

    if (id == u"RowReactivate") {
        // The rows leave the list only after the command has returned; if it throws, they stay
        // where they are.
        guarded([&] {
            commands.ReactivateInInbox(targets);
            m_view->RemoveMany(Rows(targets));
        });
    } else if (id == u"PutBack") {
        guarded([&] {
            commands.PutBack(targets);
            m_view->RemoveMany(Rows(targets));
        });
    } else if (id == u"RowWhen") {
        guarded([&] { m_actions->Windows().When(targets, nullptr); });
    } else if (id == u"RowMove") {
        const ListDefinition* definition = m_view->Definition();
        guarded(
            [&] { m_actions->Windows().Move(targets, nullptr, definition ? definition->ProjectId() : std::nullopt); });
    } else if (id == u"RowTags") {
        guarded([&] { m_actions->Windows().Tags(targets, nullptr); });
    } else if (id == u"RowPerson") {
        guarded([&] { m_actions->Windows().Person(targets, nullptr); });
    } else if (id == u"RowDeadline") {
        guarded([&] { m_actions->Windows().Deadline(targets, nullptr); });
    } else if (id == u"RowMarkCompleted") {
        complete(false);
    } else if (id == u"RowMarkCanceled") {
        complete(true);
    } else if (id == u"RowToday") {
        setWhen(WhenValue::OnDate(commands.Today()));
    } else if (id == u"RowEvening") {
        setWhen(WhenValue::EveningOf(commands.Today()));
    } else if (id == u"RowSomeday") {
        setWhen(WhenValue::SomedayValue());
    } else if (id == u"RowClear") {
        setWhen(std::nullopt);
    } else if (id == u"RowRepeat") {
        guarded([&] { m_actions->Windows().Repeat(targets, nullptr); });
    } else if (id == u"RowDuplicate") {
        // DuplicateSelection takes no targets and works on the selection, which is therefore set
        // to them first.
        m_view->SelectOnly(Rows(targets));
        m_actions->DuplicateSelection();
    } else if (id == u"RowPurge") {
        Purge(targets);
    } else if (id == u"RowDelete") {
        m_actions->Trash(Rows(targets));
    } else if (id == u"RowRemoveParent") {
        guarded([&] { commands.RemoveParent(targets); });
    } else if (id == u"RowParentList") {
        if (m_actions->ShowParentList && targets.size() == 1)
            guarded([&] { m_actions->ShowParentList(row); });
    } else if (id == u"RowLogCompleted") {
        m_actions->OnLogCompletedClick();
    }
}

// Asks for confirmation and then deletes the to-dos for good. The call returns while the dialog is
// still open, and the rest runs when its answer arrives.
void ListRowMenu::Purge(const QList<TodoItem*>& targets)
{
    const int count = int(targets.size());
    Controls::ContentDialogRequest request;
    request.Title = count == 1 ? Strings::Get(QStringLiteral("Trash_DeleteTodoTitle"))
                               : Strings::Format(QStringLiteral("Trash_DeleteTodosTitle"), {count});
    request.PrimaryButtonText = RowMenuPurgeText(count);
    request.CloseButtonText = Strings::Get(QStringLiteral("Dialog_Cancel"));
    request.DefaultButton = Controls::ContentDialogButton::Primary;
    request.AutomationId = QStringLiteral("TrashPurgeDialog");

    // The dialog asks about exactly these to-dos, so they are fixed now, whatever is selected
    // later. Guarded pointers let those destroyed in the meantime be left out.
    QList<QPointer<TodoItem>> fixed;
    for (TodoItem* target : targets)
        fixed.append(target);
    const QPointer<TodoListView> view(m_view);
    const QString action = QStringLiteral("RowPurge");
    try {
        QFuture<Controls::ContentDialogResult> answer = m_actions->Dialogs().ShowAsync(m_view, request);
        Futures::OnFinished(m_view, answer, [this, view, fixed, action](QFuture<Controls::ContentDialogResult> done) {
            // The view may have been closed while the dialog was open; then nothing is deleted and
            // nobody needs the focus.
            if (!view)
                return;
            try {
                // result rethrows an exception stored in the future, so it has to be read inside
                // the try to be reported.
                if (done.result() == Controls::ContentDialogResult::Primary) {
                    QList<TodoItem*> items;
                    for (const QPointer<TodoItem>& item : fixed)
                        if (item)
                            items.append(item);
                    TrashRowCommands(m_undo).Purge(items);
                    view->RemoveMany(Rows(items));
                }
            } catch (...) {
                m_actions->Report(action, std::current_exception());
            }
            // Reached after a deletion, a cancelled dialog and a reported failure alike, so the
            // keyboard returns to the list in each case.
            view->ListControl()->FocusSurface();
        });
    } catch (...) {
        m_actions->Report(action, std::current_exception());
    }
}

// Opens the menu on the first selected to-do. Returns true in every case, also when nothing is
// selected or the row has no container.
bool ListRowMenu::ShowSelection()
{
    const QList<TodoItem*> selected = m_view->SelectedTodos();
    if (selected.isEmpty())
        return true;
    TodoItem* row = selected.first();
    // Read before the menu opens, because the popup takes the keyboard away from this widget.
    const QPointer<QWidget> remembered(QApplication::focusWidget());
    SurfaceListView* list = m_view->ListControl();
    // A row out of sight may have no container, so the list is scrolled before the container is
    // asked for.
    list->ScrollIntoView(row);
    RowContainer* container = list->ContainerFor(row);
    if (!container)
        return true;
    QMenu* menu = For(container, row);
    // For may have made a new menu. Setting it on the container lets the next call find and reuse
    // it.
    container->SetContextMenu(menu);

    // Whether an entry was chosen is known once the menu has hidden and the chosen entry has run.
    auto invoked = std::make_shared<bool>(false);
    // These connections serve one showing only. The menu is reused, so without their removal each
    // opening would add another set; the list also holds the connection to aboutToHide itself.
    auto connections = std::make_shared<QList<QMetaObject::Connection>>();
    for (QAction* action : Entries(menu))
        connections->append(QObject::connect(action, &QAction::triggered, menu, [invoked] { *invoked = true; }));
    connections->append(QObject::connect(menu, &QMenu::aboutToHide, menu, [menu, invoked, connections, remembered] {
        QMetaObject::invokeMethod(
            menu,
            [invoked, connections, remembered] {
                for (const QMetaObject::Connection& connection : std::as_const(*connections))
                    QObject::disconnect(connection);
                // The focus goes back only when the menu was closed without a choice. A chosen
                // entry may have moved the focus on purpose, for example into a window it opened.
                if (!*invoked && remembered)
                    remembered->setFocus(Qt::OtherFocusReason);
            },
            Qt::QueuedConnection);
    }));
    // Opens a quarter of the way across and halfway down the row: at 100, 20 in a container of 400
    // by 40.
    Controls::MenuPlacement::Popup(menu, container,
                                   container->mapToGlobal(QPoint(container->width() / 4, container->height() / 2)));
    return true;
}

} // namespace Quillmere::Tasks::App::Views
