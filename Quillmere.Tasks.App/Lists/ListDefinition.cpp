/*
 * Supplies the default answers of a list, so that a concrete list overrides just the hooks in
 * which it differs. The state kept here is the set of selected tag ids and the tag links lent for
 * a refresh. The defaults are cautious where the view could save work: entries are not said to
 * follow the store and patches are refused, which leads to a full Build.
 */
#include "Quillmere.Tasks.App/Lists/ListDefinition.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.App/Lists/HeadingItem.h"
#include "Quillmere.Tasks.App/Lists/TodoItem.h"

#include <QFuture>

namespace Quillmere::Tasks::App::Views {

using Sync::Client::Commands::NewTodoPlace;

// The index counts entries of every kind, not just to-dos: with one other entry in front, the
// first to-do is at 1. A Remove or Insert at or before that position makes the index stale.
qsizetype EntryEdits::IndexOfTodo(const QString& id) const
{
    const ListEntries& entries = Entries();
    for (qsizetype i = 0; i < entries.size(); ++i)
        if (const auto* todo = std::get_if<TodoEntry>(&entries.at(i)); todo && todo->Row.Id == id)
            return i;
    return -1;
}

ListDefinition::ListDefinition(QObject* parent) : QObject(parent) {}

ListDefinition::~ListDefinition() = default;

void ListDefinition::SetTagFilter(const QStringList* tagIds)
{
    // The ids are replaced before Changed goes out, because a listener that calls Build in
    // response must see the new filter.
    SetTagFilterQuietly(tagIds);
    RaiseChanged();
}

void ListDefinition::SetTagFilterQuietly(const QStringList* tagIds)
{
    // Null is an error, while an empty list is valid and leaves no tag selected. The set below
    // also drops duplicate ids.
    if (!tagIds)
        throw Foundation::ArgumentNullException(QStringLiteral("tagIds"));
    m_selectedTagIds = QSet<QString>(tagIds->cbegin(), tagIds->cend());
}

Sync::Client::TagLinks ListDefinition::TagLinksOf(Sync::Client::LocalStore& store) const
{
    return m_refreshTagLinks ? *m_refreshTagLinks : Sync::Client::TagLinks::Read(store);
}

Views::RowView ListDefinition::RowView() const
{
    return Views::RowView::Inbox;
}
bool ListDefinition::CanToggleLaterItems() const
{
    return false;
}
void ListDefinition::ToggleLaterItems() {}
void ListDefinition::PrepareReveal(const QString&) {}

QList<Sync::Client::TodoRow> ListDefinition::TagSourceRows(const ListEntries& entries) const
{
    QList<Sync::Client::TodoRow> rows;
    for (const ListEntry& entry : entries)
        if (const auto* todo = std::get_if<TodoEntry>(&entry))
            rows.append(todo->Row);
    return rows;
}

bool ListDefinition::TagSourceRowsAreEntries() const
{
    return true;
}

// The group key is ignored here; a list whose sections stand for different places has to override
// this.
NewTodoPlace ListDefinition::NewTodoPlaceIn(const std::optional<QString>&) const
{
    NewTodoPlace place;
    place.ProjectId = ProjectId();
    place.AreaId = AreaId();
    return place;
}

NewTodoRankRange ListDefinition::NewTodoRanks(const NewTodoPlace&, const std::optional<QString>&)
{
    // Found is false in an empty range, which sends the callers to the neighbours among the shown
    // rows.
    return {};
}

std::optional<TodayCreationContext> ListDefinition::NewTodoCreation(const QList<QObject*>&, TodoItem*)
{
    return std::nullopt;
}

std::optional<TodayCreationRanks> ListDefinition::NewTodoCreationRanks(const QList<QObject*>&, TodoItem*, TodoItem*,
                                                                       QChar)
{
    return std::nullopt;
}

// The index names a gap, so the scan starts at the row before it, and an index past the end counts
// as the end: with 5 rows, index 9 starts at row 4, and index 0 looks at no row.
std::optional<QString> ListDefinition::NewTodoHeadingId(const QList<QObject*>& items, int index) const
{
    // The last saved heading above the index; a heading draft without a rank is passed over.
    for (qsizetype i = std::min<qsizetype>(index, items.size()) - 1; i >= 0; --i) {
        const auto* heading = qobject_cast<const HeadingItem*>(items[i]);
        if (heading && heading->Rank())
            return heading->Id();
    }
    return std::nullopt;
}

bool ListDefinition::ShowsTodayMark() const
{
    return true;
}
void ListDefinition::GroupLinkInvoked(const QString&) {}
std::optional<QString> ListDefinition::NoticeText() const
{
    return std::nullopt;
}
void ListDefinition::NoticeDismissed() {}
bool ListDefinition::MarkViewed(const QString&)
{
    return false;
}
std::optional<QString> ListDefinition::FooterLinkText() const
{
    return std::nullopt;
}
std::optional<QString> ListDefinition::HeaderCommandText() const
{
    return std::nullopt;
}
bool ListDefinition::CanReorder() const
{
    return true;
}
std::optional<QString> ListDefinition::ProjectId() const
{
    return std::nullopt;
}
std::optional<QString> ListDefinition::AreaId() const
{
    return std::nullopt;
}
std::optional<QString> ListDefinition::Highlight() const
{
    return std::nullopt;
}
bool ListDefinition::SupportsTagFilter() const
{
    return false;
}
bool ListDefinition::EntriesFollowStore() const
{
    return false;
}
bool ListDefinition::TextsStayInOwnRow() const
{
    return false;
}
bool ListDefinition::PatchEntries(EntryEdits&, const QStringList&, Foundation::Date, const Foundation::Culture*)
{
    return false;
}
void ListDefinition::FooterLinkInvoked() {}

QFuture<void> ListDefinition::HeaderCommandInvokedAsync(Controls::IContentDialogService*)
{
    return QtFuture::makeReadyFuture();
}

} // namespace Quillmere::Tasks::App::Views
