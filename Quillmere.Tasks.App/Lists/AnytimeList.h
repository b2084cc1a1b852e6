#pragma once

#include "Quillmere.Tasks.App/Lists/ListDefinition.h"
#include "Quillmere.Tasks.App/Lists/ListOrder.h"

#include <QHash>
#include <QList>

#include <memory>
#include <optional>

namespace Quillmere::Tasks::Sync::Client {
class LocalStore;
}

namespace Quillmere::Tasks::App::Views {

class ProjectFractions;

// Anytime: everything that can be done now. Loose to-dos first, then one group for each area and project
// in the store's order; a group shows its first three rows and a link to the rest until the link is
// followed, which lasts as long as this definition.
class AnytimeList final : public ListDefinition {
    Q_OBJECT

public:
    // How many rows a group shows before its link.
    static constexpr int ShortGroupRows = 3;

    // A null store fails with ArgumentNullException ("store").
    explicit AnytimeList(std::shared_ptr<Sync::Client::LocalStore> store, QObject* parent = nullptr);

    static TodoListOptions DefaultOptions();
    // The order of the loose rows without a project, heading or area of their own, which the store's
    // Anytime order comes down to among them and which both the full read and the patch follow: rank,
    // then id.
    static const ListOrder& Order() { return ListOrder::ByRank(); }

    // The group keys whose rows are all shown.
    const QSet<QString>& ExpandedGroups() const { return m_expanded; }

    TodoListOptions Options() const override { return DefaultOptions(); }
    Views::RowView RowView() const override { return Views::RowView::Anytime; }
    bool SupportsTagFilter() const override { return true; }
    // The rows the list shows without its tag filter.
    QList<Sync::Client::TodoRow> TagSourceRows(const ListEntries& entries) const override;
    // "more:" + group key shows all rows of that group and raises Changed the first time; other keys do
    // nothing. A null key fails with ArgumentNullException ("key").
    void GroupLinkInvoked(const QString& groupKey) override;
    // Under a project's header into that project, under an area's header into that area, else out of the
    // Inbox with no owner.
    Sync::Client::Commands::NewTodoPlace NewTodoPlaceIn(const std::optional<QString>& groupKey) const override;
    bool EntriesFollowStore() const override { return true; }
    bool TextsStayInOwnRow() const override { return true; }
    // A written to-do among the loose rows is put in the list's order; the group of a project or area it left or
    // joined is read again through that container's index (its rows, header and link), and every
    // project header takes its progress now.
    bool PatchEntries(EntryEdits& edits, const QStringList& todoIds, Foundation::Date today,
                      const Foundation::Culture* culture) override;
    // Under a tag filter a group is cut to its first rows among those the filter keeps, and its link
    // counts only the rest of those.
    ListEntries Build(Foundation::Date today, const Foundation::Culture* culture) override;

private:
    struct Groups;

    // The loose rows, then each group's section in the groups' order.
    ListEntries Lay(const Groups& groups, const QHash<QString, QList<Sync::Client::TodoRow>>& rowsOf,
                    ProjectFractions& fractions) const;

    // The group's header, its first rows (all once expanded) and the link to the rest; none without rows.
    ListEntries Section(const HeaderEntry& header, const QList<Sync::Client::TodoRow>& rows) const;

    std::shared_ptr<Sync::Client::LocalStore> m_store;
    QSet<QString> m_expanded;
    // The group of every to-do of the list as last built or patched, by id ("" for the loose rows): the
    // group a held-back row leaves is known without reading the list.
    QHash<QString, QString> m_groupOf;
    // The rows the last Build would have shown without its tag filter; none when it filtered nothing.
    std::optional<QList<Sync::Client::TodoRow>> m_filteredSource;
};

} // namespace Quillmere::Tasks::App::Views
