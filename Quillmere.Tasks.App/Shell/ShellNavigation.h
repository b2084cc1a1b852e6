#pragma once

#include "Quillmere.Tasks.App/Lists/ListDescriptor.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace Quillmere::Tasks::App {

// What the navigation model asks of the page around it: the sidebar, the header and list area, the
// settings page and the stored selected list. The page implements it with its widgets; tests with a
// recorder. Every call arrives on the UI thread.
class IShellNavigationView {
public:
    virtual ~IShellNavigationView() = default;

    // Whether the sidebar has a row for the key.
    virtual bool HasSidebarItem(const QString& key) const = 0;
    // Whether the sidebar list's selected row is the row of the key.
    virtual bool IsSidebarItemSelected(const QString& key) const = 0;
    // Makes the key's row the sidebar list's selected row and clears the settings entry; the list's
    // selection event then reaches ShellNavigation::OnListSelection.
    virtual void SelectSidebarItem(const QString& key) = 0;
    // Selects the settings entry; its selection event then reaches ShellNavigation::OnPaneSelection.
    virtual void SelectSettingsItem() = 0;
    // Clears the selection of the sidebar list and of the settings entry (a temporary key has no row).
    virtual void ClearSidebarSelection() = 0;
    // Clears the settings entry's selection (a list row was selected).
    virtual void ClearSettingsSelection() = 0;
    // Refills the sidebar; when expandKey is given, the area of that (just created) project is
    // expanded first.
    virtual void FillSidebar(const std::optional<QString>& expandKey) = 0;
    // Recomputes the Today marks; runs before every refill.
    virtual void ObserveToday() = 0;

    // The header, temporary-view chrome and header controls of the key (kind and id split once).
    virtual void ShowHeader(const QString& key, const QString& kind, const QString& id, bool changed) = 0;
    // Binds the list view to the factory's definition of the key, or unbinds and hides it when there is
    // none.
    virtual void Rebind(const QString& kind, const QString& id) = 0;
    // Updates the empty-list mascot, hides the settings page and shows the list area.
    virtual void ShowListArea() = 0;
    // Starts the title edit of the shown list (a project or person just created).
    virtual void BeginTitleEdit() = 0;
    // Scrolls the sidebar until the key's row is in sight (the row of its area when that is collapsed
    // around it); nothing for a key without a row.
    virtual void RevealSidebarItem(const QString& key) = 0;
    // Leaves the list for the settings page: clears the list selection and commits pending notes.
    virtual void LeaveListForSettings() = 0;
    // Closes the source panel, hides the list area and shows the settings page.
    virtual void ShowSettingsPage() = 0;

    // The stored selected list, and storing a new one (saved at once; a failure propagates).
    virtual std::optional<QString> RememberedKey() const = 0;
    virtual void RememberKey(const QString& key) = 0;

    // A focus-trace phase.
    virtual void RecordPhase(const QString& phase) = 0;
};

// The shell page's navigation: everything the page shows follows from the current key. Select turns a
// key into a sidebar selection, the selection reaches Show, and Show renews the header and rebinds the
// list when the key names another list than the bound one, pushing the previous bound key on a back
// stack of at most MaxBackStack keys. Holds no widget; the page drives it and answers through
// IShellNavigationView. UI thread only.
class ShellNavigation {
public:
    static constexpr int MaxBackStack = 20;

    static inline const QString SettingsKey = QStringLiteral("settings");
    static inline const QString InboxKey = QStringLiteral("list:inbox");

    explicit ShellNavigation(IShellNavigationView& view);

    ShellNavigation(const ShellNavigation&) = delete;
    ShellNavigation& operator=(const ShellNavigation&) = delete;

    // The key shown now; "settings" while the settings page shows; "list:inbox" at first.
    const QString& CurrentKey() const { return m_currentKey; }
    // The key whose list is bound; for search lists the latest search key.
    const std::optional<QString>& BoundKey() const { return m_boundKey; }
    // The list a write is making or moving (ExpectList): the key a Rebuild is asked for until the write
    // has run and a rebuild has selected the list or given it up.
    const std::optional<QString>& PendingKey() const { return m_pendingKey; }
    // The key whose title edit starts as soon as Show reaches it; it goes with its pending key.
    const std::optional<QString>& RenameKey() const { return m_renameKey; }
    // Previous bound keys, oldest first.
    const QStringList& BackStack() const { return m_backStack; }
    bool Rebuilding() const { return m_rebuilding; }
    bool GoingBack() const { return m_goingBack; }

    // "list:" + the list's Key.
    static QString Key(const ListDescriptor& list);

    // The key a refill is asked for: the pending key, else the current key.
    QString RebuildKey() const;

    // A write just posted makes or moves the key's list, which is to be selected once the write has run
    // (rename: its title edit starts then). Replaces any list expected before.
    void ExpectList(const QString& key, bool rename);
    // The write behind an expected list has run (ran false: it failed). A failed write gives the list
    // up; otherwise a rebuild selects the list, or gives it up when the sidebar has no row for it (a
    // moved project that is not open). Nothing for a key no longer expected.
    void ListWritten(const QString& key, bool ran);

    // Refills the sidebar and selects the key again. While the key is that of a list whose write has not
    // run yet, the list shown stays, and the key waits for the rebuild after the write.
    void Rebuild(const QString& key);
    // Navigates to a key of any kind, or "settings"; the sidebar shows the key's row.
    void Select(const QString& key);
    // The same for a row the user picked in the sidebar: the list stays where it is under the pointer.
    void SelectPicked(const QString& key);
    // Shows a key of the form kind ":" id; never "settings".
    void Show(const QString& key);
    // The newest back-stack key that still has a sidebar row is selected; false when none is left.
    bool GoBack();
    // The built-in list at the index of Lists::All; false (and nothing changes) outside 0 to 6.
    bool SelectShortcutList(int index);
    // "list:" + the list's Key; a null list fails with an argument-null error naming "list".
    void SelectList(const ListDescriptor* list);
    // Stores the current key as the selected list unless it is temporary or already stored.
    void Remember();

    // The sidebar list's selection event with the selected row's key (empty when the row carries none).
    void OnListSelection(const QString& key);
    // The navigation pane's selection event: whether the settings entry is selected, else the key of
    // the selected row, if any.
    void OnPaneSelection(bool settingsSelected, const std::optional<QString>& key);

private:
    void SelectKey(const QString& key, bool reveal);
    // Selects the key again as a rebuild does: no navigation of the user's, and the sidebar stays put.
    void Refresh(const QString& key);
    void ShowSettings();
    // A user's own navigation away from the shown list, while a list is expected, gives that list up.
    void LeaveExpectedList(const QString& key);
    void ForgetExpectedList();

    IShellNavigationView& m_view;
    QString m_currentKey = InboxKey;
    std::optional<QString> m_boundKey;
    std::optional<QString> m_pendingKey;
    std::optional<QString> m_renameKey;
    bool m_pendingWritten = false;
    QStringList m_backStack;
    bool m_rebuilding = false;
    // Set while a rebuild selects a key again: the selection it causes is no navigation of the user's.
    bool m_refreshing = false;
    bool m_goingBack = false;
};

} // namespace Quillmere::Tasks::App
