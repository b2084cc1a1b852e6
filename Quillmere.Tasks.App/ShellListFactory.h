#pragma once

#include "Quillmere.Tasks.App/Views/ListDefinition.h"

#include <QString>

#include <memory>

namespace Quillmere::Foundation {
class TimeProvider;
}
namespace Quillmere::Tasks::Sync::Client {
class LocalStore;
}

namespace Quillmere::Tasks::App {

// Turns a list key, split into kind and id, into the list definition the list view binds. Kinds and ids
// compare ordinally. Only the lists that have a definition yet are built: Upcoming ("list:upcoming")
// and the deadlines view ("view:deadlines"). Every other key, known or not, answers none, and the
// page unbinds its list view for it, exactly as for a key it cannot know.
class ShellListFactory {
public:
    // A null store or time provider fails with ArgumentNullException ("store", "time").
    ShellListFactory(std::shared_ptr<Sync::Client::LocalStore> store, std::shared_ptr<Foundation::TimeProvider> time);

    // The definition of the key, or none.
    std::unique_ptr<Views::ListDefinition> For(const QString& kind, const QString& id) const;

private:
    std::shared_ptr<Sync::Client::LocalStore> m_store;
    std::shared_ptr<Foundation::TimeProvider> m_time;
};

} // namespace Quillmere::Tasks::App
