#include "Quillmere.Tasks.Sync.Client/DeviceClock.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sync.Core/HlcStamp.h"
#include "Quillmere.Tasks.Sync.Core/Rank.h"

#include <QUuid>

#include <algorithm>

namespace Quillmere::Tasks::Sync::Client {

using Sync::Core::Operation;
using Foundation::ArgumentException;
using Foundation::ArgumentNullException;

namespace {

std::shared_ptr<Foundation::TimeProvider> OrSystem(std::shared_ptr<Foundation::TimeProvider> time)
{
    if (time)
        return time;
    return Foundation::TimeProvider::SystemShared();
}

void RequireText(const QString& value, const QString& name)
{
    if (value.isNull())
        throw ArgumentNullException(name);
    if (value.isEmpty())
        throw ArgumentException(QStringLiteral("The value cannot be an empty string."), name);
}

QString CheckedDevice(QString deviceId)
{
    RequireText(deviceId, QStringLiteral("deviceId"));
    return deviceId;
}

// A server's time the clock can work with: what a stamp's milliseconds hold. Its difference with
// any wall time, or with the monotonic reading, and the sum with an answer's duration cannot
// overflow. (The sync client takes a narrower range from the network, Core::ServerTimes.)
void RequireStampTime(std::int64_t serverMilliseconds)
{
    if (serverMilliseconds < 0 || serverMilliseconds > Sync::Core::HlcStamp::MaxMilliseconds)
        throw Foundation::ArgumentOutOfRangeException(QStringLiteral("serverMilliseconds"));
}

} // namespace

DeviceClock::DeviceClock(QString deviceId, std::shared_ptr<Foundation::TimeProvider> time)
    : m_time(OrSystem(std::move(time))), m_deviceId(CheckedDevice(std::move(deviceId))),
      m_clock([this] { return Now(); }, m_deviceId)
{
}

std::int64_t DeviceClock::Now() const
{
    const std::int64_t anchor = m_anchor.load();
    if (anchor == NoCorrection)
        return m_time->UtcNow().ToUnixMilliseconds();
    return m_time->Monotonic().count() + anchor;
}

std::int64_t DeviceClock::UncorrectedNow() const
{
    return m_time->UtcNow().ToUnixMilliseconds();
}

Operation DeviceClock::Stamp(const QString& entityType, const QString& entityId, const QString& field,
                             const QString& jsonValue)
{
    RequireText(entityType, QStringLiteral("entityType"));
    RequireText(entityId, QStringLiteral("entityId"));
    RequireText(field, QStringLiteral("field"));
    if (jsonValue.isNull())
        throw ArgumentNullException(QStringLiteral("jsonValue"));
    const QString stamp = Next();
    return Operation{stamp + u':' + field, m_deviceId, stamp, entityType, entityId, field, jsonValue};
}

QString DeviceClock::Next()
{
    std::lock_guard lock(m_mutex);
    QString stamp = m_clock.Next();
    NoteSinceFork({m_clock.LastMilliseconds(), m_clock.Counter()});
    return stamp;
}

void DeviceClock::Observe(const QString& stamp)
{
    std::lock_guard lock(m_mutex);
    m_clock.Observe(stamp);
    if (m_forked) {
        // The stamp as seen: the hybrid clock may not have moved to it (its own last stamp lay above).
        const Sync::Core::HlcParts seen = Sync::Core::HlcStamp::Parse(stamp);
        NoteSinceFork({seen.Milliseconds, seen.Counter});
    }
}

void DeviceClock::NoteSinceFork(Position stamp)
{
    if (m_forked && (!m_sinceFork || stamp > *m_sinceFork))
        m_sinceFork = stamp;
}

QList<std::pair<Operation, Operation>> DeviceClock::Realign(std::int64_t serverMilliseconds,
                                                            const std::optional<QString>& floor,
                                                            const QList<Operation>& operations,
                                                            std::optional<std::int64_t> maxSkewMilliseconds)
{
    // Read before the clock is touched: a time out of range or a floor that does not read changes
    // nothing.
    RequireStampTime(serverMilliseconds);
    const std::optional<Sync::Core::HlcParts> from =
        floor ? std::optional(Sync::Core::HlcStamp::Parse(*floor)) : std::nullopt;
    std::lock_guard lock(m_mutex);
    // Anchored to the monotonic reading: the corrected time runs on with the time that passes,
    // whatever is done to the wall clock.
    m_anchor.store(serverMilliseconds - m_time->Monotonic().count());
    if (maxSkewMilliseconds && *maxSkewMilliseconds >= 0)
        m_tolerance.store(*maxSkewMilliseconds);
    // Stamps this clock gave that the server never took are forgotten, so that the stamps follow the
    // server's time; one it may hold is not: the next stamp lies above it even when the corrected
    // time is earlier.
    m_clock.SetLastMilliseconds(from ? from->Milliseconds : 0);
    m_clock.SetCounter(from ? from->Counter : 0);
    m_reissued.store(false);
    QList<std::pair<Operation, Operation>> pairs;
    pairs.reserve(operations.size());
    for (const Operation& old : operations) {
        Operation restamped = old;
        restamped.Hlc = m_clock.Next();
        restamped.OpId = restamped.Hlc + u':' + old.Field;
        pairs.append({old, restamped});
    }
    return pairs;
}

void DeviceClock::Resume(const std::optional<QString>& greatestStamp)
{
    const std::optional<Sync::Core::HlcParts> given =
        greatestStamp ? std::optional(Sync::Core::HlcStamp::Parse(*greatestStamp)) : std::nullopt;
    std::lock_guard lock(m_mutex);
    if (given
        && (given->Milliseconds > m_clock.LastMilliseconds()
            || (given->Milliseconds == m_clock.LastMilliseconds() && given->Counter > m_clock.Counter()))) {
        m_clock.SetLastMilliseconds(given->Milliseconds);
        m_clock.SetCounter(given->Counter);
    }
}

bool DeviceClock::CheckServerTime(std::int64_t serverMilliseconds, std::chrono::milliseconds answerTook)
{
    RequireStampTime(serverMilliseconds);
    std::lock_guard lock(m_mutex);
    // The server's time now lies somewhere from serverMilliseconds to answerTook later: the server
    // wrote it at some moment of the exchange, and how long the exchange took is no one's error (a
    // long poll the server held, a large page that came slowly). A wall clock off by more than the
    // server takes, either way, stamps the server's time: one ahead would be refused, one behind
    // would lose to edits made before its own. Only the whole span decides: a wall clock beyond the
    // tolerance from every time in it is off, one within it of every time is right, and one the
    // span leaves in doubt keeps the clock as it is, so that a correction made on a quick answer
    // is not dropped by a slow one that cannot tell.
    const std::int64_t wall = m_time->UtcNow().ToUnixMilliseconds();
    const std::int64_t earliest = serverMilliseconds;
    const std::int64_t latest = serverMilliseconds + std::max<std::int64_t>(answerTook.count(), 0);
    const std::int64_t tolerance = m_tolerance.load();
    if (wall - latest > tolerance || earliest - wall > tolerance) {
        m_anchor.store(serverMilliseconds - m_time->Monotonic().count());
        return false;
    }
    if (wall - earliest > tolerance || latest - wall > tolerance)
        return false;
    // Within it, the device's own time serves (and the hybrid clock keeps every later stamp above
    // the ones given under the correction).
    return m_anchor.exchange(NoCorrection) != NoCorrection;
}

std::unique_ptr<DeviceClock> DeviceClock::Fork()
{
    auto copy = std::make_unique<DeviceClock>(m_deviceId, m_time);
    // The copy is no one else's yet. Under this clock's lock, so that every stamp after the state
    // copied is noted; a fork that was never adopted (its re-stamp failed) counts no more.
    std::lock_guard lock(m_mutex);
    copy->m_anchor.store(m_anchor.load());
    copy->m_tolerance.store(m_tolerance.load());
    copy->m_reissued.store(m_reissued.load());
    copy->m_clock.SetLastMilliseconds(m_clock.LastMilliseconds());
    copy->m_clock.SetCounter(m_clock.Counter());
    m_forked = true;
    m_sinceFork.reset();
    return copy;
}

void DeviceClock::Adopt(const DeviceClock& other)
{
    if (&other == this)
        return;
    if (other.m_deviceId != m_deviceId)
        throw ArgumentException(QStringLiteral("The clock must belong to the same device."), QStringLiteral("other"));
    // One lock at a time: the copy's state is read first, then set here.
    std::int64_t last = 0;
    std::int32_t counter = 0;
    {
        std::lock_guard lock(other.m_mutex);
        last = other.m_clock.LastMilliseconds();
        counter = other.m_clock.Counter();
    }
    std::lock_guard lock(m_mutex);
    // Never below what this clock gave or observed since the fork: the copy's state is a copy of an
    // earlier moment.
    const Position adopted = std::max(Position{last, counter}, m_sinceFork.value_or(Position{0, 0}));
    m_forked = false;
    m_sinceFork.reset();
    m_anchor.store(other.m_anchor.load());
    m_tolerance.store(other.m_tolerance.load());
    m_reissued.store(other.m_reissued.load());
    m_clock.SetLastMilliseconds(adopted.first);
    m_clock.SetCounter(adopted.second);
}

bool DeviceClock::FirstReissueSinceRealign() { return !m_reissued.exchange(true); }

QChar DeviceClock::RankDigit() const
{
    for (const QChar c : m_deviceId)
        if (c != u'0' && Sync::Core::Rank::Alphabet.contains(c))
            return c;
    return QChar(u'1');
}

QString DeviceClock::NewEntityId() { return QUuid::createUuid().toString(QUuid::Id128); }

} // namespace Quillmere::Tasks::Sync::Client
