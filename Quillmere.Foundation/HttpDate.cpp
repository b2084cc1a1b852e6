#include "Quillmere.Foundation/HttpDate.h"

#include <algorithm>
#include <array>

namespace Quillmere::Foundation {

namespace {

constexpr std::array<const char*, 7> ShortDays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<const char*, 7> LongDays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                 "Thursday", "Friday", "Saturday"};
constexpr std::array<const char*, 12> Months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

QByteArray Two(int value)
{
    return QByteArray::number(value).rightJustified(2, '0');
}

// Reads the text from its start, one part after the other; any part that does not match fails it.
class Reader {
public:
    explicit Reader(QByteArrayView text) : m_text(text) {}

    bool Literal(QByteArrayView literal)
    {
        if (!m_text.sliced(m_at).startsWith(literal))
            return false;
        m_at += literal.size();
        return true;
    }
    // Exactly count digits; with a leading blank allowed in place of the first one (asctime's day).
    std::optional<int> Digits(int count, bool blankFirst = false)
    {
        if (m_at + count > m_text.size())
            return std::nullopt;
        int value = 0;
        for (int i = 0; i < count; ++i) {
            const char c = m_text[m_at + i];
            if (i == 0 && blankFirst && c == ' ')
                continue;
            if (c < '0' || c > '9')
                return std::nullopt;
            value = value * 10 + (c - '0');
        }
        m_at += count;
        return value;
    }
    template <std::size_t N> std::optional<int> OneOf(const std::array<const char*, N>& names)
    {
        // The longest match first: "Sunday" is not read as "Sun" followed by "day".
        std::optional<int> found;
        qsizetype length = 0;
        for (std::size_t i = 0; i < N; ++i) {
            const QByteArrayView name(names[i]);
            if (name.size() > length && m_text.sliced(m_at).startsWith(name)) {
                found = int(i);
                length = name.size();
            }
        }
        m_at += length;
        return found;
    }
    bool AtEnd() const { return m_at == m_text.size(); }

private:
    QByteArrayView m_text;
    qsizetype m_at = 0;
};

std::optional<Instant> Make(std::optional<int> year, std::optional<int> month, std::optional<int> day,
                            std::optional<int> hour, std::optional<int> minute, std::optional<int> second)
{
    if (!year || !month || !day || !hour || !minute || !second)
        return std::nullopt;
    // A leap second is read as the last second of its minute.
    if (*hour > 23 || *minute > 59 || *second > 60)
        return std::nullopt;
    const std::optional<Date> date = Date::TryFromYmd(*year, *month + 1, *day);
    if (!date)
        return std::nullopt;
    return Instant::FromDateAndTime(*date, *hour, *minute, std::min(*second, 59));
}

// "HH:MM:SS"
bool Time(Reader& r, std::optional<int>& hour, std::optional<int>& minute, std::optional<int>& second)
{
    hour = r.Digits(2);
    if (!hour || !r.Literal(":"))
        return false;
    minute = r.Digits(2);
    if (!minute || !r.Literal(":"))
        return false;
    second = r.Digits(2);
    return second.has_value();
}

// "Sun, 06 Nov 1994 08:49:37 GMT"
std::optional<Instant> Preferred(QByteArrayView text)
{
    Reader r(text);
    if (!r.OneOf(ShortDays) || !r.Literal(", "))
        return std::nullopt;
    const auto day = r.Digits(2);
    if (!day || !r.Literal(" "))
        return std::nullopt;
    const auto month = r.OneOf(Months);
    if (!month || !r.Literal(" "))
        return std::nullopt;
    const auto year = r.Digits(4);
    std::optional<int> hour, minute, second;
    if (!year || !r.Literal(" ") || !Time(r, hour, minute, second) || !r.Literal(" GMT") || !r.AtEnd())
        return std::nullopt;
    return Make(year, month, day, hour, minute, second);
}

// "Sunday, 06-Nov-94 08:49:37 GMT": a two-digit year from 70 on is of the 1900s, below it of the 2000s.
std::optional<Instant> Obsolete(QByteArrayView text)
{
    Reader r(text);
    if (!r.OneOf(LongDays) || !r.Literal(", "))
        return std::nullopt;
    const auto day = r.Digits(2);
    if (!day || !r.Literal("-"))
        return std::nullopt;
    const auto month = r.OneOf(Months);
    if (!month || !r.Literal("-"))
        return std::nullopt;
    auto year = r.Digits(2);
    std::optional<int> hour, minute, second;
    if (!year || !r.Literal(" ") || !Time(r, hour, minute, second) || !r.Literal(" GMT") || !r.AtEnd())
        return std::nullopt;
    *year += *year >= 70 ? 1900 : 2000;
    return Make(year, month, day, hour, minute, second);
}

// "Sun Nov  6 08:49:37 1994"
std::optional<Instant> Asctime(QByteArrayView text)
{
    Reader r(text);
    if (!r.OneOf(ShortDays) || !r.Literal(" "))
        return std::nullopt;
    const auto month = r.OneOf(Months);
    if (!month || !r.Literal(" "))
        return std::nullopt;
    const auto day = r.Digits(2, true);
    std::optional<int> hour, minute, second;
    if (!day || !r.Literal(" ") || !Time(r, hour, minute, second) || !r.Literal(" "))
        return std::nullopt;
    const auto year = r.Digits(4);
    if (!year || !r.AtEnd())
        return std::nullopt;
    return Make(year, month, day, hour, minute, second);
}

} // namespace

QByteArray HttpDate::Format(Instant instant)
{
    const Date date = instant.UtcDate();
    const std::int64_t secondOfDay = instant.TimeOfDayTicks() / Instant::TicksPerSecond;
    return QByteArray(ShortDays[std::size_t(date.DayOfWeek())]) + ", " + Two(date.Day()) + ' ' +
           Months[std::size_t(date.Month() - 1)] + ' ' + QByteArray::number(date.Year()).rightJustified(4, '0') + ' ' +
           Two(int(secondOfDay / 3600)) + ':' + Two(int(secondOfDay / 60 % 60)) + ':' + Two(int(secondOfDay % 60)) +
           " GMT";
}

std::optional<Instant> HttpDate::Parse(QByteArrayView text)
{
    if (auto preferred = Preferred(text))
        return preferred;
    if (auto obsolete = Obsolete(text))
        return obsolete;
    return Asctime(text);
}

} // namespace Quillmere::Foundation
