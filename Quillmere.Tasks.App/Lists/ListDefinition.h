#pragma once

#include "Quillmere.Foundation/Culture.h"
#include "Quillmere.Foundation/Date.h"
#include "Quillmere.Tasks.App/Lists/ListEntries.h"
#include "Quillmere.Tasks.App/Lists/RowView.h"
#include "Quillmere.Tasks.App/Lists/TodayCreation.h"
#include "Quillmere.Tasks.App/Lists/TodoListOptions.h"
#include "Quillmere.Tasks.Sync.Client/Commands/NewTodoPlace.h"
#include "Quillmere.Tasks.Sync.Client/TagLinks.h"
#include "Quillmere.Tasks.Sync.Client/TodoRow.h"

#include <QChar>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace Quillmere::Tasks::App {
class TodoItem;
}
namespace Quillmere::Tasks::App::Controls {
class IContentDialogService;
}

namespace Quillmere::Tasks::App::Views {

// Where a new to-do goes among the stored rows of a list: found, with the ranks it goes between.
struct NewTodoRankRange {
    bool Found = false;
    std::optional<QString> Before;
    std::optional<QString> After;

    bool operator==(const NewTodoRankRange&) const = default;
};

// The entries of a list's last Build, open to edits that put written to-dos where a new Build would put
// them. The list view's rows follow every edit: a removed entry's row object is kept for an entry of the
// same kind and key inserted by the same patch, so a row that moves stays one object.
class EntryEdits {
public:
    virtual ~EntryEdits() = default;
    virtual const ListEntries& Entries() const = 0;
    virtual void Remove(qsizetype index) = 0;
    virtual void Insert(qsizetype index, ListEntry entry) = 0;
    // The index of the to-do entry with the id, or -1.
    qsizetype IndexOfTodo(const QString& id) const;
    // A list whose tag source rows are its own (ListDefinition::TagSourceRowsAreEntries false) reports
    // here each row that leaves them and each that joins them (a row that changes: as it was, then as it
    // is), so the tags the list offers are counted again from those rows alone. Nothing by default.
    virtual void TagSourceRowRemoved(const Sync::Client::TodoRow&) {}
    virtual void TagSourceRowAdded(const Sync::Client::TodoRow&) {}
};

// One list the user can open: how it reads its rows and turns them into entries, what its rows may do,
// how they look, where a new to-do goes and which links, notices and commands it offers. The list view
// holds one definition at a time, calls Build on every refresh and refreshes on Changed. A definition
// holds no widget and no store connection beyond the store it was made with. UI thread only.
//
// Rows passed to the placement hooks are the list's shown row models (TodoItem, HeadingItem,
// GroupHeader, ProjectItem) in display order.
class ListDefinition : public QObject {
    Q_OBJECT

public:
    explicit ListDefinition(QObject* parent = nullptr);
    ~ListDefinition() override;

    // ---- state of the base ----

    // The selected tag ids of the tag filter (ordinal), empty at construction.
    const QSet<QString>& SelectedTagIds() const { return m_selectedTagIds; }
    // Replaces the tag filter and raises Changed (also for the same ids). A null list fails with
    // ArgumentNullException ("tagIds").
    void SetTagFilter(const QStringList* tagIds);
    void SetTagFilter(const QStringList& tagIds) { SetTagFilter(&tagIds); }
    // The same without raising Changed.
    void SetTagFilterQuietly(const QStringList* tagIds);
    void SetTagFilterQuietly(const QStringList& tagIds) { SetTagFilterQuietly(&tagIds); }
    // Raised whenever state that Build depends on changes.
    void RaiseChanged() { Q_EMIT Changed(); }
    // The store's tags and tag links as the list view read them for the refresh under way, so that its
    // Build, its tag filter and its bar all answer from that one read; the view sets them before Build
    // and takes them back (none) after it.
    void SetRefreshTagLinks(std::optional<Sync::Client::TagLinks> links) { m_refreshTagLinks = std::move(links); }

    // ---- hooks ----

    virtual TodoListOptions Options() const = 0;
    // Inbox by default.
    virtual Views::RowView RowView() const;
    virtual bool CanToggleLaterItems() const;
    virtual void ToggleLaterItems();
    virtual void PrepareReveal(const QString& todoId);
    // The rows whose tags the tag filter bar offers: by default the rows of the to-do entries, in order.
    virtual QList<Sync::Client::TodoRow> TagSourceRows(const ListEntries& entries) const;
    // Whether TagSourceRows answers the rows of the to-do entries (true by default): a patch's edits of
    // the entries are then the edits of the source rows. A list that answers rows of its own keeping
    // answers false, and its PatchEntries reports every change of them to the edits
    // (EntryEdits::TagSourceRowRemoved and TagSourceRowAdded).
    virtual bool TagSourceRowsAreEntries() const;
    // By default a place with only this list's ProjectId and AreaId.
    virtual Sync::Client::Commands::NewTodoPlace NewTodoPlaceIn(const std::optional<QString>& groupKey) const;
    // Not found by default.
    virtual NewTodoRankRange NewTodoRanks(const Sync::Client::Commands::NewTodoPlace& place,
                                          const std::optional<QString>& anchorTodoId);
    // None by default.
    virtual std::optional<TodayCreationContext> NewTodoCreation(const QList<QObject*>& items, TodoItem* anchor);
    // None by default.
    virtual std::optional<TodayCreationRanks> NewTodoCreationRanks(const QList<QObject*>& items, TodoItem* draft,
                                                                   TodoItem* rowAbove, QChar rankDigit);
    // By default the id of the last saved heading row above the index.
    virtual std::optional<QString> NewTodoHeadingId(const QList<QObject*>& items, int index) const;
    // True by default.
    virtual bool ShowsTodayMark() const;
    virtual void GroupLinkInvoked(const QString& groupKey);
    virtual std::optional<QString> NoticeText() const;
    virtual void NoticeDismissed();
    // Whether acting on the to-do removed a new mark (false by default).
    virtual bool MarkViewed(const QString& todoId);
    virtual std::optional<QString> FooterLinkText() const;
    virtual std::optional<QString> HeaderCommandText() const;
    // True by default.
    virtual bool CanReorder() const;
    virtual std::optional<QString> ProjectId() const;
    virtual std::optional<QString> AreaId() const;
    // The text to highlight in the rows' titles.
    virtual std::optional<QString> Highlight() const;
    virtual bool SupportsTagFilter() const;
    // True when Build answers from the store, the day, the culture and the definition's own state alone,
    // every change of that state raises Changed, and Build changes nothing itself: while none of them
    // changed, the entries of the last Build still hold (the list view then keeps them instead of reading
    // the store again). False by default.
    virtual bool EntriesFollowStore() const;
    // True when, besides EntriesFollowStore, a to-do's title and notes reach the entries only through that
    // to-do's own entry row: they put no to-do in or out of the list and move none. A write of only those
    // texts then needs only the written to-dos read again. False by default.
    virtual bool TextsStayInOwnRow() const;
    // Puts each written to-do into, out of or to its place in the entries of the last Build, as a Build now
    // would answer them, reading only those to-dos (and what their rows show beside them) and placing them
    // by the same order Build arranges its rows by; the list view asks only while EntriesFollowStore holds,
    // for a write of the to-do fields that touch their own row alone (StoreChanges::TouchesOwnRowOnly) of
    // to-dos of no repeat series, on the same day, with no tag selected. False when the list cannot tell
    // without reading everything again (the default); the entries may then be left half edited, and the
    // view reads the list again. So it does after a throw, which it logs.
    virtual bool PatchEntries(EntryEdits& edits, const QStringList& todoIds, Foundation::Date today,
                              const Foundation::Culture* culture);
    // Reads the store afresh and answers the flat entries. Today is DeadlineText::Today; the culture gives
    // day and month names.
    virtual ListEntries Build(Foundation::Date today, const Foundation::Culture* culture) = 0;
    virtual void FooterLinkInvoked();
    // The header command; dialogs go through the service. An already finished future by default.
    virtual QFuture<void> HeaderCommandInvokedAsync(Controls::IContentDialogService* dialogs);

Q_SIGNALS:
    void Changed();

protected:
    // The refresh's tag links; outside a refresh (Build called on its own) the store's read now.
    Sync::Client::TagLinks TagLinksOf(Sync::Client::LocalStore& store) const;

private:
    QSet<QString> m_selectedTagIds;
    std::optional<Sync::Client::TagLinks> m_refreshTagLinks;
};

} // namespace Quillmere::Tasks::App::Views
