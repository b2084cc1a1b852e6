#include "Quillmere.Tasks.Sync.Client/LogbookPolicy.h"

#include "Quillmere.Foundation/Date.h"
#include "Quillmere.Foundation/Instant.h"

#include <QLocale>

namespace Quillmere::Tasks::Sync::Client {

using Foundation::Instant;

namespace {

// Reads count digits at pos; -1 when any is not a digit or the text is too short.
int Digits(QStringView text, qsizetype pos, int count)
{
    if (pos + count > text.size())
        return -1;
    int value = 0;
    for (qsizetype i = pos; i < pos + count; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

} // namespace

std::optional<std::int64_t> LogbookPolicy::CompletionTicks(QStringView completion)
{
    const QStringView text = completion.trimmed();
    if (text.size() < 10)
        return std::nullopt;
    const auto date = Foundation::Date::ParseIso(text.left(10));
    if (!date)
        return std::nullopt;
    std::int64_t local = std::int64_t{date->DayNumber()} * Instant::TicksPerDay;
    qsizetype pos = 10;
    if (pos < text.size() && (text[pos] == u'T' || text[pos] == u' ')) {
        const int hour = Digits(text, pos + 1, 2);
        const int minute = Digits(text, pos + 4, 2);
        if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || text[pos + 3] != u':')
            return std::nullopt;
        local += hour * Instant::TicksPerHour + minute * Instant::TicksPerMinute;
        pos += 6;
        if (pos < text.size() && text[pos] == u':') {
            const int second = Digits(text, pos + 1, 2);
            if (second < 0 || second > 59)
                return std::nullopt;
            local += second * Instant::TicksPerSecond;
            pos += 3;
            if (pos < text.size() && text[pos] == u'.') {
                ++pos;
                std::int64_t fraction = 0;
                int count = 0;
                while (pos < text.size() && text[pos] >= u'0' && text[pos] <= u'9') {
                    if (++count > 7)
                        return std::nullopt;
                    fraction = fraction * 10 + (text[pos].unicode() - u'0');
                    ++pos;
                }
                if (count == 0)
                    return std::nullopt;
                for (int k = count; k < 7; ++k)
                    fraction *= 10;
                local += fraction;
            }
        }
    }
    std::int64_t offsetMinutes = 0;
    if (pos < text.size()) {
        if (text[pos] == u'Z' && pos + 1 == text.size()) {
            pos += 1;
        } else if ((text[pos] == u'+' || text[pos] == u'-') && pos + 6 == text.size() && text[pos + 3] == u':') {
            const int hours = Digits(text, pos + 1, 2);
            const int minutes = Digits(text, pos + 4, 2);
            if (hours < 0 || minutes < 0 || minutes > 59 || hours * 60 + minutes > 14 * 60)
                return std::nullopt;
            offsetMinutes = (hours * 60 + minutes) * (text[pos] == u'-' ? -1 : 1);
            pos += 6;
        } else {
            return std::nullopt;
        }
    }
    const std::int64_t utc = local - offsetMinutes * Instant::TicksPerMinute;
    if (utc < 0 || utc > Instant::MaxTicks)
        return std::nullopt;
    return utc;
}

std::optional<std::int64_t> LogbookPolicy::CompletionTicks(const std::optional<QString>& completion)
{
    return completion ? CompletionTicks(QStringView(*completion)) : std::nullopt;
}

void LogbookPolicy::Register(Foundation::SqliteConnection& connection)
{
    connection.RegisterFunction(QStringLiteral("logbook_ticks"), 1, true,
                                [](const QList<Foundation::SqliteValue>& arguments) -> Foundation::SqliteValue {
                                    const Foundation::SqliteValue& argument = arguments.front();
                                    std::optional<std::int64_t> ticks;
                                    if (argument.IsText())
                                        ticks = CompletionTicks(QStringView(argument.Text()));
                                    else if (argument.IsBlob())
                                        ticks = CompletionTicks(QStringView(QString::fromUtf8(argument.Blob())));
                                    // numbers read as their digits, which are never a date
                                    if (!ticks)
                                        return Foundation::SqliteValue();
                                    return Foundation::SqliteValue(*ticks);
                                });
}

} // namespace Quillmere::Tasks::Sync::Client
