#include "Quillmere.Tasks.App/ShellListFactory.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/TimeProvider.h"
#include "Quillmere.Tasks.App/AppSettings.h"
#include "Quillmere.Tasks.App/Views/AnytimeList.h"
#include "Quillmere.Tasks.App/Views/DeadlinesList.h"
#include "Quillmere.Tasks.App/Views/InboxList.h"
#include "Quillmere.Tasks.App/Views/PersonList.h"
#include "Quillmere.Tasks.App/Views/SomedayList.h"
#include "Quillmere.Tasks.App/Views/TodayBaseline.h"
#include "Quillmere.Tasks.App/Views/TodayList.h"
#include "Quillmere.Tasks.App/Views/TodayNewMarks.h"
#include "Quillmere.Tasks.App/Views/UpcomingList.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"

namespace Quillmere::Tasks::App {

ShellListFactory::ShellListFactory(std::shared_ptr<Sync::Client::LocalStore> store,
                                   std::shared_ptr<Foundation::TimeProvider> time, AppSettings* settings)
    : m_store(std::move(store)),
      m_time(std::move(time)),
      m_settings(settings ? settings : &AppSettings::Current()),
      m_todayMarks(std::make_shared<Views::TodayNewMarks>()),
      m_todayBaseline(std::make_shared<Views::TodayBaseline>())
{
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
        // Logbook and Trash have no definition yet.
        return nullptr;
    }
    if (kind == u"view") {
        if (id == u"deadlines")
            return std::make_unique<Views::DeadlinesList>(m_store);
        // The other temporary views have no definition yet.
        return nullptr;
    }
    // A person's list; an empty id names no one.
    if (kind == u"person")
        return id.isEmpty() ? nullptr : std::make_unique<Views::PersonList>(m_store, id);
    // Areas, projects, searches and tags have no definition yet; any other kind has none.
    return nullptr;
}

} // namespace Quillmere::Tasks::App
