#pragma once

#include <QFuture>
#include <QString>

#include <memory>

namespace Quillmere::Foundation {
class TimeProvider;
}
namespace Quillmere::Tasks::Sync::Client {
class LocalStore;
class StoreWriter;
} // namespace Quillmere::Tasks::Sync::Client

namespace Quillmere::Tasks::App {

class AppSettings;

// The one place that changes when completed to-dos leave the working lists: the logbook mode and
// "log completed now". Each change is saved to the settings, given to the store as its logbook
// policy, and followed by a writer job that expires the repeat creation proofs; the store's next
// settle then refreshes every list, so completed rows leave or come back by the new policy.
// UI thread (the settings are UI-thread objects).
class LogbookActions {
public:
    // Missing parts fail with ArgumentNullException ("settings", "store", "writer", "time").
    LogbookActions(AppSettings* settings, std::shared_ptr<Sync::Client::LocalStore> store,
                   std::shared_ptr<Sync::Client::StoreWriter> writer, std::shared_ptr<Foundation::TimeProvider> time);

    // "Immediately", "Daily" or "Manually" (anything else is kept as "Daily", the settings' rule);
    // what is logged now stays logged. An empty mode fails with ArgumentException ("mode").
    QFuture<bool> SetModeAsync(const QString& mode);
    // Logs every completion up to now.
    QFuture<bool> LogCompletedAsync();

private:
    QFuture<bool> SaveAndApplyAsync();

    AppSettings* m_settings;
    std::shared_ptr<Sync::Client::LocalStore> m_store;
    std::shared_ptr<Sync::Client::StoreWriter> m_writer;
    std::shared_ptr<Foundation::TimeProvider> m_time;
};

} // namespace Quillmere::Tasks::App
