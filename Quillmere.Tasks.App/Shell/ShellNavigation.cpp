#include "Quillmere.Tasks.App/Shell/ShellNavigation.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.App/Lists/ListKey.h"
#include "Quillmere.Tasks.App/Lists/Lists.h"
#include "Quillmere.Tasks.App/Lists/TemporaryViews.h"

#include <QScopeGuard>

namespace Quillmere::Tasks::App {

namespace {

const QString SearchPrefix = QStringLiteral("search:");

QString TrueFalse(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

} // namespace

ShellNavigation::ShellNavigation(IShellNavigationView& view) : m_view(view) {}

QString ShellNavigation::Key(const ListDescriptor& list)
{
    return QStringLiteral("list:") + list.Key;
}

QString ShellNavigation::RebuildKey() const
{
    return m_pendingKey.value_or(m_currentKey);
}

void ShellNavigation::ExpectList(const QString& key, bool rename)
{
    m_pendingKey = key;
    m_pendingWritten = false;
    m_renameKey = rename ? std::optional<QString>(key) : std::nullopt;
}

void ShellNavigation::ListWritten(const QString& key, bool ran)
{
    if (m_pendingKey != key)
        return;
    if (!ran) {
        ForgetExpectedList();
        return;
    }
    m_pendingWritten = true;
    // The writer's own refresh follows only a write that changed the store: the list is not left waiting
    // for it.
    Rebuild(key);
}

void ShellNavigation::Rebuild(const QString& key)
{
    m_view.RecordPhase(QStringLiteral("Rebuild.Begin"));
    m_view.ObserveToday();
    {
        m_rebuilding = true;
        const auto reset = qScopeGuard([this] { m_rebuilding = false; });
        m_view.FillSidebar(m_renameKey && *m_renameKey == key ? std::optional<QString>(key) : std::nullopt);
        m_view.RecordPhase(QStringLiteral("Rebuild.SidebarFilled"));
    }
    const bool expected = m_pendingKey && *m_pendingKey == key;
    if (expected && m_pendingWritten) {
        // Its write has run: the list is selected now, or given up when the sidebar has no row for it.
        m_pendingKey.reset();
        m_pendingWritten = false;
        const auto forget = qScopeGuard([this, key] {
            // Its title edit started as Show reached it, or the list was given up: never on a later visit.
            if (m_renameKey == key)
                m_renameKey.reset();
        });
        if (m_view.HasSidebarItem(key))
            SelectKey(key, true);
        else
            Refresh(m_currentKey);
    } else {
        // A rebuild that an earlier write queued may run before the expected list's own write: the list
        // shown stays, and the expected one waits for the rebuild after its write.
        Refresh(expected ? m_currentKey : key);
    }
    m_view.RecordPhase(QStringLiteral("Rebuild.Selected"));
}

void ShellNavigation::Select(const QString& key)
{
    SelectKey(key, true);
}

void ShellNavigation::SelectPicked(const QString& key)
{
    SelectKey(key, false);
}

void ShellNavigation::Refresh(const QString& key)
{
    m_refreshing = true;
    const auto reset = qScopeGuard([this] { m_refreshing = false; });
    SelectKey(key, false);
}

void ShellNavigation::SelectKey(const QString& key, bool reveal)
{
    if (key == SettingsKey) {
        m_view.SelectSettingsItem();
        return;
    }
    if (TemporaryViews::IsTemporary(key)) {
        {
            m_rebuilding = true;
            const auto reset = qScopeGuard([this] { m_rebuilding = false; });
            m_view.ClearSidebarSelection();
        }
        Show(key);
        return;
    }
    // A list that no longer exists (a deleted project, a stale remembered key) falls back to the Inbox.
    const QString target = m_view.HasSidebarItem(key) ? key : InboxKey;
    if (m_view.IsSidebarItemSelected(target))
        Show(target);
    else
        m_view.SelectSidebarItem(target);
    if (reveal)
        m_view.RevealSidebarItem(target);
}

void ShellNavigation::Show(const QString& key)
{
    LeaveExpectedList(key);
    // A new search text keeps the bound search list: it takes the text as its query instead.
    bool changed = key != m_boundKey;
    if (changed && m_boundKey && key.startsWith(SearchPrefix) && m_boundKey->startsWith(SearchPrefix))
        changed = false;
    if (changed && m_boundKey && !m_goingBack) {
        m_backStack.append(*m_boundKey);
        while (m_backStack.size() > MaxBackStack)
            m_backStack.removeFirst();
    }
    m_currentKey = key;
    const ListKey parts = ListKey::Split(key);
    m_view.ShowHeader(key, parts.Kind, parts.Id, changed);
    if (key.startsWith(SearchPrefix))
        m_boundKey = key;
    if (changed) {
        m_boundKey = key;
        m_view.Rebind(parts.Kind, parts.Id);
    }
    m_view.ShowListArea();
    Remember();
    if (m_renameKey && *m_renameKey == key) {
        m_renameKey.reset();
        m_view.BeginTitleEdit();
    }
}

bool ShellNavigation::GoBack()
{
    std::optional<QString> key;
    while (!key) {
        if (m_backStack.isEmpty())
            return false;
        QString candidate = m_backStack.takeLast();
        // Temporary keys have no sidebar row; keys of deleted projects and areas have lost theirs.
        if (!TemporaryViews::IsTemporary(candidate) && m_view.HasSidebarItem(candidate))
            key = std::move(candidate);
    }
    m_goingBack = true;
    const auto reset = qScopeGuard([this] { m_goingBack = false; });
    Select(*key);
    return true;
}

bool ShellNavigation::SelectShortcutList(int index)
{
    const QList<ListDescriptor>& all = Lists::All();
    if (index < 0 || index >= all.size())
        return false;
    Select(Key(all[index]));
    return true;
}

void ShellNavigation::SelectList(const ListDescriptor* list)
{
    if (list == nullptr)
        throw Foundation::ArgumentNullException(QStringLiteral("list"));
    Select(Key(*list));
}

void ShellNavigation::Remember()
{
    if (TemporaryViews::IsTemporary(m_currentKey))
        return;
    // Show runs after every settled write; storing only a changed key keeps the settings file from
    // being rewritten after every edit.
    if (m_view.RememberedKey() == m_currentKey)
        return;
    m_view.RememberKey(m_currentKey);
}

void ShellNavigation::OnListSelection(const QString& key)
{
    if (m_rebuilding)
        return;
    m_view.ClearSettingsSelection();
    Show(key.isEmpty() ? InboxKey : key);
}

void ShellNavigation::OnPaneSelection(bool settingsSelected, const std::optional<QString>& key)
{
    m_view.RecordPhase(QStringLiteral("Sidebar.Selection settings=") + TrueFalse(settingsSelected) +
                       QStringLiteral("; rebuilding=") + TrueFalse(m_rebuilding));
    if (m_rebuilding)
        return;
    if (settingsSelected)
        ShowSettings();
    else if (key)
        Show(key->isEmpty() ? InboxKey : *key);
}

void ShellNavigation::ShowSettings()
{
    LeaveExpectedList(SettingsKey);
    // The bound key and the bound list stay: returning to that list neither rebinds nor pushes.
    m_view.LeaveListForSettings();
    m_currentKey = SettingsKey;
    m_view.ShowSettingsPage();
    m_view.RecordPhase(QStringLiteral("Sidebar.SettingsShown"));
    Remember();
}

void ShellNavigation::LeaveExpectedList(const QString& key)
{
    // The user went elsewhere before the list was written: their choice stands, and the list does not
    // take the page back when its write lands.
    if (!m_refreshing && m_pendingKey && key != *m_pendingKey && key != m_currentKey)
        ForgetExpectedList();
}

void ShellNavigation::ForgetExpectedList()
{
    m_pendingKey.reset();
    m_pendingWritten = false;
    m_renameKey.reset();
}

} // namespace Quillmere::Tasks::App
