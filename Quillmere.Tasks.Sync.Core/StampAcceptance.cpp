#include "Quillmere.Tasks.Sync.Core/StampAcceptance.h"

#include "Quillmere.Foundation/Errors.h"

#include <algorithm>

namespace Quillmere::Tasks::Sync::Core {

namespace {

constexpr qsizetype MillisecondsDigits = 15;
constexpr qsizetype CounterDigits = 6;

// The value of a run of ASCII digits (at most 15, so it cannot overflow); none for anything else.
std::optional<std::int64_t> Digits(QStringView text)
{
    std::int64_t value = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

} // namespace

QString StampPosition::ToText() const
{
    if (Milliseconds < 0 || Milliseconds > HlcStamp::MaxMilliseconds)
        throw Foundation::ArgumentOutOfRangeException(QStringLiteral("milliseconds"));
    if (Counter < 0 || Counter > HlcStamp::MaxCounter)
        throw Foundation::ArgumentOutOfRangeException(QStringLiteral("counter"));
    return QStringLiteral("%1-%2")
        .arg(Milliseconds, MillisecondsDigits, 10, QChar(u'0'))
        .arg(Counter, CounterDigits, 10, QChar(u'0'));
}

std::optional<StampPosition> StampPosition::FromText(QStringView text)
{
    if (text.size() != MillisecondsDigits + 1 + CounterDigits || text[MillisecondsDigits] != u'-')
        return std::nullopt;
    const std::optional<std::int64_t> milliseconds = Digits(text.first(MillisecondsDigits));
    const std::optional<std::int64_t> counter = Digits(text.sliced(MillisecondsDigits + 1));
    if (!milliseconds || !counter)
        return std::nullopt;
    return StampPosition{*milliseconds, std::int32_t(*counter)};
}

StampPosition StampAcceptance::Advance(StampPosition from, std::int64_t steps)
{
    steps = std::max<std::int64_t>(steps, 0);
    std::int64_t milliseconds = from.Milliseconds + steps / StepsPerMillisecond;
    std::int64_t counter = std::int64_t{from.Counter} + steps % StepsPerMillisecond;
    if (counter >= StepsPerMillisecond) {
        counter -= StepsPerMillisecond;
        ++milliseconds;
    }
    return StampPosition{milliseconds, std::int32_t(counter)};
}

StampPosition StampAcceptance::FollowLimit(StampPosition greatest, std::int64_t place)
{
    // A real place is a row's index in its batch, far below 2^53. A larger one counts as 2^53, so
    // that neither the sum nor Advance can overflow: its limit lies 2^53 + FollowSteps steps past
    // the greatest held, a little over 104 days of milliseconds, and a stamp beyond that follows it
    // at no place.
    const std::int64_t steps = FollowSteps + std::clamp<std::int64_t>(place, 0, std::int64_t{1} << 53);
    return Advance(greatest, steps);
}

bool StampAcceptance::WithinTolerance(std::int64_t stampMilliseconds, std::int64_t serverMilliseconds,
                                      std::int64_t maxSkewMilliseconds)
{
    // A stamp's milliseconds are 15 digits at most, and so is the server's time: the server's own
    // clock, or on a device one it took from the server (ServerTimes). The difference cannot
    // overflow.
    return stampMilliseconds - serverMilliseconds <= maxSkewMilliseconds;
}

bool StampAcceptance::FollowsGreatest(StampPosition stamp, std::int64_t place,
                                      const std::optional<StampPosition>& greatest)
{
    return greatest && stamp <= FollowLimit(*greatest, place);
}

bool StampAcceptance::Takes(StampPosition stamp, std::int64_t place, std::int64_t serverMilliseconds,
                            std::int64_t maxSkewMilliseconds, const std::optional<StampPosition>& greatest)
{
    return WithinTolerance(stamp.Milliseconds, serverMilliseconds, maxSkewMilliseconds)
        || FollowsGreatest(stamp, place, greatest);
}

} // namespace Quillmere::Tasks::Sync::Core
