#pragma once

#include "Quillmere.Tasks.Sync.Core/Operation.h"

#include <QString>

namespace Quillmere::Testing {

// A stamp text for test operations: 15 digits of milliseconds, 6 of counter, the device.
inline QString Stamp(qint64 milliseconds, int counter = 0, const QString& device = QStringLiteral("dev000000001"))
{
    return QStringLiteral("%1-%2-%3")
        .arg(milliseconds, 15, 10, QChar(u'0'))
        .arg(counter, 6, 10, QChar(u'0'))
        .arg(device);
}

inline Quillmere::Tasks::Sync::Core::Operation MakeOp(const QString& type, const QString& id, const QString& field,
                                                      const QString& value, const QString& hlc,
                                                      const QString& device = QStringLiteral("dev000000001"))
{
    return Quillmere::Tasks::Sync::Core::Operation{hlc + u':' + field, device, hlc, type, id, field, value};
}

} // namespace Quillmere::Testing

#include "Quillmere.Foundation/Logging.h"
#include "Quillmere.Foundation/TimeProvider.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"

#include <QStringList>

#include <memory>
#include <mutex>

namespace Quillmere::Testing {

// A fake clock starting at 2024-05-01T12:00:00Z in UTC.
inline std::shared_ptr<Quillmere::Foundation::FakeTimeProvider> MakeFakeTime()
{
    using Quillmere::Foundation::Date;
    using Quillmere::Foundation::Instant;
    return std::make_shared<Quillmere::Foundation::FakeTimeProvider>(
        Instant::FromDateAndTime(Date::FromYmd(2024, 5, 1), 12, 0, 0));
}

inline std::shared_ptr<Quillmere::Tasks::Sync::Client::LocalStore>
OpenStore(const QString& path, std::shared_ptr<Quillmere::Foundation::TimeProvider> time)
{
    using namespace Quillmere::Tasks::Sync::Client;
    return LocalStore::Open(path, ProjectionSchema::Default(), std::move(time), StoreConnectionOptions{});
}

// Collects lines from any thread.
class Recorder {
public:
    void Add(const QString& line)
    {
        std::lock_guard lock(m_mutex);
        m_lines.append(line);
    }
    QStringList Lines() const
    {
        std::lock_guard lock(m_mutex);
        // A list of its own: a shared copy would hand the list's reference count to another thread,
        // whose release outside the lock races with the next append here as ThreadSanitizer sees it.
        return QStringList(m_lines.cbegin(), m_lines.cend());
    }
    void Clear()
    {
        std::lock_guard lock(m_mutex);
        m_lines.clear();
    }

private:
    mutable std::mutex m_mutex;
    QStringList m_lines;
};

// Keeps every event logged to it; Lines() gives each as its name and values, space-separated.
class CapturingLogger final : public Quillmere::Foundation::ILogger {
public:
    void Log(const Quillmere::Foundation::LogEvent& event) override { events.append(event); }
    QStringList Lines() const
    {
        QStringList lines;
        for (const Quillmere::Foundation::LogEvent& e : events) {
            QStringList values;
            for (const QVariant& v : e.Values)
                values.append(v.toString());
            lines.append(e.EventName + u' ' + values.join(u' '));
        }
        return lines;
    }
    QList<Quillmere::Foundation::LogEvent> events;
};

} // namespace Quillmere::Testing
