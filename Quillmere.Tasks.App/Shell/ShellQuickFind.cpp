/*
 * Connects the shell page to quick find. Attach hands the host a condition and a callback for
 * typed text, and Open passes that text to the popup together with the page's back stack and
 * current key. A chosen result and a request to show a to-do's parent both end in OnNavigate,
 * which selects the list at once and queues the focus step behind it. The page is held weakly and
 * tested before use outside Attach, so Attach needs a live page whose command bar and to-do list
 * exist.
 */
#include "Quillmere.Tasks.App/Shell/ShellQuickFind.h"

#include "Quillmere.Tasks.App/Lists/OpenData.h"
#include "Quillmere.Tasks.App/Keyboard/Shortcuts.h"
#include "Quillmere.Tasks.App/Shell/QuickFindHost.h"
#include "Quillmere.Tasks.App/Shell/ShellCommandBar.h"
#include "Quillmere.Tasks.App/Shell/ShellHeader.h"
#include "Quillmere.Tasks.App/Shell/ShellPage.h"
#include "Quillmere.Tasks.App/Shell/ShellTaskLinks.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.App/Lists/TodoItem.h"
#include "Quillmere.Tasks.App/Cards/CardSession.h"
#include "Quillmere.Tasks.App/Lists/ListActions.h"
#include "Quillmere.Tasks.App/Lists/TodoListView.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QStackedWidget>
#include <QToolButton>

namespace Quillmere::Tasks::App {

ShellQuickFind::ShellQuickFind(ShellPage* page) : m_page(page) {}

ShellQuickFind::~ShellQuickFind() = default;

void ShellQuickFind::Attach()
{
    ShellPage* page = m_page;
    Host().Attach(
        page,
        [page = QPointer<ShellPage>(page)] {
            return page && page->ContentStack()->currentWidget() == page->ListArea() && !page->IsSettingsSelected() &&
                   !page->TodoList()->CardGone();
        },
        [this](const QString& text) { Open(text); });

    Views::ListActions& actions = page->TodoList()->Actions();
    actions.ParentListTitle = [this](TodoItem* item) { return ParentListText(item); };
    actions.ShowParentList = [this](TodoItem* item) { RevealParent(item); };

    QAction* entry = page->CommandBar()->MoreShowInParentItem();
    // Hidden until OnMoreMenuShowing finds a parent list for the selected to-do.
    entry->setVisible(false);
    connect(entry, &QAction::triggered, this, [this] { RevealParent(); });
    connect(page->CommandBar()->MoreButton()->menu(), &QMenu::aboutToShow, this, &ShellQuickFind::OnMoreMenuShowing);
}

QuickFindHost& ShellQuickFind::Host()
{
    if (!m_host) {
        m_host = std::make_unique<QuickFindHost>(OpenData::Current().Store());
        connect(m_host.get(), &QuickFindHost::Navigation, this, &ShellQuickFind::OnNavigate);
    }
    return *m_host;
}

bool ShellQuickFind::IsOpen() const
{
    // Reads m_host directly instead of calling Host(), so asking whether the popup is open does
    // not create the host.
    return m_host && m_host->IsOpen();
}

void ShellQuickFind::Open(const QString& text)
{
    if (!m_page)
        return;
    Host().Open(m_page->ContentStack(), text, m_page->Navigation().BackStack(), m_page->CurrentKey());
}

bool ShellQuickFind::RevealParent()
{
    return m_page && RevealParent(m_page->TodoList()->SelectedTodo());
}

bool ShellQuickFind::RevealParent(TodoItem* item)
{
    if (!m_page || item == nullptr || !item->Row())
        return false;
    // A copy, taken with the owner key before the card closes and the list changes, so the later
    // steps do not depend on the item.
    const Sync::Client::TodoRow row = *item->Row();
    const QString key = Host().OwnerKey(row);
    Views::TodoListView* list = m_page->TodoList();
    if (list->ExpandedTodo() != nullptr)
        list->CardSession().Close(Views::CardCloseReason::Navigation);
    OnNavigate(QuickFindNavigation{key, row.Id, false});
    return true;
}

std::optional<QString> ShellQuickFind::ParentListText(TodoItem* item)
{
    if (item == nullptr || !item->Row() || item->IsNew())
        return std::nullopt;
    const auto store = OpenData::Current().Store();
    AreasById areas;
    for (const auto& area : store->Areas())
        areas.insert(area.Id, area);
    // Without a page the current key is passed as an empty string. The prefix of the returned key
    // picks the wording: "project:42" gives the project text, and a key without that prefix gives
    // the area text.
    const std::optional<QString> target = ParentListAvailability::Target(
        *item->Row(), m_page ? m_page->CurrentKey() : QString(), store->ProjectsById(), areas);
    if (!target)
        return std::nullopt;
    return Strings::Get(target->startsWith(QStringLiteral("project:")) ? QStringLiteral("RowMenu_ShowInProject")
                                                                        : QStringLiteral("RowMenu_ShowInArea"));
}

void ShellQuickFind::OnNavigate(const QuickFindNavigation& navigation)
{
    if (!m_page)
        return;
    m_page->Select(navigation.Key);
    // After the selection has settled (the list rebuilt and bound).
    QMetaObject::invokeMethod(
        m_page.data(),
        [page = m_page, navigation] {
            // The call is queued, so the page may have been destroyed since; the captured QPointer
            // is null then.
            if (!page)
                return;
            // Tested first, so a navigation that asks for the query box does not reveal a to-do
            // even if it carries an id.
            if (navigation.FocusQuery) {
                QLineEdit* box = page->Header()->SearchBox();
                box->setFocus(Qt::OtherFocusReason);
                box->setCursorPosition(box->text().size());
                return;
            }
            // A failed reveal falls through to FocusHome, so the keyboard still gets a place in
            // the new list.
            if (navigation.RevealTodoId && page->TodoList()->Reveal(*navigation.RevealTodoId))
                return;
            page->FocusHome(QStringLiteral("QuickFind"));
        },
        Qt::QueuedConnection);
}

void ShellQuickFind::OnMoreMenuShowing()
{
    if (!m_page)
        return;
    // Worked out again at each opening, because the selection may have changed since the last one.
    const std::optional<QString> text = ParentListText(m_page->TodoList()->SelectedTodo());
    QAction* entry = m_page->CommandBar()->MoreShowInParentItem();
    // The chord shows as text only: the page's accelerator does the work.
    entry->setText(text ? Keyboard::Shortcuts::MenuActionText(*text, Keyboard::ShortcutCommand::ParentList) : QString());
    entry->setVisible(text.has_value());
}

} // namespace Quillmere::Tasks::App
