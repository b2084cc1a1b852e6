/*
 * Moves the keyboard focus between the regions of the shell page and describes the present focus
 * to the key handling. Capture turns the focused widget into a region, a scope and a set of flags.
 * Preview then acts on decisions addressed to the region: it tries moves inside the region first,
 * then asks ShellFocusPolicy for the next one and lets FocusRegion choose a widget there. Bubble
 * sends the focus back to the list's home position. The regions share a map of remembered widgets,
 * filled before the focus leaves and checked again when it returns. A true result from a move
 * means the key has been used up.
 */
#include "Quillmere.Tasks.App/Shell/ShellRegionNavigation.h"

#include "Quillmere.Navigation/PopupOwnership.h"
#include "Quillmere.Tasks.App/Lists/OpenData.h"
#include "Quillmere.Tasks.App/Controls/LinkButton.h"
#include "Quillmere.Tasks.App/Controls/PopupHost.h"
#include "Quillmere.Tasks.App/Lists/TagFilterBar.h"
#include "Quillmere.Tasks.App/Cards/NotesEditor.h"
#include "Quillmere.Tasks.App/Cards/TodoCard.h"
#include "Quillmere.Tasks.App/Lists/GroupHeader.h"
#include "Quillmere.Tasks.App/Lists/HeadingItem.h"
#include "Quillmere.Tasks.App/Keyboard/FocusContext.h"
#include "Quillmere.Tasks.App/Keyboard/FocusPolicies.h"
#include "Quillmere.Tasks.App/Keyboard/KeyOwnership.h"
#include "Quillmere.Tasks.App/Keyboard/Shortcuts.h"
#include "Quillmere.Tasks.App/Lists/ProjectItem.h"
#include "Quillmere.Tasks.App/Shell/ShellCommandBar.h"
#include "Quillmere.Tasks.App/Shell/ShellHeader.h"
#include "Quillmere.Tasks.App/Shell/ShellPage.h"
#include "Quillmere.Tasks.App/Shell/Sidebar.h"
#include "Quillmere.Tasks.App/Shell/SidebarItem.h"
#include "Quillmere.Tasks.App/Controls/TextFieldEdges.h"
#include "Quillmere.Tasks.App/Lists/TodoItem.h"
#include "Quillmere.Tasks.App/Lists/Items.h"
#include "Quillmere.Tasks.App/Lists/ListRows.h"
#include "Quillmere.Tasks.App/Lists/RowContainer.h"
#include "Quillmere.Tasks.App/Sources/SourceInboxPanel.h"
#include "Quillmere.Tasks.App/Lists/SurfaceListView.h"
#include "Quillmere.Tasks.App/Lists/TodoListView.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>

namespace Quillmere::Tasks::App {

using namespace Keyboard;
using Region = ShellFocusRegion;
using Views::TodoListView;

namespace {

constexpr std::int32_t VkTab = 9;

bool Within(const QWidget* element, const QWidget* container)
{
    return FocusContext::Within(element, container);
}

bool IsTextInput(const QWidget* element)
{
    return KeyDispatcher::IsTextInputWidget(element);
}

} // namespace

ShellRegionNavigation::ShellRegionNavigation(ShellPage* page) : QObject(page), m_page(page) {}

ShellRegionNavigation::~ShellRegionNavigation() = default;

void ShellRegionNavigation::Dispose()
{
    // Available, Preview and Bubble test this flag and return false from here on; Capture does not
    // read it.
    m_disposed = true;
    m_remembered.clear();
}

// ---- widgets of the page ----

QWidget* ShellRegionNavigation::FocusedWidget() const
{
    if (!m_page || !m_page->window())
        return nullptr;
    // Asks the window and not the application, so the answer is the window's own focus widget even
    // while another window is active.
    return m_page->window()->focusWidget();
}

QWidget* ShellRegionNavigation::PaneToggle() const
{
    // Searched from the window, so the toggle is found even if it lies outside the page's own
    // widget tree.
    return m_page ? m_page->window()->findChild<QWidget*>(QLatin1String(FocusContext::PaneToggleName)) : nullptr;
}

QWidget* ShellRegionNavigation::FooterButton() const
{
    return m_page && m_page->CommandBar() ? m_page->CommandBar()->NewListButton() : nullptr;
}

QWidget* ShellRegionNavigation::SourcesPanel() const
{
    return m_page ? m_page->findChild<Views::SourceInboxPanel*>() : nullptr;
}

QWidget* ShellRegionNavigation::OpenCard() const
{
    TodoListView* list = m_page ? m_page->TodoList() : nullptr;
    if (!list || !list->ExpandedTodo())
        return nullptr;
    // the open row's card is the one shown in the list
    for (Controls::TodoCard* card : list->ListControl()->findChildren<Controls::TodoCard*>())
        if (Visible(card))
            return card;
    return nullptr;
}

QWidget* ShellRegionNavigation::TitleStop() const
{
    ShellHeader* header = m_page ? m_page->Header() : nullptr;
    return header ? header->TitleEditor() : nullptr;
}

QWidget* ShellRegionNavigation::NotesStop() const
{
    ShellHeader* header = m_page ? m_page->Header() : nullptr;
    return header ? header->MadeNotesBox() : nullptr;
}

QWidget* ShellRegionNavigation::ListFooter() const
{
    TodoListView* list = m_page ? m_page->TodoList() : nullptr;
    if (!list)
        return nullptr;
    // The order is a preference: the log button wins when both are visible.
    for (QWidget* footer :
         {static_cast<QWidget*>(list->LogCompletedButton()), static_cast<QWidget*>(list->FooterLinkButton())})
        if (Visible(footer))
            return footer;
    return nullptr;
}

bool ShellRegionNavigation::Visible(const QWidget* element)
{
    // Null gives false, so callers can pass a lookup result straight in. isVisibleTo looks at the
    // hidden state of the widget and its parents up to the window, so the answer stays true while
    // the window itself is not shown.
    return element && element->isEnabled() && element->isVisibleTo(element->window());
}

bool ShellRegionNavigation::Focus(QWidget* element)
{
    if (!Visible(element))
        return false;
    element->setFocus(Qt::TabFocusReason);
    // Success means that the window's focus widget is exactly this one. If the focus went
    // elsewhere the result is false, and callers go on to their next choice.
    return element->window()->focusWidget() == element;
}

bool ShellRegionNavigation::ListVisible() const
{
    if (!m_page)
        return false;
    QWidget* area = m_page->ListArea();
    TodoListView* list = m_page->TodoList();
    // The stack test matters because the list area shares the content stack with other pages, and
    // arrow or Tab moves must not target a list that is not the current one.
    return Visible(area) && list && list->isVisibleTo(area) && m_page->ContentStack()->currentWidget() == area;
}

bool ShellRegionNavigation::Available() const
{
    if (m_disposed || !m_page || !m_page->window() || !KeyDispatcher::Instance().IsRegistered(m_page->window()))
        return false;
    if (!ListVisible())
        return false;
    // One popup that blocks arrows is enough to switch off the moves between regions, so keys
    // meant for the popup do not shift the focus behind it.
    for (const QWidget* popup : Navigation::PopupOwnership::OpenPopups(m_page))
        if (Navigation::PopupOwnership::BlocksArrow(popup))
            return false;
    return true;
}

// ---- regions ----

Region ShellRegionNavigation::RegionOf(const QWidget* element) const
{
    if (!element || !m_page)
        return Region::None;
    // The order of the tests settles overlaps. Card, tag filter and sources come before the list,
    // so a widget that lies inside both gets the narrower region.
    const FocusPath path = FocusContext::Path(element, {});
    if (path.InCard)
        return Region::Card;
    // Must come before the sidebar test, which also accepts the pane toggle as an owner: the
    // toggle found by its name belongs to Settings.
    if (Within(element, m_page->SettingsItem()) || Within(element, PaneToggle()))
        return Region::Settings;
    if (path.Owner == FocusOwner::Sidebar || path.Owner == FocusOwner::PaneToggle ||
        FocusContext::IsSidebarFooter(element) || Within(element, m_page->SidebarList()))
        return Region::Sidebar;
    TodoListView* list = m_page->TodoList();
    if (list && Within(element, static_cast<const QWidget*>(list->TagFilter())))
        return Region::TagFilter;
    if (Within(element, SourcesPanel()))
        return Region::Sources;
    if (list && Within(element, list))
        return Region::List;
    if (Within(element, m_page->CommandBar()))
        return Region::Actions;
    if (Within(element, m_page->Header()))
        return Region::Header;
    return Region::None;
}

QList<QWidget*> ShellRegionNavigation::HeaderStops() const
{
    QList<QWidget*> stops;
    ShellHeader* header = m_page ? m_page->Header() : nullptr;
    if (!header)
        return stops;
    for (QWidget* stop : header->KeyboardStops())
        if (Visible(stop))
            stops.append(stop);
    return stops;
}

QList<QWidget*> ShellRegionNavigation::ActionStops() const
{
    QList<QWidget*> stops;
    ShellCommandBar* bar = m_page ? m_page->CommandBar() : nullptr;
    if (!bar)
        return stops;
    // The new-list button is left out, so a bar in which it is the sole visible button has no
    // stops, and AvailableRegions omits Actions.
    for (QAbstractButton* button : bar->findChildren<QAbstractButton*>())
        if (button != bar->NewListButton() && Within(button, bar) && Visible(button))
            stops.append(button);
    return stops;
}

QList<Region> ShellRegionNavigation::AvailableRegions() const
{
    QList<Region> regions;
    if (!m_page)
        return regions;
    // The order of the appends is the order in which ShellFocusPolicy::Next receives the regions,
    // so moving a block here can change where Tab and F6 go.
    TodoListView* list = m_page->TodoList();
    if (m_page->IsPaneOpen())
        regions.append(Region::Sidebar);
    if (Visible(m_page->SettingsItem()) || Visible(PaneToggle()))
        regions.append(Region::Settings);
    if (!HeaderStops().isEmpty())
        regions.append(Region::Header);
    if (Visible(SourcesPanel()))
        regions.append(Region::Sources);
    if (list && Visible(static_cast<QWidget*>(list->TagFilter())))
        regions.append(Region::TagFilter);
    // Added without a visibility test, because Move is reached from Preview after Available has
    // confirmed that the list is showing.
    regions.append(Region::List);
    if (OpenCard())
        regions.append(Region::Card);
    if (!ActionStops().isEmpty())
        regions.append(Region::Actions);
    return regions;
}

bool ShellRegionNavigation::FocusIsInList() const
{
    return RegionOf(FocusedWidget()) == Region::List;
}

bool ShellRegionNavigation::HasEditableHeader() const
{
    if (!m_page)
        return false;
    // A "person:" list does not count here, although MoveWithinHeader treats its title as a stop.
    const QString key = m_page->CurrentKey();
    return key.startsWith(QLatin1String("project:")) || key.startsWith(QLatin1String("area:"));
}

bool ShellRegionNavigation::AtVerticalBoundary(Region region, const QWidget* focused) const
{
    if (!m_page || !focused)
        return false;
    switch (region) {
    case Region::Sidebar: {
        // The footer and the pane toggle count as a boundary as they stand; among the rows, just
        // the first visible one does.
        if (FocusContext::IsSidebarFooter(focused) || FocusContext::Path(focused, {}).Owner == FocusOwner::PaneToggle)
            return true;
        const QList<SidebarItem*> items = m_page->SidebarList()->VisibleSidebarItems();
        const QWidget* row = FocusContext::SidebarRow(focused);
        return row && !items.isEmpty() && row == items.first();
    }
    case Region::List: {
        TodoListView* list = m_page->TodoList();
        const auto* container = qobject_cast<const Views::RowContainer*>(FocusContext::ListItem(focused, false));
        if (!container || !list)
            return false;
        // Rows of other kinds are skipped in the search for the first one that counts. With such a
        // row in front of to-dos A and B, the answer is true for A and false for B.
        for (QObject* row : list->Items().Rows()) {
            if (qobject_cast<TodoItem*>(row) || qobject_cast<HeadingItem*>(row) || qobject_cast<ProjectItem*>(row))
                return row == container->Row();
        }
        return false;
    }
    case Region::Header: {
        if (!HasEditableHeader())
            return false;
        // Visible notes alone decide, so the last line of the title is no boundary while notes are
        // shown below it. The title is asked when the notes are missing or hidden.
        QWidget* notes = NotesStop();
        if (Visible(notes))
            return Within(focused, notes) && TextFieldEdges::OnLastVisualLine(notes);
        QWidget* title = TitleStop();
        return Within(focused, title) && TextFieldEdges::OnLastVisualLine(title);
    }
    default:
        return false;
    }
}

// ---- capture ----

KeyFocus ShellRegionNavigation::Capture(const KeyInput& input) const
{
    KeyFocus focus;
    focus.Window = FocusWindow::Shell;
    if (!m_page)
        return focus;
    QWidget* focused = FocusedWidget();
    // The widget that received the key may differ from the focused one; without one in the input,
    // both are the same.
    QWidget* source = input.Focus ? input.Focus : focused;
    TodoListView* list = m_page->TodoList();
    const bool listVisible = ListVisible();
    const bool hasDraft = list && list->HasDraft();
    const FocusContext context = FocusContext::Capture(
        focused, source, m_page->ContentStack(), list ? list->ListControl() : nullptr,
        Navigation::PopupOwnership::OpenPopups(m_page), listVisible, hasDraft, FocusWindow::Shell);
    // Region and boundary follow the window's focus widget, not the source of the key.
    focus.Region = RegionOf(focused);
    // Header, Sources, Settings and Actions have no scope of their own here and fall to the
    // default, Shell.
    switch (focus.Region) {
    case Region::Sidebar:
        focus.Scope = ShortcutScope::Sidebar;
        break;
    case Region::TagFilter:
        focus.Scope = ShortcutScope::TagFilter;
        break;
    case Region::List:
        focus.Scope = ShortcutScope::List;
        break;
    case Region::Card:
        focus.Scope = ShortcutScope::Card;
        break;
    default:
        focus.Scope = ShortcutScope::Shell;
        break;
    }
    // Either widget is enough: a key that comes from a text field counts as text input even when
    // the focus is reported elsewhere.
    focus.TextInput = context.Focus.HasTextInput || context.Source.HasTextInput;
    focus.BlocksPopup = context.BlocksPopup;
    focus.InContentArea = context.InContentArea;
    focus.ListVisible = context.ListVisible;
    focus.HasDraft = context.HasDraft;
    focus.BlocksSpace = context.BlocksSpace();
    focus.AtVerticalBoundary = AtVerticalBoundary(focus.Region, focused);
    focus.EditableHeader = HasEditableHeader();
    focus.OwnsArrows = context.Focus.OwnsArrows;
    focus.CanCreateHere = list && list->CanCreateHere();
    focus.SearchList = m_page->CurrentKey().startsWith(QLatin1String("search:"));
    focus.HasLastSelected = list && list->LastSelected() != nullptr;
    focus.CardGone = list && list->CardGone();
    return focus;
}

// ---- remembered widgets ----

QWidget* ShellRegionNavigation::Remembered(Region region) const
{
    const QPointer<QWidget> element = m_remembered.value(static_cast<int>(region));
    // A widget is given back if it still exists, still lies in the page and still maps to the
    // region it was stored for. The last test matters because a widget can change its place
    // between visits. Visibility is not tested here; Focus does that.
    if (!element || !m_page || !Within(element, m_page) || RegionOf(element) != region)
        return nullptr;
    return element;
}

void ShellRegionNavigation::Remember(Region region, QWidget* element)
{
    // None is refused, so a lookup for it finds nothing and the default branch of FocusRegion
    // returns false.
    if (region != Region::None && element)
        m_remembered.insert(static_cast<int>(region), element);
}

// ---- Preview and Bubble ----

bool ShellRegionNavigation::Preview(const KeyInput& input, const KeyDecision& decision)
{
    if (m_disposed || !m_page || decision.Recipient != KeyRecipient::Region || decision.Phase != KeyPhase::Preview ||
        !m_page->window() || !KeyDispatcher::Instance().IsRegistered(m_page->window()))
        return false;
    QWidget* focused = FocusedWidget();
    const Region region = RegionOf(focused);
    const ShortcutModifiers modifiers = Shortcuts::ModifiersNow();
    const std::int32_t key = input.Key;

    // Settings and sidebar moves run before the Available test, so they still work while the list
    // is hidden, for instance with another page in the content stack.
    if (region == Region::Settings && MoveFooterTab(focused, region, key, modifiers))
        return true;
    if (region == Region::Sidebar && MoveSidebar(focused, key, modifiers))
        return true;
    if (!Available())
        return false;

    const bool f6 = Shortcuts::Matches(ShortcutCommand::NextRegion, key, modifiers) ||
                    Shortcuts::Matches(ShortcutCommand::PreviousRegion, key, modifiers);
    const bool tab = Shortcuts::Matches(ShortcutCommand::TabNextRegion, key, modifiers) ||
                     Shortcuts::Matches(ShortcutCommand::TabPreviousRegion, key, modifiers);
    const bool shift = HasAny(modifiers, ShortcutModifiers::Shift);
    // Tab inside a card skips this block and goes on to the arrow handling, while F6 leaves the
    // card like any other region.
    if (f6 || (tab && region != Region::Card)) {
        // Tab first tries the stops inside the region, and a false result lets it go on to the
        // next region. F6 skips these inner steps.
        if (tab && region == Region::List && MoveWithinList(focused, shift))
            return true;
        if (tab && region == Region::Header && MoveWithinHeader(focused, shift))
            return true;
        // Stored before the move, while the old widget still has the focus, so that a later return
        // can find it.
        Remember(region, focused);
        return Move(region, shift, f6);
    }

    bool handled = false;
    // The panel gets the first try at unmodified keys; those it does not use go on to HandleArrow.
    if (region == Region::Sources && modifiers == ShortcutModifiers::None) {
        if (auto* panel = qobject_cast<Views::SourceInboxPanel*>(SourcesPanel()))
            handled = panel->Navigate(focused, key);
    }
    if (!handled)
        handled = HandleArrow(focused, region, modifiers, input);
    return handled;
}

bool ShellRegionNavigation::Bubble(const KeyInput& input, const KeyDecision& decision)
{
    Q_UNUSED(input);
    if (m_disposed || !Available() || decision.Recipient != KeyRecipient::Region || decision.Phase != KeyPhase::Bubble)
        return false;
    return m_page->TodoList()->FocusHome(QStringLiteral("Bubble"));
}

// ---- moves ----

bool ShellRegionNavigation::Move(Region region, bool backwards, bool f6)
{
    const Region next = ShellFocusPolicy::Next(region, AvailableRegions(), backwards, f6);
    // False also covers a region that was chosen but could not take the focus, and Preview passes
    // that on as an unused key.
    return next != Region::None && FocusRegion(next, backwards, f6);
}

bool ShellRegionNavigation::FocusListEntry(bool up, const QString& reason)
{
    TodoListView* list = m_page->TodoList();
    // The home position is the fallback for a list that offers no keyboard entry in the given
    // direction.
    return list->TryFocusKeyboardEntry(up, reason) || list->FocusHome(reason);
}

bool ShellRegionNavigation::BeginTitleEdit()
{
    // The editor stays hidden until an edit starts: the header starts it (on a project, area or person
    // list only) and gives it the keyboard.
    ShellHeader* header = m_page->Header();
    return header && header->BeginTitleEdit();
}

bool ShellRegionNavigation::FocusRegion(Region region, bool backwards, bool f6)
{
    if (!m_page)
        return false;
    TodoListView* list = m_page->TodoList();
    switch (region) {
    case Region::Sources: {
        auto* panel = qobject_cast<Views::SourceInboxPanel*>(SourcesPanel());
        return panel && panel->FocusEntry();
    }
    case Region::Card: {
        auto* card = static_cast<Controls::TodoCard*>(OpenCard());
        return card && card->FocusKeyboardEntry(Remembered(Region::Card));
    }
    case Region::List: {
        // A remembered group header that carries a project id is found again through its project,
        // by focusing that section. Other remembered rows are not used here; the list picks its
        // own entry.
        QWidget* remembered = Remembered(Region::List);
        const auto* container =
            remembered ? qobject_cast<const Views::RowContainer*>(FocusContext::ListItem(remembered, false)) : nullptr;
        const auto* header = container ? qobject_cast<GroupHeader*>(container->Row()) : nullptr;
        if (header && header->ProjectId())
            return list->Rows().FocusProjectSection(*header->ProjectId());
        return list->TryFocusKeyboardEntry(false, QStringLiteral("FocusRegion")) ||
               list->FocusHome(QStringLiteral("FocusRegion"));
    }
    case Region::Sidebar: {
        Sidebar* sidebar = m_page->SidebarList();
        // Three choices in order: the selected row, the remembered widget, then the first visible
        // row. Focus returns false for a null or hidden widget, so the first two need no test.
        if (Focus(sidebar->SelectedItem()))
            return true;
        if (Focus(Remembered(Region::Sidebar)))
            return true;
        const QList<SidebarItem*> items = sidebar->VisibleSidebarItems();
        return !items.isEmpty() && Focus(items.first());
    }
    case Region::Header: {
        const QList<QWidget*> stops = HeaderStops();
        // Tab forwards and F6 in both directions try the title first, even when no stop is
        // visible. Shift+Tab skips the title edit and lands on the last visible stop, so the
        // header is walked from its end.
        if ((!backwards || f6) && BeginTitleEdit())
            return true;
        if (stops.isEmpty())
            return false;
        return Focus(backwards && !f6 ? stops.last() : stops.first());
    }
    case Region::TagFilter: {
        Controls::TagFilterBar* bar = list->TagFilter();
        return bar && bar->FocusSelectedChip();
    }
    case Region::Settings: {
        // Tab forwards enters at the settings item and Shift+Tab at the pane toggle, while F6
        // takes the settings item in both directions. The toggle is also the fallback when the
        // first choice cannot take the focus.
        QWidget* first = (!backwards || f6) ? static_cast<QWidget*>(m_page->SettingsItem()) : PaneToggle();
        return Focus(first) || Focus(PaneToggle());
    }
    case Region::Actions: {
        if (Focus(Remembered(Region::Actions)))
            return true;
        const QList<QWidget*> stops = ActionStops();
        return !stops.isEmpty() && Focus(stops.first());
    }
    default:
        return Focus(Remembered(region));
    }
}

bool ShellRegionNavigation::MoveFooterTab(QWidget* focused, Region region, std::int32_t key,
                                          ShortcutModifiers modifiers)
{
    if (region != Region::Settings || key != VkTab)
        return false;
    QWidget* toggle = PaneToggle();
    QWidget* settings = m_page->SettingsItem();
    // Tab steps from the settings item to the toggle and Shift+Tab steps back. The outer ends
    // return false, which lets Preview carry the focus out of the region.
    if (modifiers == ShortcutModifiers::None && Within(focused, settings))
        return Focus(toggle);
    if (modifiers == ShortcutModifiers::Shift && Within(focused, toggle))
        return Focus(settings);
    return false;
}

bool ShellRegionNavigation::MoveSidebar(QWidget* focused, std::int32_t key, ShortcutModifiers modifiers)
{
    auto* row = qobject_cast<SidebarItem*>(FocusContext::SidebarRow(focused));
    const QList<SidebarItem*> items = m_page->SidebarList()->VisibleSidebarItems();
    const bool none = modifiers == ShortcutModifiers::None;
    // True without a move: the key is used up, so Up on the first row and Down in the footer leave
    // the focus where it is.
    if (none && Shortcuts::Matches(ShortcutCommand::FocusUp, key, modifiers) && row && !items.isEmpty() &&
        row == items.first())
        return true;
    if (none && Shortcuts::Matches(ShortcutCommand::FocusDown, key, modifiers) &&
        FocusContext::IsSidebarFooter(focused))
        return true;
    // The remaining keys concern rows with children. FocusMaster collapses an expanded row and
    // FocusDetail expands a collapsed one; in the opposite state the key is not used and Preview
    // goes on with it.
    if (!row || !row->HasChildren() || !none)
        return false;
    if (Shortcuts::Matches(ShortcutCommand::FocusMaster, key, modifiers) && row->IsExpanded()) {
        row->SetIsExpanded(false);
        return true;
    }
    if (Shortcuts::Matches(ShortcutCommand::FocusDetail, key, modifiers) && !row->IsExpanded()) {
        row->SetIsExpanded(true);
        return true;
    }
    return false;
}

bool ShellRegionNavigation::MoveWithinList(QWidget* focused, bool backwards)
{
    QWidget* footer = ListFooter();
    if (!footer)
        return false;
    // With a visible footer, Tab on a row goes to the footer and a second Tab returns false, so
    // Preview moves to the next region. Shift+Tab goes from the footer to the list control, and
    // from there out of the list.
    const bool inFooter = Within(focused, footer);
    if (backwards && inFooter) {
        QWidget* surface = m_page->TodoList()->ListControl();
        surface->setFocus(Qt::OtherFocusReason);
        return true;
    }
    if (!backwards && !inFooter)
        return Focus(footer);
    return false;
}

bool ShellRegionNavigation::MoveWithinHeader(QWidget* focused, bool backwards)
{
    ShellHeader* header = m_page->Header();
    const QString key = m_page->CurrentKey();
    const bool titled = key.startsWith(QLatin1String("project:")) || key.startsWith(QLatin1String("area:")) ||
                        key.startsWith(QLatin1String("person:"));
    // The title editor counts on a titled list even while hidden: a step onto it starts the edit.
    QList<QWidget*> stops;
    for (QWidget* stop : header->KeyboardStops())
        if (stop == TitleStop() ? titled : Visible(stop))
            stops.append(stop);
    int at = -1;
    for (int i = 0; i < stops.size(); ++i) {
        // Tested with Within, since the focus may sit on a child of the stop and not on the stop
        // itself.
        if (Within(focused, stops[i])) {
            at = i;
            break;
        }
    }
    if (at < 0)
        return false;
    const int next = at + (backwards ? -1 : 1);
    // A step past either end returns false, which makes Preview leave the header for the
    // neighbouring region.
    if (next < 0 || next >= stops.size())
        return false;
    // Relies on the title editor coming first in KeyboardStops. With title and notes as stops and
    // the focus in the notes, Shift+Tab gives at = 1 and next = 0, so the title edit starts; Focus
    // would refuse the editor while it is hidden.
    if (titled && next == 0)
        return BeginTitleEdit();
    return Focus(stops[next]);
}

bool ShellRegionNavigation::FocusHeaderEnd()
{
    if (!HasEditableHeader())
        return false;
    // Coming up from the list, the nearest text is the end of the notes; the title is used when
    // the notes are hidden or refuse the focus.
    if (Visible(NotesStop()) && m_page->Header()->ProjectNotesEditor().FocusForEditingAtEnd())
        return true;
    return BeginTitleEdit();
}

bool ShellRegionNavigation::HandleArrow(QWidget* focused, Region region, ShortcutModifiers modifiers,
                                        const KeyInput& input)
{
    const std::int32_t key = input.Key;
    // A text field in these regions keeps its arrow keys for the caret.
    if ((region == Region::List || region == Region::Sources) && IsTextInput(focused))
        return false;
    const FocusPath path = FocusContext::Path(focused, {});
    // False when the focused widget needs the arrows itself, as a text field does; the policy gets
    // this along with the boundary.
    const bool focusFree = !path.HasTextInput && !path.OwnsArrows;
    const Region target = ShellFocusPolicy::Arrow(region, key, modifiers, AtVerticalBoundary(region, focused),
                                                  HasEditableHeader(), focusFree);
    if (region == Region::List) {
        // Tried before the policy's target is used, so opening a project or going back to its area
        // wins over a move to another region.
        if (MoveMasterDetail(key, modifiers))
            return true;
        if (target == Region::Header) {
            Remember(Region::List, focused);
            return FocusHeaderEnd();
        }
    }
    // Covers a header text field whose caret has reached the boundary: the focus goes to the first
    // row, and the header widget is not remembered.
    if (region == Region::Header && !focusFree && target == Region::List)
        return m_page->TodoList()->FocusFirstRow();
    if (target == Region::None)
        return false;
    Remember(region, focused);
    const bool up = Shortcuts::Matches(ShortcutCommand::FocusUp, key, modifiers);
    if (focusFree && (region == Region::None || region == Region::Header || region == Region::Actions) &&
        target == Region::List) {
        // The result is ignored and the key counts as used, even if the list has no entry to
        // focus. From the other regions, FocusListEntry below reports whether it worked.
        m_page->TodoList()->TryFocusKeyboardEntry(up, QStringLiteral("Preview"));
        return true;
    }
    if (target == Region::List)
        return FocusListEntry(up, QStringLiteral("Preview"));
    return FocusRegion(target, false, false);
}

bool ShellRegionNavigation::MoveMasterDetail(std::int32_t key, ShortcutModifiers modifiers)
{
    if (modifiers != ShortcutModifiers::None)
        return false;
    TodoListView* list = m_page->TodoList();
    if (Shortcuts::Matches(ShortcutCommand::FocusDetail, key, modifiers)) {
        // A focused project section goes before the selected project, and opening it ends the step
        // here without a further focus move.
        if (list->OpenFocusedProjectSection())
            return true;
        if (!list->OpenSelectedProject())
            return false;
        // The project is open by now, so the key counts as used whether or not a row takes the
        // focus.
        FocusListEntry(false, QStringLiteral("MoveMasterDetail"));
        return true;
    }
    if (!Shortcuts::Matches(ShortcutCommand::FocusMaster, key, modifiers))
        return false;
    const QString key2 = m_page->CurrentKey();
    if (!key2.startsWith(QLatin1String("project:")))
        return false;
    // "project:" has 8 characters, so "project:abc" leaves "abc".
    const QString projectId = key2.mid(8);
    // the store is open once the shell exists; OpenData::NotOpen otherwise
    const auto store = OpenData::Current().Store();
    // Stays empty when the project is not in the store or has no area; there is no list to go back
    // to then, and the key is not used.
    std::optional<QString> areaId;
    for (const Sync::Client::ProjectRow& project : store->Projects()) {
        if (project.Id == projectId) {
            areaId = project.AreaId;
            break;
        }
    }
    if (!areaId)
        return false;
    // The area must be selected before the section is focused, because the project's section is
    // looked up in the area's list. The focus then rests on the project just left.
    m_page->Select(QStringLiteral("area:") + *areaId);
    return list->Rows().FocusProjectSection(projectId);
}

} // namespace Quillmere::Tasks::App
