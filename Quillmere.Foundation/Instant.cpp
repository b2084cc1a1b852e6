/*
 * Converts points in time between tick counts, Unix milliseconds, calendar fields, QDateTime and
 * ISO text. A UTC tick count is the common form: the factories check their input and wrap the
 * count, and the getters and text methods divide it back into a day and a time of day.
 * OffsetInstant adds an offset in minutes that shifts the written local time while the stored
 * instant stays in UTC. Its Parse answers malformed text with an empty result, where the Instant
 * factories throw.
 */
#include "Quillmere.Foundation/Instant.h"

#include "Quillmere.Foundation/Errors.h"

#include <QTimeZone>

namespace Quillmere::Foundation {

namespace {

QString Two(int v) { return QStringLiteral("%1").arg(v, 2, 10, QChar(u'0')); }

// "yyyy-MM-ddTHH:mm:ss" then the seven-digit fraction, trimmed when asked.
QString DateTimeText(std::int64_t ticks, bool trimFraction)
{
    const Date date = Date::FromDayNumber(ticks / Instant::TicksPerDay);
    std::int64_t rest = ticks % Instant::TicksPerDay;
    const int hour = int(rest / Instant::TicksPerHour);
    rest %= Instant::TicksPerHour;
    const int minute = int(rest / Instant::TicksPerMinute);
    rest %= Instant::TicksPerMinute;
    const int second = int(rest / Instant::TicksPerSecond);
    // The remainder is below 10,000,000, so it fits an int and fills at most the seven digits
    // padded below.
    const int fraction = int(rest % Instant::TicksPerSecond);
    QString text = date.ToIso() + u'T' + Two(hour) + u':' + Two(minute) + u':' + Two(second);
    QString digits = QStringLiteral("%1").arg(fraction, 7, 10, QChar(u'0'));
    if (trimFraction) {
        // A fraction of 1,230,000 ticks becomes "1230000" and then "123"; a zero fraction is
        // chopped to nothing, which is why the point is added after this loop.
        while (digits.endsWith(u'0'))
            digits.chop(1);
    }
    if (!digits.isEmpty())
        text += u'.' + digits;
    return text;
}

QString OffsetText(int minutes)
{
    // The sign is taken before the split into hours and minutes, because -30 / 60 is 0 and would
    // lose it. An offset of -90 gives "-01:30".
    const QChar sign = minutes < 0 ? u'-' : u'+';
    const int a = std::abs(minutes);
    return sign + Two(a / 60) + u':' + Two(a % 60);
}

} // namespace

Instant Instant::FromTicks(std::int64_t ticks)
{
    if (ticks < 0 || ticks > MaxTicks)
        throw ArgumentOutOfRangeException(QStringLiteral("ticks"));
    return Instant(ticks);
}

Instant Instant::FromUnixMilliseconds(std::int64_t ms)
{
    // The limits are worked out in milliseconds so that the input is checked before it is
    // multiplied by 10,000; a huge value is refused here instead of overflowing the product.
    constexpr std::int64_t minMs = -UnixEpochTicks / TicksPerMillisecond;
    constexpr std::int64_t maxMs = (MaxTicks - UnixEpochTicks) / TicksPerMillisecond;
    if (ms < minMs || ms > maxMs)
        throw ArgumentOutOfRangeException(QStringLiteral("milliseconds"));
    return Instant(UnixEpochTicks + ms * TicksPerMillisecond);
}

Instant Instant::FromDateAndTime(Date date, int hour, int minute, int second, std::int64_t fractionTicks)
{
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || fractionTicks < 0
        || fractionTicks >= TicksPerSecond)
        throw ArgumentOutOfRangeException(QString(), QStringLiteral("Hour, Minute, and Second parameters describe an un-representable DateTime."));
    // The checks above keep the time part below one day: 23:59:59 with 9,999,999 fraction ticks is
    // TicksPerDay - 1, so it cannot spill into the next date.
    return Instant(date.DayNumber() * TicksPerDay + hour * TicksPerHour + minute * TicksPerMinute
                   + second * TicksPerSecond + fractionTicks);
}

Instant Instant::FromQDateTime(const QDateTime& dateTime)
{
    if (!dateTime.isValid())
        throw ArgumentException(QStringLiteral("The date and time is not valid."), QStringLiteral("dateTime"));
    return FromUnixMilliseconds(dateTime.toMSecsSinceEpoch());
}

std::int64_t Instant::ToUnixMilliseconds() const
{
    const std::int64_t d = m_ticks - UnixEpochTicks;
    std::int64_t q = d / TicksPerMillisecond;
    // Integer division rounds toward zero, so a negative remainder needs one step down. One tick
    // before 1970 gives q = 0 and remainder -1, and the result is -1, not the millisecond that
    // starts at the epoch.
    if (d % TicksPerMillisecond < 0)
        --q;
    return q;
}

Date Instant::UtcDate() const { return Date::FromDayNumber(m_ticks / TicksPerDay); }

QDateTime Instant::ToQDateTime() const
{
    // Ticks below a millisecond are dropped, so a trip through QDateTime and back can give an
    // instant up to 9,999 ticks earlier.
    return QDateTime::fromMSecsSinceEpoch(ToUnixMilliseconds(), QTimeZone::utc());
}

Instant Instant::AddTicks(std::int64_t ticks) const
{
    // For a positive amount the limit is lowered by that amount, so the sum is never formed when
    // it would pass MaxTicks.
    if ((ticks > 0 && m_ticks > MaxTicks - ticks) || (ticks < 0 && m_ticks < -ticks))
        throw ArgumentOutOfRangeException(QStringLiteral("value"),
                                          QStringLiteral("The added or subtracted value results in an un-representable DateTime."));
    return Instant(m_ticks + ticks);
}

QString Instant::ToUtcText() const { return DateTimeText(m_ticks, true) + u'Z'; }

QString Instant::ToRoundTripText() const { return DateTimeText(m_ticks, false) + QStringLiteral("+00:00"); }

QString OffsetInstant::ToRoundTripText() const
{
    return DateTimeText(LocalTicks(), false) + OffsetText(OffsetMinutes);
}

QString OffsetInstant::ToTrimmedText() const
{
    return DateTimeText(LocalTicks(), true) + OffsetText(OffsetMinutes);
}

std::optional<OffsetInstant> OffsetInstant::Parse(QStringView text)
{
    // Nineteen characters reach the end of the seconds and the zone needs at least one more. This
    // also keeps the fixed index reads below in bounds.
    if (text.size() < 20)
        return std::nullopt;
    const auto date = Date::ParseIso(text.left(10));
    if (!date || text[10] != u'T' || text[13] != u':' || text[16] != u':')
        return std::nullopt;
    // Reads a fixed run of ASCII digits and gives -1 on any other character, so signs and blanks
    // inside a field fail the callers' range checks.
    auto number = [&](qsizetype from, qsizetype count) -> int {
        int v = 0;
        for (qsizetype i = from; i < from + count; ++i) {
            const char16_t c = text[i].unicode();
            if (c < u'0' || c > u'9')
                return -1;
            v = v * 10 + (c - u'0');
        }
        return v;
    };
    const int hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        return std::nullopt;
    qsizetype pos = 19;
    std::int64_t fraction = 0;
    if (pos < text.size() && text[pos] == u'.') {
        ++pos;
        int digits = 0;
        while (pos < text.size() && text[pos] >= u'0' && text[pos] <= u'9') {
            if (++digits > 7)
                return std::nullopt;
            fraction = fraction * 10 + (text[pos].unicode() - u'0');
            ++pos;
        }
        if (digits == 0)
            return std::nullopt;
        // Scales the digits read up to ticks: ".5" is read as 5 and multiplied by ten six times,
        // giving 5,000,000.
        for (int k = digits; k < 7; ++k)
            fraction *= 10;
    }
    int offset = 0;
    if (pos < text.size() && text[pos] == u'Z') {
        ++pos;
    } else if (pos + 6 == text.size() && (text[pos] == u'+' || text[pos] == u'-') && text[pos + 3] == u':') {
        // The branch condition requires exactly six characters to remain, so both reads stay
        // inside the text.
        const int oh = number(pos + 1, 2), om = number(pos + 4, 2);
        if (oh < 0 || om < 0 || om > 59 || oh * 60 + om > 14 * 60)
            return std::nullopt;
        offset = (oh * 60 + om) * (text[pos] == u'-' ? -1 : 1);
        pos += 6;
    } else {
        return std::nullopt;
    }
    // Catches text after a 'Z'; the numeric offset branch has already fixed its own length.
    if (pos != text.size())
        return std::nullopt;
    const std::int64_t local = date->DayNumber() * Instant::TicksPerDay + hour * Instant::TicksPerHour
        + minute * Instant::TicksPerMinute + second * Instant::TicksPerSecond + fraction;
    // The text holds local time, so the offset is subtracted: 10:00+02:00 is 08:00 UTC.
    const std::int64_t utc = local - offset * Instant::TicksPerMinute;
    // A valid local time can still leave the range, as 0001-01-01T00:00:00+01:00 does by one hour.
    // Testing here returns none before FromTicks could throw.
    if (utc < 0 || utc > Instant::MaxTicks)
        return std::nullopt;
    return OffsetInstant{Instant::FromTicks(utc), offset};
}

} // namespace Quillmere::Foundation
