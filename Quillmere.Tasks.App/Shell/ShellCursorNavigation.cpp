/*
 * Routes the shell page's key presses. Each press is resolved from the current focus, key and
 * modifiers into a decision naming a recipient, a command and a phase, and is then offered in turn
 * to the region navigation, the page and the to-do list until one takes it. Routers on the page
 * serve focus inside it; routers on its window serve focus outside it and the pane toggle, and
 * follow the page when it changes windows. Install sets this up for a page, and Dispose takes the
 * routers, filters and settings session down again.
 */
#include "Quillmere.Tasks.App/Shell/ShellCursorNavigation.h"

#include "Quillmere.Navigation/CursorNavigation.h"
#include "Quillmere.Navigation/NavigationSession.h"
#include "Quillmere.Tasks.App/Controls/PopupHost.h"
#include "Quillmere.Tasks.App/Keyboard/FocusContext.h"
#include "Quillmere.Tasks.App/Keyboard/KeyOwnership.h"
#include "Quillmere.Tasks.App/Keyboard/Shortcuts.h"
#include "Quillmere.Tasks.App/Shell/ListArrowTrace.h"
#include "Quillmere.Tasks.App/Logging/AppLog.h"
#include "Quillmere.Tasks.App/Keyboard/FocusKeyJournal.h"
#include "Quillmere.Tasks.App/Controls/FocusPopupJournal.h"
#include "Quillmere.Tasks.App/Settings/SettingsNeighbours.h"
#include "Quillmere.Tasks.App/Settings/SettingsPage.h"
#include "Quillmere.Tasks.App/Shell/ShellCommandBar.h"
#include "Quillmere.Tasks.App/Shell/ShellHeader.h"
#include "Quillmere.Tasks.App/Shell/ShellPage.h"
#include "Quillmere.Tasks.App/Shell/ShellRegionNavigation.h"
#include "Quillmere.Tasks.App/Shell/ShellShortcuts.h"
#include "Quillmere.Tasks.App/Lists/TodoItem.h"
#include "Quillmere.Tasks.App/Lists/ListActions.h"
#include "Quillmere.Tasks.App/Lists/ListKeys.h"
#include "Quillmere.Tasks.App/Lists/TodoListView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QStackedWidget>
#include <QToolButton>

namespace Quillmere::Tasks::App {

using namespace Keyboard;
using Region = ShellFocusRegion;

namespace {

// The navigation's object name: the page holds one, and Of finds it by this name.
const char* const NavigationName = "ShellCursorNavigation";

Logging::Logger FocusLog()
{
    return Logging::AppLog::For(QStringLiteral("Focus"));
}

// Tab, Esc, PageUp, PageDown, End, Home and the arrows.
bool ClearsCardGone(std::int32_t key)
{
    // These are Windows virtual-key codes, not Qt::Key values. 33 to 40 run from PageUp to the
    // down arrow without a gap, so 37, the left arrow, is included.
    return key == 9 || key == 27 || (key >= 33 && key <= 40);
}

// A missing button, or one without a menu, is passed over.
void JournalMenu(QToolButton* button, const QString& source)
{
    if (button && button->menu())
        Logging::FocusPopupJournal::Attach(button->menu(), source);
}

} // namespace

ShellCursorNavigation::ShellCursorNavigation(ShellPage* page, SettingsPage* settings)
    : QObject(page), m_page(page)
{
    setObjectName(QLatin1String(NavigationName));
    // pointer presses anywhere on the page, also those a widget already took
    qApp->installEventFilter(this);
    if (ShellCommandBar* bar = page->CommandBar()) {
        JournalMenu(bar->NewListButton(), QStringLiteral("NewListButton"));
        JournalMenu(bar->MoreButton(), QStringLiteral("More"));
    }
    if (ShellHeader* header = page->Header())
        JournalMenu(header->ListMenuButton(), QStringLiteral("ListMenu"));
    AttachSettings(settings);
    // Must exist before the routers are added, because Preview and Bubble use it without a null
    // check. Setting the parent makes it go with this object.
    m_regions = new ShellRegionNavigation(page);
    m_regions->setParent(this);

    KeyDispatcher& dispatcher = KeyDispatcher::Instance();
    // The handlers capture this object, so their ids are kept and Dispose must remove them before
    // it is gone.
    m_pageRouters << dispatcher.AddPreview(page, [this](const KeyInput& input) { return Preview(input); });
    m_pageRouters << dispatcher.AddBubble(page, [this](const KeyInput& input) { return Bubble(input); });
    page->installEventFilter(this);
    // The page may already sit in its window, in which case no later parent change would announce
    // it.
    AttachWindowRoot();
}

ShellCursorNavigation::~ShellCursorNavigation()
{
    // Does nothing if Dispose was already called, since the disposed flag stays set.
    Dispose();
}

// Only the first settings page is attached. Install passes null if the page is not built yet, and
// a later call can then supply it.
void ShellCursorNavigation::AttachSettings(SettingsPage* settings)
{
    if (!settings || m_disposed || m_settingsSession)
        return;
    m_settings = settings;
    auto options = std::make_shared<Navigation::CursorNavigationOptions>();
    options->Enabled = true;
    // The options can outlive the page, so the callback holds a guarded pointer and reports the
    // move as not handled once the page is deleted.
    QPointer<SettingsPage> guard(settings);
    options->Navigate = [guard](QWidget* element, int key) {
        return guard && SettingsNeighbours::Move(guard, element, key);
    };
    m_settingsSession = Navigation::CursorNavigation::Attach(settings, options);
}

// The page owns the returned navigation as its parent, so the caller must not delete it.
ShellCursorNavigation* ShellCursorNavigation::Install(ShellPage* page)
{
    // the trace's preview sees a key before the navigation takes it
    ListArrowTrace::Attach(page);
    auto* navigation = new ShellCursorNavigation(page, page->SettingsIfBuilt());
    ShellShortcuts::Attach(page);
    // the page's own router takes the list's Preview phase over
    if (Views::TodoListView* list = page->TodoList())
        list->Actions().Keys().DetachPreviewRouter();
    return navigation;
}

ShellCursorNavigation* ShellCursorNavigation::Of(const ShellPage* page)
{
    // The constructor makes the navigation a direct child of the page, so deeper children need not
    // be searched.
    return page ? page->findChild<ShellCursorNavigation*>(QLatin1String(NavigationName), Qt::FindDirectChildrenOnly)
                : nullptr;
}

void ShellCursorNavigation::Dispose()
{
    if (m_disposed)
        return;
    // Set before the teardown, so a key or event arriving meanwhile finds the object disposed and
    // is ignored.
    m_disposed = true;
    // The application object may already be gone when this runs from the destructor.
    if (qApp)
        qApp->removeEventFilter(this);
    if (m_page)
        m_page->removeEventFilter(this);
    KeyDispatcher& dispatcher = KeyDispatcher::Instance();
    for (int id : m_pageRouters + m_windowRouters)
        dispatcher.Remove(id);
    m_pageRouters.clear();
    m_windowRouters.clear();
    if (m_regions)
        m_regions->Dispose();
    if (m_settingsSession) {
        // Release needs the session pointer, so it comes before the reset.
        if (m_settings)
            Navigation::CursorNavigation::Release(m_settings, m_settingsSession.get());
        m_settingsSession.reset();
    }
}

void ShellCursorNavigation::AttachWindowRoot()
{
    if (m_disposed || !m_page)
        return;
    QWidget* window = m_page->window();
    // A page without a parent is its own window, and its own routers already serve it. An
    // unchanged window is left alone too, so repeated Show events add no second set of routers.
    if (window == m_page || window == m_window)
        return;
    KeyDispatcher& dispatcher = KeyDispatcher::Instance();
    // The former window must stop routing to this page before the new one starts.
    for (int id : m_windowRouters)
        dispatcher.Remove(id);
    m_windowRouters.clear();
    m_window = window;
    m_windowRouters << dispatcher.AddPreview(window, [this](const KeyInput& input) { return OnWindowPreview(input); });
    m_windowRouters << dispatcher.AddBubble(window, [this](const KeyInput& input) { return OnWindowBubble(input); });
}

// Only watches: it returns false for every event, so each one still reaches its widget.
bool ShellCursorNavigation::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // The filter on the application sees the events of all objects. The widget check makes the
        // cast valid, and the second test drops presses outside the page.
        if (m_page && watched->isWidgetType() && FocusContext::Within(static_cast<QWidget*>(watched), m_page))
            OnPointerPressed();
        break;
    case QEvent::Show:
    case QEvent::ParentChange:
        if (watched == m_page)
            AttachWindowRoot();
        break;
    default:
        break;
    }
    return false;
}

void ShellCursorNavigation::OnPointerPressed()
{
    if (m_page && m_page->TodoList())
        m_page->TodoList()->SetCardGone(false);
}

// Keeps exceptions from passing into Qt's event handling, which does not support them. A failing
// route is logged and counts as not handled, so the key goes on; a failure of the logging itself
// is swallowed.
bool ShellCursorNavigation::Guarded(const char* phase, const std::function<bool()>& route)
{
    try {
        return route();
    } catch (...) {
        try {
            Logging::AppLog::Crashed(FocusLog(), QString::fromLatin1(phase), std::current_exception());
        } catch (...) {
        }
        return false;
    }
}

bool ShellCursorNavigation::Preview(const KeyInput& input)
{
    if (m_disposed || !m_page)
        return false;
    return Guarded("ShellCursorNavigation Preview", [&] {
        Views::TodoListView* list = m_page->TodoList();
        // Done before the key is resolved, so it happens whoever takes the key afterwards.
        if (ClearsCardGone(input.Key) && list)
            list->SetCardGone(false);
        const KeyFocus focus = m_regions->Capture(input);
        const KeyDecision decision = KeyOwnership::Resolve(focus, input.Key, Shortcuts::ModifiersNow());
        // A contained key counts as handled although nothing acts on it, which keeps every later
        // step from seeing it.
        bool handled = decision.Recipient == KeyRecipient::Contain && decision.Phase == KeyPhase::Preview;
        if (!handled)
            handled = m_regions->Preview(input, decision);
        if (!handled && list && decision.Recipient == KeyRecipient::Command &&
            decision.Command == ShortcutCommand::NewTodoBelow && decision.Phase == KeyPhase::Preview)
            handled = list->CreateUnderSelection();
        if (!handled) {
            // decided now; the launch itself goes to the system
            m_page->TaskLinks().Preview(m_page->LinkContext(), handled, decision);
        }
        // Shift+F10 and the menu key on a sidebar row open that row's menu (the sidebar's own keys), never
        // the menu of the list's selected rows.
        const bool sidebarMenu = focus.Region == Region::Sidebar && decision.Command == ShortcutCommand::SelectionMenu;
        // The list gets any key while the focus is in it, and from elsewhere only a command
        // decided for the preview phase.
        if (!handled && list && !sidebarMenu &&
            (m_regions->FocusIsInList() ||
             (decision.Recipient == KeyRecipient::Command && decision.Phase == KeyPhase::Preview)))
            handled = list->Actions().Keys().OnPreviewKeyDown(input, decision);
        // Written for unhandled keys as well; only a route that throws leaves no record.
        Logging::FocusKeyJournal::Record(FocusLog(), input.Key, KeyPhase::Preview, focus, decision, handled);
        return handled;
    });
}

bool ShellCursorNavigation::Bubble(const KeyInput& input)
{
    if (m_disposed || !m_page)
        return false;
    return Guarded("ShellCursorNavigation Bubble", [&] {
        // Focus and decision are worked out afresh; nothing is carried over from Preview.
        const KeyFocus focus = m_regions->Capture(input);
        const KeyDecision decision = KeyOwnership::Resolve(focus, input.Key, Shortcuts::ModifiersNow());
        bool handled = m_regions->Bubble(input, decision);
        // Leaving the search is never passed on to the list: if GoBack finds nothing to do, the
        // key stays unhandled.
        if (!handled && decision.Recipient == KeyRecipient::Command &&
            decision.Command == ShortcutCommand::LeaveSearch) {
            // back to the list the search came from, with the keyboard in it (not left in the hidden
            // search box or wherever Qt's focus chain went from there)
            handled = m_page->GoBack();
            if (handled)
                m_page->FocusHome(QStringLiteral("LeaveSearch"));
        } else if (!handled) {
            Views::TodoListView* list = m_page->TodoList();
            // Both tests are needed: the area must be showing, and the list must not be hidden
            // inside it. Otherwise a command could act on a list the user does not see.
            const bool listVisible =
                ShellRegionNavigation::Visible(m_page->ListArea()) && list && list->isVisibleTo(m_page->ListArea());
            if (listVisible)
                handled = list->Actions().Keys().TryHandle(decision, input.Key);
        }
        Logging::FocusKeyJournal::Record(FocusLog(), input.Key, KeyPhase::Bubble, focus, decision, handled);
        return handled;
    });
}

// Avoids routing a key twice. A letter typed in a field of the page is left to the page's router,
// while a region key, focus outside the page or focus on the pane toggle goes to Preview from
// here.
bool ShellCursorNavigation::OnWindowPreview(const KeyInput& input)
{
    if (m_disposed || !m_page)
        return false;
    const ShortcutModifiers modifiers = Shortcuts::ModifiersNow();
    const bool f6 = Shortcuts::Matches(ShortcutCommand::NextRegion, input.Key, modifiers) ||
                    Shortcuts::Matches(ShortcutCommand::PreviousRegion, input.Key, modifiers);
    const bool inPage = FocusContext::Within(input.Focus, m_page);
    const bool paneToggle = FocusContext::Path(input.Focus, {}).Owner == FocusOwner::PaneToggle;
    // the page's own router takes every key inside it but F6
    if (!f6 && inPage && !paneToggle)
        return false;
    return Preview(input);
}

// Makes no exception for the region keys, unlike the preview: inside the page they too are left to
// the page's own bubble router.
bool ShellCursorNavigation::OnWindowBubble(const KeyInput& input)
{
    if (m_disposed || !m_page)
        return false;
    const bool inPage = FocusContext::Within(input.Focus, m_page);
    const bool paneToggle = FocusContext::Path(input.Focus, {}).Owner == FocusOwner::PaneToggle;
    if (inPage && !paneToggle)
        return false;
    return Bubble(input);
}

} // namespace Quillmere::Tasks::App
