#pragma once

#include "Quillmere.Tasks.App/Lists/ListDefinition.h"

#include <QString>

#include <functional>
#include <memory>

namespace Quillmere::Foundation {
class TimeProvider;
}
namespace Quillmere::Tasks::Sync::Client {
class LocalStore;
class StoreWriter;
}

namespace Quillmere::Tasks::App {
class AppSettings;
}
namespace Quillmere::Tasks::App::Views {
class TodayBaseline;
class TodayNewMarks;
}

namespace Quillmere::Tasks::App {

// Turns a list key, split into kind and id, into the list definition the list view binds. Kinds and ids
// compare ordinally. Only the lists that have a definition yet are built; every other key, known or
// not, answers none, and the page unbinds its list view for it, exactly as for a key it cannot know.
//
// The factory keeps Today's new marks and the published baseline for its whole life, so the marks
// survive switching lists and the writer-thread observers of Today read the same baseline.
class ShellListFactory {
public:
    // A null store or time provider fails with ArgumentNullException ("store", "time").
    // Today's lists read and write the given settings (the process-wide ones when null).
    // The Trash needs the store's writer (to empty itself): without one it has no definition.
    ShellListFactory(std::shared_ptr<Sync::Client::LocalStore> store, std::shared_ptr<Foundation::TimeProvider> time,
                     AppSettings* settings = nullptr, std::shared_ptr<Sync::Client::StoreWriter> writer = nullptr);

    // How a list opens a temporary view by its key (the all-projects footer opens the logged ones).
    void SetOpenView(std::function<void(const QString& key)> open) { m_openView = std::move(open); }

    // The definition of the key, or none.
    std::unique_ptr<Views::ListDefinition> For(const QString& kind, const QString& id) const;

    // The marks every Today list of this factory shares.
    const std::shared_ptr<Views::TodayNewMarks>& TodayMarks() const { return m_todayMarks; }
    // Today's acknowledged day as the store writer's thread may read it.
    const std::shared_ptr<Views::TodayBaseline>& TodayBaseline() const { return m_todayBaseline; }

private:
    std::shared_ptr<Sync::Client::LocalStore> m_store;
    std::shared_ptr<Foundation::TimeProvider> m_time;
    AppSettings* m_settings;
    std::shared_ptr<Views::TodayNewMarks> m_todayMarks;
    std::shared_ptr<Views::TodayBaseline> m_todayBaseline;
    std::shared_ptr<Sync::Client::StoreWriter> m_writer;
    std::function<void(const QString&)> m_openView;
};

} // namespace Quillmere::Tasks::App
