#pragma once

#include "Quillmere.Tasks.App/Lists/ListDefinition.h"
#include "Quillmere.Tasks.App/Lists/ListOrder.h"

#include <QHash>
#include <QList>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <span>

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
    // Every row of the list, those past a group's cut too, as last built or patched: the loose rows,
    // then group by group, each in its order. The bar offers the tags of all of them, and a picked tag
    // stays picked while one of them carries it.
    QList<Sync::Client::TodoRow> TagSourceRows(const ListEntries& entries) const override;
    // Its patch reports the rows it takes out of them and puts in.
    bool TagSourceRowsAreEntries() const override { return false; }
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
    // counts only the rest of those. A selected tag that no row of the list carries filters nothing.
    ListEntries Build(Foundation::Date today, const Foundation::Culture* culture) override;

private:
    struct Groups;
    // Where the rows of one group stand among m_rows.
    struct Span {
        qsizetype Begin = 0;
        qsizetype Size = 0;
    };
    // The rows a list shows of one group by its key ("" for the loose rows).
    using RowsOfGroup = std::function<std::span<const Sync::Client::TodoRow>(const QString& key)>;

    // The loose rows, then each group's section in the groups' order.
    ListEntries Lay(const Groups& groups, const RowsOfGroup& rowsOf, ProjectFractions& fractions) const;
    // The group's header, its first rows (all once expanded) and the link to the rest; none without rows.
    ListEntries Section(const HeaderEntry& header, std::span<const Sync::Client::TodoRow> rows) const;

    // Every row of the group among m_rows.
    std::span<const Sync::Client::TodoRow> RowsOf(const QString& key) const;
    // A patch's edits of m_rows, each keeping every group's span in step. LeaveGroup answers the row of
    // the group with the id as it stood; it takes a loose row out, while a group's row stays until the
    // patch replaces that group whole, as it does every group a written row leaves.
    std::optional<Sync::Client::TodoRow> LeaveGroup(const QString& group, const QString& todoId);
    void InsertLoose(const Sync::Client::TodoRow& row);
    // Moves the rows after the group once, by the difference in size, and writes the group's rows in
    // its place.
    void ReplaceGroup(const QString& group, const QList<Sync::Client::TodoRow>& rows);
    // Moves every group but the one named that begins at or after the index by the count.
    void Shift(qsizetype from, qsizetype by, const QString& except);

    std::shared_ptr<Sync::Client::LocalStore> m_store;
    QSet<QString> m_expanded;
    // The group of every to-do of the list as last built or patched, by id ("" for the loose rows): the
    // group a held-back row leaves is known without reading the list.
    QHash<QString, QString> m_groupOf;
    // Every row of the list as last built or patched, those past a group's cut too, group by group: the
    // loose rows first, then each group's rows in the groups' order (m_groupKeys), each group in its
    // order. One list, so the bar's source rows are handed out without a copy.
    QList<Sync::Client::TodoRow> m_rows;
    // Where each group with rows stands among them, by key ("" for the loose rows).
    QHash<QString, Span> m_spans;
    QStringList m_groupKeys;
};

} // namespace Quillmere::Tasks::App::Views
