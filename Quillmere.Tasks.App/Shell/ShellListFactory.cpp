/*
 * Makes a new list definition on each call that finds one, choosing the class by kind and, for
 * built-in lists, by id. What must outlast a single definition lives in the factory and is handed
 * to the lists through shared pointers: the store, the clock, the writer, and Today's marks and
 * baseline. The settings are a plain pointer the factory doesn't own, so they must stay alive
 * while it is in use.
 */
#include "Quillmere.Tasks.App/Shell/ShellListFactory.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/TimeProvider.h"
#include "Quillmere.Tasks.App/Lists/AppSettings.h"
#include "Quillmere.Tasks.App/Lists/TemporaryViews.h"
#include "Quillmere.Tasks.App/Lists/AnytimeList.h"
#include "Quillmere.Tasks.App/Lists/DeadlinesList.h"
#include "Quillmere.Tasks.App/Lists/InboxList.h"
#include "Quillmere.Tasks.App/Lists/LaterLists.h"
#include "Quillmere.Tasks.App/Lists/LogbookList.h"
#include "Quillmere.Tasks.App/Lists/PersonList.h"
#include "Quillmere.Tasks.App/Lists/SomedayList.h"
#include "Quillmere.Tasks.App/Lists/TemporaryLists.h"
#include "Quillmere.Tasks.App/Lists/TodayBaseline.h"
#include "Quillmere.Tasks.App/Lists/TodayList.h"
#include "Quillmere.Tasks.App/Lists/TodayNewMarks.h"
#include "Quillmere.Tasks.App/Lists/TrashList.h"
#include "Quillmere.Tasks.App/Lists/UpcomingList.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"

namespace Quillmere::Tasks::App {

ShellListFactory::ShellListFactory(std::shared_ptr<Sync::Client::LocalStore> store,
                                   std::shared_ptr<Foundation::TimeProvider> time, AppSettings* settings,
                                   std::shared_ptr<Sync::Client::StoreWriter> writer)
    : m_store(std::move(store)),
      m_time(std::move(time)),
      m_settings(settings ? settings : &AppSettings::Current()),
      m_todayMarks(std::make_shared<Views::TodayNewMarks>()),
      m_todayBaseline(std::make_shared<Views::TodayBaseline>()),
      m_writer(std::move(writer))
{
    // The members are tested, not the parameters, which the initialisers have already moved from
    // and left empty.
    if (!m_store)
        throw Foundation::ArgumentNullException(QStringLiteral("store"));
    if (!m_time)
        throw Foundation::ArgumentNullException(QStringLiteral("time"));
    // The writer thread's observers read the baseline from the start, before Today is ever built.
    m_todayBaseline->PublishFrom(*m_settings);
}

std::unique_ptr<Views::ListDefinition> ShellListFactory::For(const QString& kind, const QString& id) const
{
    if (kind == u"list") {
        if (id == u"inbox")
            return std::make_unique<Views::InboxList>(m_store);
        if (id == u"today")
            return std::make_unique<Views::TodayList>(m_store, m_time, m_todayMarks, m_settings, m_todayBaseline);
        if (id == u"upcoming")
            return std::make_unique<Views::UpcomingList>(m_store, m_time);
        if (id == u"anytime")
            return std::make_unique<Views::AnytimeList>(m_store);
        if (id == u"someday")
            return std::make_unique<Views::SomedayList>(m_store);
        if (id == u"logbook")
            return std::make_unique<Views::LogbookList>(m_store, m_time);
        // Without a writer this condition fails and "trash" ends at the null below, just like an
        // unknown id.
        if (id == u"trash" && m_writer)
            return std::make_unique<Views::TrashList>(m_store, m_writer);
        // No fallback here, unlike the header text, which shows the Inbox's title for an unknown
        // "list" id.
        return nullptr;
    }
    // Stands before the check for an empty id, because a search with no text yet still gets its
    // list.
    if (kind == u"search")
        return std::make_unique<Views::SearchList>(m_store, id);
    // The other kinds name one entity; an empty id names none.
    if (id.isEmpty())
        return nullptr;
    if (kind == u"person")
        return std::make_unique<Views::PersonList>(m_store, id);
    if (kind == u"project")
        return std::make_unique<Views::ProjectList>(m_store, id, m_settings);
    if (kind == u"area")
        return std::make_unique<Views::AreaList>(m_store, id, m_settings);
    // The lambda holds its own copy of the callback instead of the factory, so it can run after
    // the factory is gone. In return, a callback set later reaches only lists built after that;
    // with none set, opening a view does nothing.
    const std::function<void(const QString&)> open = m_openView;
    // Every kind not matched above ends here, unknown ones included, so this call alone decides
    // whether they get a definition.
    return Views::TemporaryViewLists::For(kind, id, m_store, [open](const ListDescriptor& view) {
        if (open)
            open(TemporaryViews::Key(view));
    });
}

} // namespace Quillmere::Tasks::App
