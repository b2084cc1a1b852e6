#pragma once

#include <QString>

#include <mutex>
#include <optional>

namespace Quillmere::Tasks::App {
class AppSettings;
}

namespace Quillmere::Tasks::App::Views {

// The day up to which the user has acknowledged Today ("yyyy-MM-dd" or none), as the store writer's
// thread may read it. The settings belong to the UI thread; the UI publishes their value here whenever
// it reads or changes it (Today's Build, a dismissed notice, the shell at start), and the writer-thread
// handlers that watch Today's arrivals read this copy instead. Thread-safe.
class TodayBaseline {
public:
    TodayBaseline() = default;
    TodayBaseline(const TodayBaseline&) = delete;
    TodayBaseline& operator=(const TodayBaseline&) = delete;

    // Replaces the published value. Any thread.
    void Publish(const std::optional<QString>& seenOn);
    // Publishes the settings' TodaySeenOn. UI thread (it reads the settings).
    void PublishFrom(const AppSettings& settings);
    // The last published value; none before the first publication. Any thread.
    std::optional<QString> SeenOn() const;
    // Whether anything was published yet. Any thread.
    bool IsPublished() const;

private:
    mutable std::mutex m_mutex;
    std::optional<QString> m_seenOn;
    bool m_published = false;
};

} // namespace Quillmere::Tasks::App::Views
