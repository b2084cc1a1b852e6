/*
 * Builds the text of a log entry from its parts without keeping any state. Format joins the
 * results of TimeText and Level with the category and message, and appends the exception's text on
 * new lines. It adds no final line break, since LogFiles::Write ends the line itself.
 */
#include "Quillmere.Tasks.App/Logging/LogLine.h"

#include "Quillmere.Foundation/Errors.h"

namespace Quillmere::Tasks::App::Logging {

using Foundation::Instant;
using Foundation::LogLevel;

QString LogLine::Level(LogLevel level)
{
    switch (level) {
    case LogLevel::Trace:
        return QStringLiteral("TRC");
    case LogLevel::Debug:
        return QStringLiteral("DBG");
    case LogLevel::Information:
        return QStringLiteral("INF");
    case LogLevel::Warning:
        return QStringLiteral("WRN");
    case LogLevel::Error:
        return QStringLiteral("ERR");
    case LogLevel::Critical:
        return QStringLiteral("CRT");
    default:
        return QStringLiteral("---");
    }
}

QString LogLine::TimeText(Instant time)
{
    const Foundation::Date day = time.UtcDate();
    // Whole division cuts off the rest of a millisecond, so the last instant of a day stays at
    // 23:59:59.999. As an example, 47,109,042 ms gives 13, 05, 09 and 042.
    std::int64_t ms = time.TimeOfDayTicks() / Instant::TicksPerMillisecond;
    char16_t text[24];
    const QString date = day.ToIso();
    for (int i = 0; i < 10; ++i)
        text[i] = date[i].unicode();
    // Fills the digits from right to left, which pads with zeros: put(20, 42, 3) writes "042".
    // Higher digits that do not fit are dropped.
    auto put = [&](int at, std::int64_t value, int digits) {
        for (int i = digits - 1; i >= 0; --i) {
            text[at + i] = char16_t(u'0' + value % 10);
            value /= 10;
        }
    };
    text[10] = u'T';
    put(11, ms / 3'600'000, 2);
    text[13] = u':';
    put(14, ms / 60'000 % 60, 2);
    text[16] = u':';
    put(17, ms / 1000 % 60, 2);
    text[19] = u'.';
    put(20, ms % 1000, 3);
    text[23] = u'Z';
    return QString(reinterpret_cast<const QChar*>(text), 24);
}

QString LogLine::Format(Instant time, LogLevel level, const QString& category, const QString& message,
                        std::exception_ptr error)
{
    if (category.isNull())
        throw Foundation::ArgumentNullException(QStringLiteral("category"));
    QString line;
    // The text before the message takes 35 characters with a category of up to five: 24 for the
    // time, 3 for the level, 5 for the category and 3 spaces.
    line.reserve(36 + message.size());
    line += TimeText(time);
    line += u' ';
    line += Level(level);
    line += u' ';
    line += category;
    // A category longer than five characters is not cut; it just moves the message to the right.
    for (qsizetype i = category.size(); i < 5; ++i)
        line += u' ';
    line += u' ';
    line += message;
    if (error) {
        line += QStringLiteral("\r\n");
        line += Foundation::LogExceptionText(error);
    }
    return line;
}

} // namespace Quillmere::Tasks::App::Logging
