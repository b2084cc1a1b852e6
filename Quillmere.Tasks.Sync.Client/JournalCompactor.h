#pragma once

#include "Quillmere.Foundation/Logging.h"
#include "Quillmere.Foundation/TimeProvider.h"
#include "Quillmere.Tasks.Sync.Client/JournalCompactionOptions.h"
#include "Quillmere.Tasks.Sync.Client/JournalCompactionReport.h"

#include <QFuture>

#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

namespace Quillmere::Tasks::Sync::Client {

class LocalStore;

// The background loop that compacts the journal when it has grown or aged enough: one check per
// Interval, the first one Interval after Start; each compaction runs as a writer job. The sync host
// makes a new compactor for every sync client it connects.
class JournalCompactor {
public:
    // Missing store: ArgumentNullException ("store"). No options: the defaults; no time provider:
    // the system clock; no logger: the null logger.
    explicit JournalCompactor(std::shared_ptr<LocalStore> store, std::optional<JournalCompactionOptions> options = {},
                              std::shared_ptr<Foundation::TimeProvider> time = nullptr,
                              std::shared_ptr<Foundation::ILogger> logger = nullptr);
    JournalCompactor(const JournalCompactor&) = delete;
    JournalCompactor& operator=(const JournalCompactor&) = delete;
    // Requests cancellation and waits for the loop's thread (a compaction already handed to the
    // writer finishes first).
    ~JournalCompactor();

    const JournalCompactionOptions& Options() const { return m_options; }

    // Due after GrowthThreshold new journal rows, or AgeThreshold after the last compaction; with no
    // compaction yet, at GrowthThreshold rows.
    bool IsDue();
    // One compaction with Retention: a writer job when Writer is set, otherwise on a pool thread.
    QFuture<JournalCompactionReport> RunOnceAsync(std::stop_token cancellation = {});

    // Starts the loop once; nothing when it runs already or Enabled is false.
    void Start();
    // Nothing when never started; otherwise requests cancellation and waits for the loop to end
    // (cancellation counts as a normal end). A loop that failed passes its failure on.
    QFuture<void> StopAsync();
    // Requests cancellation; does not wait. A loop started afterwards fails with
    // ObjectDisposedException.
    void Dispose();

private:
    void Loop(std::stop_token token);

    std::shared_ptr<LocalStore> m_store;
    JournalCompactionOptions m_options;
    std::shared_ptr<Foundation::TimeProvider> m_time;
    std::shared_ptr<Foundation::ILogger> m_logger;
    std::stop_source m_cancellation;
    std::mutex m_mutex;
    bool m_disposed = false;
    std::optional<QFuture<void>> m_loop;
    std::thread m_thread;
};

} // namespace Quillmere::Tasks::Sync::Client
