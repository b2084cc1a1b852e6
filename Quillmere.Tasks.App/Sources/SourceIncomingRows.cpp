/*
 * Keeps the panel's row collection in step with the waiting items while reusing row objects. Sync
 * indexes the present rows by key, asks for the groups to show, lines up old and new row objects
 * in the wanted order and hands that list to Reconcile, which edits the collection step by step.
 * The row objects hold their title and report changed members by name, so a view can refresh a
 * reused row in place.
 */
#include "Quillmere.Tasks.App/Sources/SourceIncomingRows.h"

#include "Quillmere.Tasks.App/Lists/Reconcile.h"
#include "Quillmere.Tasks.App/Sources/SourceInboxDataHost.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.App/Lists/Items.h"
#include "Quillmere.Tasks.Sync.Client/SourceInboxRules.h"

#include <QHash>
#include <QLocale>

namespace Quillmere::Tasks::App {

using Sources::Abstractions::SourceItem;

namespace {

QString TitleOf(const SourceItem& item)
{
    return item.Title.trimmed().isEmpty() ? Strings::Get(QStringLiteral("SourceInbox_Untitled")) : item.Title;
}

} // namespace

SourceIncomingRow::SourceIncomingRow(SourceItem item, QObject* parent)
    : SourceInboxEntry(parent), m_item(std::move(item))
{
    // Reads m_item, because the parameter has already been moved from.
    m_title = TitleOf(m_item);
}

QUrl SourceIncomingRow::SafeUrl(const QUrl& url)
{
    // The scheme is compared without regard to case, and an address without a host is refused even
    // when its scheme is right.
    if (!url.isValid() || url.isRelative() || url.scheme().compare(u"https", Qt::CaseInsensitive) != 0 ||
        url.host().isEmpty())
        return {};
    return url;
}

QUrl SourceIncomingRow::Url() const
{
    return SafeUrl(m_item.Url);
}

QString SourceIncomingRow::Subtitle() const
{
    const QString group = m_item.Group.value_or(QString());
    if (!m_item.Due)
        return group;
    return Strings::Format(QStringLiteral("SourceInbox_Due"),
                           {group, QLocale().toString(m_item.Due->ToQDate(), QLocale::ShortFormat)});
}

void SourceIncomingRow::SetSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    // IsSelected changes along with the opacity but is not reported under its own name.
    Notify(QStringLiteral("SelectionOpacity"));
}

SourceIncomingGroup::SourceIncomingGroup(QString id, QObject* parent) : SourceInboxEntry(parent), m_id(std::move(id)) {}

QString SourceIncomingGroup::Glyph() const
{
    return m_expanded ? QString(QChar(0xE70D)) : QString(QChar(0xE76C));
}

void SourceIncomingGroup::Update(const QString& name, std::int32_t count, bool expanded)
{
    const QString countText = Strings::Format(QStringLiteral("SourceInbox_GroupCount"), {name, count});
    // m_updated lets the first call through even if its values equal the initial ones. Later calls
    // with the same text and flag raise nothing.
    if (m_updated && countText == m_countText && expanded == m_expanded)
        return;
    m_updated = true;
    m_countText = countText;
    m_expanded = expanded;
    UpdateTitle();
    Notify(QStringLiteral("Glyph"));
}

void SourceIncomingGroup::UpdateTitle()
{
    // SetSelectedCount only stores its number, so UpdateTitle must be called after it for the
    // title to follow. At 0 selected the title falls back to the plain count text.
    const QString title = m_selectedCount > 0 ? Strings::Format(QStringLiteral("SourceInbox_GroupSelectedCount"),
                                                                {m_countText, m_selectedCount})
                                              : m_countText;
    if (title == m_title)
        return;
    m_title = title;
    Notify(QStringLiteral("Title"));
}

SourceIncomingMore::SourceIncomingMore(QString groupId, QObject* parent)
    : SourceInboxEntry(parent), m_groupId(std::move(groupId))
{
}

void SourceIncomingMore::SetHiddenCount(std::int32_t hidden)
{
    // The count starts at -1, so the first call sets a title even for 0.
    if (hidden == m_hidden)
        return;
    m_hidden = hidden;
    m_title = Strings::Format(QStringLiteral("SourceInbox_ShowMore"), {hidden});
    Notify(QStringLiteral("Title"));
}

void SourceIncomingRows::Sync(Views::Items& rows, QObject* owner, const QList<SourceItem>& items, bool grouping,
                              const QSet<QString>& expanded, const QSet<QString>& collapsed)
{
    // Items are keyed by area and id together, so equal ids in two areas keep separate rows.
    QHash<Sync::Client::SourceItemPair, SourceIncomingRow*> itemRows;
    QHash<QString, SourceIncomingGroup*> headers;
    QHash<QString, SourceIncomingMore*> mores;
    for (QObject* row : rows.Rows()) {
        if (auto* r = qobject_cast<SourceIncomingRow*>(row))
            itemRows.insert({r->Item().AreaId, r->Item().Id}, r);
        else if (auto* g = qobject_cast<SourceIncomingGroup*>(row))
            headers.insert(g->Id(), g);
        else if (auto* m = qobject_cast<SourceIncomingMore*>(row))
            mores.insert(m->GroupId(), m);
    }

    const QList<Sync::Client::SourceInboxGroup> groups =
        Sync::Client::SourceInboxGroups::Preview(items, grouping, expanded, collapsed);
    const bool showHeaders = grouping && groups.size() > 1;

    QList<QObject*> wanted;
    for (const Sync::Client::SourceInboxGroup& group : groups) {
        const bool isCollapsed = showHeaders && collapsed.contains(group.Id);
        if (showHeaders) {
            SourceIncomingGroup* header = headers.value(group.Id);
            if (!header)
                header = new SourceIncomingGroup(group.Id, owner);
            header->Update(group.Name, group.TotalCount, !isCollapsed);
            wanted.append(header);
        }
        if (group.Items) {
            for (const SourceItem& item : *group.Items) {
                SourceIncomingRow* row = itemRows.value({item.AreaId, item.Id});
                // The contains test covers a repeated item: the first copy reuses the old row and
                // the second gets a new one, since one object must not stand in the list twice.
                if (!row || !(row->Item() == item) || wanted.contains(row))
                    row = new SourceIncomingRow(item, owner);
                wanted.append(row);
            }
        }
        if (!isCollapsed && group.HiddenCount() >= 1) {
            SourceIncomingMore* more = mores.value(group.Id);
            if (!more)
                more = new SourceIncomingMore(group.Id, owner);
            more->SetHiddenCount(group.HiddenCount());
            wanted.append(more);
        }
    }

    // The old list is copied before the edits, as afterwards the rows that left could no longer be
    // found. Rows with another parent are not deleted, and deleteLater spares a row whose signal
    // may still be running.
    const QList<QObject*> before = rows.Rows();
    Reconcile(rows, wanted);
    for (QObject* row : before)
        if (!rows.Contains(row) && row->parent() == owner)
            row->deleteLater();
}

void SourceIncomingRows::Reconcile(Views::Items& rows, const QList<QObject*>& newRows)
{
    const QList<ReconcileStep> steps =
        App::Reconcile<QObject*, QObject*>(rows.Rows(), newRows, [](QObject* const& row) { return row; });
    // The steps must run in the given order, as each index applies to the collection as the
    // earlier steps left it. Wanted is different: it points into newRows.
    for (const ReconcileStep& step : steps) {
        if (const auto* remove = std::get_if<ReconcileRemove>(&step))
            rows.RemoveAt(int(remove->Index));
        else if (const auto* insert = std::get_if<ReconcileInsert>(&step))
            rows.Insert(int(insert->Index), newRows.at(insert->Wanted));
        else if (const auto* move = std::get_if<ReconcileMove>(&step))
            rows.Move(int(move->From), int(move->To));
    }
}

} // namespace Quillmere::Tasks::App
