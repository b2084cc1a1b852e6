#pragma once

#include "Quillmere.Tasks.App/Shell/ShellNavigation.h"
#include "Quillmere.Tasks.App/Shell/ShellSeam.h"
#include "Quillmere.Tasks.App/Shell/ShellTaskLinks.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QStackedWidget;
class QToolButton;

namespace Quillmere::Foundation {
class TimeProvider;
}

namespace Quillmere::Tasks::App {

class QuickFindHost;
class PaneContainer;
class ShellCommandBar;
class ShellQuickFind;
class ShellDay;
class ShellHeader;
class ShellViews;
class SettingsPage;
class Sidebar;
class SidebarItem;
namespace Controls {
class IContentDialogService;
}
namespace Platform {
class UiDispatcher;
}
namespace Views {
class ListDefinition;
class SourceInboxPanel;
class TodoListView;
} // namespace Views

// The one page of the main window: the pane with the sidebar and the settings entry, and beside it the
// list area (header, list view, empty-list text) or the settings page. Everything it shows follows from
// the current key (ShellNavigation): Select turns a key into a sidebar selection, the selection reaches
// Show, and Show renews the header and rebinds the list view when the key names another list. After
// every settled store write the sidebar asks for a Rebuild, which refills it and selects the key again.
//
// Built once the store is open (OpenData::NotOpen otherwise); the constructor ends with the Rebuild of
// the remembered list, so the first list shows before the first frame. UI thread only.
class ShellPage final : public QWidget, public IShellPage, private IShellNavigationView {
    Q_OBJECT

public:
    // The time provider gives today's date (the system clock when none).
    explicit ShellPage(std::shared_ptr<Foundation::TimeProvider> time = {}, QWidget* parent = nullptr);
    ~ShellPage() override;

    // ---- IShellPage ----
    QWidget* Widget() override { return this; }
    QString CurrentKey() const override { return m_navigation.CurrentKey(); }
    void SuspendForRestore() override;
    void SetEnabled(bool enabled) override { setEnabled(enabled); }
    bool IsEnabled() const override { return isEnabled(); }
    bool IsPaneOpen() const override;
    // Opens or closes the pane through PaneToggle (animated while shown; a request during a
    // transition waits for its end). IsPaneOpen answers the requested state at once.
    void SetPaneOpen(bool open) override;
    void FocusHome(const QString& reason) override;
    void SetRestoreCallback(RestoreCallback callback) override;
    void SetPaneToggle(std::function<bool()> toggle) override { m_paneToggle = std::move(toggle); }

    // ---- navigation ----
    void Select(const QString& key) { m_navigation.Select(key); }
    void Rebuild(const QString& key) { m_navigation.Rebuild(key); }
    // Shows a key of the form kind ":" id (never "settings"); the sidebar's selection reaches it.
    void Show(const QString& key) { m_navigation.Show(key); }
    // Binds the list view to the factory's definition of the key, or unbinds and hides it.
    void Rebind(const QString& kind, const QString& id) override;
    bool GoBack() { return m_navigation.GoBack(); }
    bool SelectShortcutList(int index) { return m_navigation.SelectShortcutList(index); }
    void SelectList(const ListDescriptor* list) { m_navigation.SelectList(list); }
    void Remember() { m_navigation.Remember(); }
    // The day timer's new day: a rebuild of the pending or current key, then a refresh of the list.
    void OnNewDay();
    // A new project in the area, selected (and its title edited) by the rebuild after it is written;
    // answers its key ("project:" + id).
    QString NewProjectInArea(const QString& areaId);
    // Moves the project into the area (none: out of any area), expands that area in the sidebar and
    // selects the project at the rebuild after the move.
    void MoveProjectTo(const QString& projectId, const std::optional<QString>& areaId);

    // ---- accelerators ----
    // The page's keyboard accelerators, registered by the keyboard layer (ShellShortcuts). Each answers
    // whether it took the key; an unhandled key travels on. "Free" means that focus is not in a text
    // input of the page, where the key belongs to the text.
    // Back: GoBack.
    bool OnBackAccelerator();
    // When free, quick find is closed and the list shows: reveals the selected to-do's parent list.
    bool OnParentListAccelerator();
    // When free: a new project (as the new-list menu's item), always handled.
    bool OnNewProjectAccelerator();
    // When free and the list shows: a new heading draft.
    bool OnNewHeadingAccelerator();
    // When free and the list shows: a heading made from the selected to-dos.
    bool OnHeadingFromSelectionAccelerator();
    // When free: the header's title edit of the shown project, area or person.
    bool OnRenameAccelerator();
    // When free: the settings page's tags flyout at the title; handled.
    bool OnTagsAccelerator();
    // Always handled: moves the completed items into the logbook; a failure shows in the info bar.
    bool OnLogCompletedAccelerator();
    // When free and quick find is closed: opens it with an empty query; handled.
    bool OnQuickFindAccelerator();
    // Ctrl+Alt+Enter: opens the selected to-do's first web link when the command is the page's.
    bool OnOpenLinkAccelerator();
    // What the open-link command finds on the page now.
    TaskLinkContext LinkContext() const;
    ShellTaskLinks& TaskLinks() const { return *m_links; }
    // Replaces the system launcher of web links (tests); null: the system's again.
    void SetUrlLauncher(IUrlLauncher* launcher);
    ShellQuickFind& QuickFind() const { return *m_quickFind; }

    // ---- command bar and menus ----
    // The command bar's states from the list view's selection and open card: When needs a selected
    // to-do; Move a movable selection and no new card; Delete no new card; Move's label counts two or
    // more selected to-dos; New to-do a list that creates here.
    void OnListSelectedRowChanged();
    // A card opened or closed: the card layout (Move, Delete, More) or the list layout (New to-do,
    // New heading, When, Move); then the states.
    void OnListExpandedChanged();
    void OnNewTodo();
    void OnNewHeading();
    void OnWhen();
    void OnMove();
    void OnDelete();
    void OnMoreChecklist();
    void OnMoreRepeat();
    void OnMoreDuplicate();
    // A new project in the current key's area; selected and renamed once written.
    void OnNewProject();
    // A new area, selected once written; no rename starts.
    void OnNewArea();
    // A new person, selected and renamed once written.
    void OnNewPerson();
    // Moves the completed items into the logbook; a failure shows in the info bar.
    void OnLogCompleted();
    // A search list's box: selects "search:" + text (the bound search list takes the new query).
    void OnSearchFieldTextChanged(const QString& text);
    // Where the header's and command bar's failures show.
    void SetDialogs(std::shared_ptr<Controls::IContentDialogService> dialogs);

    ShellCommandBar* CommandBar() const { return m_commandBar; }
    // The new-to-do button (the NewTodo accelerator's and the new-to-do drag's source).
    QToolButton* NewTodoButton() const;
    // The six menu items that show their command's chord text.
    QAction* LogCompletedItem() const;
    QAction* RenameItem() const;
    QAction* NewProjectItem() const;
    QAction* MoreChecklistItem() const;
    QAction* MoreRepeatItem() const;
    QAction* MoreDuplicateItem() const;

    // Whether focus is in a text input of the page (the title editor, the notes, the search box, a
    // card's fields).
    bool FocusIsInTextInput() const;

    // Whether the list area and the list view show (not the settings page, a list is bound).
    bool IsListShown() const;

    // ---- parts ----
    ShellNavigation& Navigation() { return m_navigation; }
    const ShellNavigation& Navigation() const { return m_navigation; }
    Sidebar* SidebarList() const { return m_sidebar; }
    SidebarItem* SettingsItem() const { return m_settingsItem; }
    bool IsSettingsSelected() const { return m_settingsSelected; }
    ShellHeader* Header() const { return m_header; }
    ShellViews& ListViews() const { return *m_views; }
    Views::TodoListView* TodoList() const { return m_list; }
    Views::ListDefinition* BoundDefinition() const { return m_definition.get(); }
    const std::optional<QString>& EmptyGlyph() const { return m_emptyGlyph; }
    QWidget* Pane() const { return m_pane; }
    // The animated container around the pane (PaneToggle opens and closes it).
    PaneContainer* PaneView() const { return m_paneView; }
    QWidget* ListArea() const { return m_listArea; }
    // The settings page, built when first asked for (shown, or its tags opened): a start shows a list.
    SettingsPage* Settings() const;
    // The settings page when it was built, else none.
    SettingsPage* SettingsIfBuilt() const { return m_settingsPage; }
    QStackedWidget* ContentStack() const { return m_stack; }
    const RestoreCallback& Restore() const { return m_restore; }
    // The day timer, started with the page and running from its first painted frame.
    ShellDay& Day() const { return *m_day; }

private:
    // ---- IShellNavigationView ----
    bool HasSidebarItem(const QString& key) const override;
    bool IsSidebarItemSelected(const QString& key) const override;
    void SelectSidebarItem(const QString& key) override;
    void SelectSettingsItem() override;
    void ClearSidebarSelection() override;
    void ClearSettingsSelection() override;
    void FillSidebar(const std::optional<QString>& expandKey) override;
    void ObserveToday() override;
    void ShowHeader(const QString& key, const QString& kind, const QString& id, bool changed) override;
    void ShowListArea() override;
    void BeginTitleEdit() override;
    void RevealSidebarItem(const QString& key) override;
    void LeaveListForSettings() override;
    void ShowSettingsPage() override;
    std::optional<QString> RememberedKey() const override;
    void RememberKey(const QString& key) override;
    void RecordPhase(const QString& phase) override;

    // Runs the write of a new or moved list (handed the callback the writer calls at the job's end) and
    // expects the list it answers the key of: the navigation selects it once the job has run, or gives
    // it up when the job failed. Answers the key.
    QString ExpectList(const std::function<QString(std::function<void(bool)>)>& write, bool rename);
    void UpdateMascot();
    // Makes the incoming panel once a source account is connected (before that it would show nothing).
    void MakeSourcesPanelWhenConnected();
    // The settings page changed how Today groups: a shown Today list rebuilds.
    void OnGroupTodayChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:

    std::shared_ptr<Foundation::TimeProvider> m_time;
    ShellNavigation m_navigation;
    QWidget* m_pane = nullptr;
    Sidebar* m_sidebar = nullptr;
    SidebarItem* m_settingsItem = nullptr;
    bool m_settingsSelected = false;
    QStackedWidget* m_stack = nullptr;
    QWidget* m_listArea = nullptr;
    ShellHeader* m_header = nullptr;
    Views::TodoListView* m_list = nullptr;
    Views::SourceInboxPanel* m_sources = nullptr;
    std::uint64_t m_sourcesToken = 0;
    mutable SettingsPage* m_settingsPage = nullptr;
    std::unique_ptr<ShellViews> m_views;
    std::unique_ptr<Views::ListDefinition> m_definition;
    std::optional<QString> m_emptyGlyph;
    RestoreCallback m_restore;
    std::function<bool()> m_paneToggle;
    bool m_suspended = false;
    std::unique_ptr<Platform::UiDispatcher> m_ui;
    std::unique_ptr<ShellDay> m_day;
    ShellCommandBar* m_commandBar = nullptr;
    PaneContainer* m_paneView = nullptr;
    std::unique_ptr<ShellQuickFind> m_quickFind;
    DesktopUrlLauncher m_desktopLauncher;
    std::unique_ptr<ShellTaskLinks> m_links;
};

} // namespace Quillmere::Tasks::App
