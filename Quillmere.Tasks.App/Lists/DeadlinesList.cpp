/*
 * Defines the deadlines list by its default row options and by building its entries from the local
 * store. Build takes a temporary-view snapshot and passes it to DatedListEntries for the display
 * texts.
 */
#include "Quillmere.Tasks.App/Lists/DeadlinesList.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.App/Lists/DatedListEntries.h"
#include "Quillmere.Tasks.App/Lists/TemporaryViews.h"
#include "Quillmere.Tasks.Sync.Client/Commands/StandardListView.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"

namespace Quillmere::Tasks::App::Views {

DeadlinesList::DeadlinesList(std::shared_ptr<Sync::Client::LocalStore> store, QObject* parent)
    : ListDefinition(parent), m_store(std::move(store))
{
    // Tests the member, because the parameter has already been moved from.
    if (!m_store)
        throw Foundation::ArgumentNullException(QStringLiteral("store"));
}

TodoListOptions DeadlinesList::DefaultOptions()
{
    TodoListOptions options;
    options.ShowSubtitle = true;
    options.Check = CheckMode::Complete;
    options.AllowTrash = true;
    options.AllowUndo = true;
    options.EmptyGlyph = TemporaryViews::Deadlines().Glyph;
    return options;
}

ListEntries DeadlinesList::Build(Foundation::Date today, const Foundation::Culture* culture)
{
    // The same today goes to both steps, so the snapshot and its titles agree on the day. The
    // snapshot is built before the culture is checked for null.
    return DatedListEntries::Build(Sync::Client::Commands::StandardListView::BuildTemporary(
                                       m_store.get(), QStringLiteral("deadlines"), today, QStringLiteral("")),
                                   today, culture);
}

} // namespace Quillmere::Tasks::App::Views
