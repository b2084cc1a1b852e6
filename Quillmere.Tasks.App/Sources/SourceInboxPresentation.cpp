/*
 * Turns one page of source items into the rows of the incoming panel, and holds the state that
 * shapes them. Search text, open groups, collapsed groups and the grouping choice are only
 * recorded when they change; the rows follow at the next Sync, which filters the items, updates
 * the selection, rebuilds the rows and then marks them. The source key selects the account's
 * entries in the settings maps, so SetSource has to run before a grouping or collapse choice is
 * stored.
 */
#include "Quillmere.Tasks.App/Sources/SourceInboxPresentation.h"

#include "Quillmere.Tasks.App/Lists/AppSettings.h"
#include "Quillmere.Tasks.App/Sources/SourceInboxDataHost.h"
#include "Quillmere.Tasks.App/Sources/SourceIncomingRows.h"
#include "Quillmere.Tasks.App/Lists/Items.h"
#include "Quillmere.Tasks.Sync.Client/SourceInboxRules.h"

#include <QHash>

#include <algorithm>

namespace Quillmere::Tasks::App::Views {

using Sources::Abstractions::SourceItem;

SourceInboxPresentation::SourceInboxPresentation(AppSettings& settings, SaveFunction save, QObject* parent)
    : QObject(parent), m_settings(settings), m_save(std::move(save)), m_rows(new Views::Items(this))
{
    // The fallback keeps a pointer to the settings, which must outlive this object.
    if (!m_save)
        m_save = [s = &m_settings] { s->Save(); };
}

SourceInboxPresentation::~SourceInboxPresentation() = default;

void SourceInboxPresentation::EnsureMaps()
{
    // Fills only a missing map, so stored choices stay; callers dereference both optionals right
    // after this.
    if (!m_settings.SourceInboxGrouping)
        m_settings.SourceInboxGrouping.emplace();
    if (!m_settings.SourceInboxCollapsedGroups)
        m_settings.SourceInboxCollapsedGroups.emplace();
}

bool SourceInboxPresentation::Grouping() const
{
    return !m_settings.SourceInboxGrouping || m_settings.SourceInboxGrouping->value(m_sourceKey, true);
}

void SourceInboxPresentation::SetSearch(const QString& text, const QStringList& readings)
{
    m_searchText = text;
    m_readings = readings;
}

void SourceInboxPresentation::SetSource(const QString& provider, const QString& account)
{
    EnsureMaps();
    const QString key = SourceInboxDataHost::SourceKey(provider, account);
    // Setting the same account again keeps the selection and the open groups.
    if (key == m_sourceKey)
        return;
    m_sourceKey = key;
    m_expanded.clear();
    m_selection = Sync::Client::SourceInboxSelection();
    m_selection.Sync({});
    while (!m_rows->IsEmpty()) {
        QObject* row = m_rows->At(m_rows->Count() - 1);
        m_rows->RemoveAt(m_rows->Count() - 1);
        // Only rows parented to this object are deleted, and deferred, so a row whose own signal
        // led here isn't destroyed while still running.
        if (row->parent() == this)
            row->deleteLater();
    }
}

void SourceInboxPresentation::SetGrouping(bool grouping)
{
    EnsureMaps();
    m_settings.SourceInboxGrouping->insert(m_sourceKey, grouping);
    // The choice is already in memory when the save runs, so it stays in effect even if the save
    // throws.
    m_save();
}

void SourceInboxPresentation::Sync(const QList<SourceItem>& items)
{
    const bool grouping = Grouping();
    // The search rules refuse a null query; no search is the empty one.
    const QString query = m_searchText.isNull() ? QStringLiteral("") : m_searchText;
    QList<SourceItem> shown = Sync::Client::SourceInboxRules::Search(items, query, m_readings);
    if (IsSearching() && grouping) {
        QHash<QString, int> firstAt;
        for (int i = 0; i < items.size(); ++i)
            if (!firstAt.contains(items[i].AreaId))
                firstAt.insert(items[i].AreaId, i);
        // Orders hits by where their area first appears in the full page, keeping search order
        // inside an area. With page B1, A1, B2 and hits A1, B2, B1, B ranks 0 and A ranks 1,
        // giving B2, B1, A1.
        std::stable_sort(shown.begin(), shown.end(), [&](const SourceItem& a, const SourceItem& b) {
            return firstAt.value(a.AreaId) < firstAt.value(b.AreaId);
        });
    }
    m_shown = shown;
    m_selection.Sync(m_shown);

    QSet<QString> expanded;
    QSet<QString> collapsed;
    // A search opens every group with a hit and ignores the stored collapsed ids without changing
    // them.
    if (IsSearching()) {
        for (const SourceItem& item : std::as_const(m_shown))
            expanded.insert(grouping ? item.AreaId : QString());
    } else {
        expanded = m_expanded;
        if (m_settings.SourceInboxCollapsedGroups) {
            const QStringList ids = m_settings.SourceInboxCollapsedGroups->value(m_sourceKey);
            collapsed = QSet<QString>(ids.begin(), ids.end());
        }
    }
    SourceIncomingRows::Sync(*m_rows, this, m_shown, grouping, expanded, collapsed);
    SyncSelection();
}

int SourceInboxPresentation::SyncSelection()
{
    const QList<SourceItem> selected = m_selection.SelectedItems();
    // Keyed by area and id together, so equal ids in two areas remain separate items.
    Sync::Client::SourceItemPairs keys;
    QHash<QString, int> perGroup;
    for (const SourceItem& item : selected) {
        keys.insert({item.AreaId, item.Id});
        ++perGroup[item.AreaId];
    }
    for (QObject* row : m_rows->Rows()) {
        if (auto* r = qobject_cast<SourceIncomingRow*>(row)) {
            r->SetSelected(keys.contains({r->Item().AreaId, r->Item().Id}));
        } else if (auto* g = qobject_cast<SourceIncomingGroup*>(row)) {
            // Counts come from the selection, not the rows, so selected items without a row still
            // count; a group with none falls back to 0.
            const int count = perGroup.value(g->Id(), 0);
            if (count != g->SelectedCount()) {
                g->SetSelectedCount(count);
                g->UpdateTitle();
            }
        }
    }
    return int(selected.size());
}

int SourceInboxPresentation::IndexOf(const SourceItem& item) const
{
    for (int i = 0; i < m_rows->Count(); ++i)
        if (auto* r = qobject_cast<SourceIncomingRow*>(m_rows->At(i)); r && r->Item() == item)
            return i;
    return -1;
}

int SourceInboxPresentation::Activate(QObject* entry, std::optional<bool> expand)
{
    if (IsSearching())
        return -1;
    if (auto* more = qobject_cast<SourceIncomingMore*>(entry)) {
        m_expanded.insert(more->GroupId());
        return m_rows->IndexOf(more);
    }
    if (auto* header = qobject_cast<SourceIncomingGroup*>(entry)) {
        EnsureMaps();
        auto& map = *m_settings.SourceInboxCollapsedGroups;
        if (!map.contains(m_sourceKey))
            map.insert(m_sourceKey, {});
        QStringList& ids = map[m_sourceKey];
        ids.removeAll(header->Id());
        // Without expand the header toggles: an open group collapses. Removing the id first keeps
        // it listed at most once, even when collapsed twice.
        const bool collapse = expand ? !*expand : header->Expanded();
        if (collapse)
            ids.append(header->Id());
        m_save();
        return -1;
    }
    return -1;
}

void SourceInboxPresentation::Close()
{
    m_expanded.clear();
    m_selection = Sync::Client::SourceInboxSelection();
    // The fresh selection is tied to the last shown items, because the rows are still there.
    m_selection.Sync(m_shown);
    m_searchText.clear();
    m_readings.clear();
}

} // namespace Quillmere::Tasks::App::Views
