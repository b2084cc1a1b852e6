/*
 * Tells from log text whether the last session on a data file reached its clean exit. Read takes
 * the files in the order LogFiles::Newest gives them, decodes each and splits it into lines.
 * ReadMark scans those backwards, with MessageOf cutting out the message and LineTime and
 * ProcessIdOf filling in the details of a start line. The first file that holds a deciding line
 * ends the search.
 */
#include "Quillmere.Tasks.App/Host/LastSession.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/Utf8.h"
#include "Quillmere.Tasks.App/Logging/LogFiles.h"

#include <QFile>

#include <limits>

namespace Quillmere::Tasks::App {

using Foundation::Date;
using Foundation::Instant;

namespace {

const QString StartPrefix = QStringLiteral("Start: ");
const QString CleanPrefix = QStringLiteral("Clean exit");
const QString PidMarker = QStringLiteral(", pid ");

// Returns -1 at the first character that is not an ASCII digit, so callers test for a negative
// result. The caller must ensure that at + count stays within the text.
int DigitsAt(QStringView text, qsizetype at, qsizetype count)
{
    int value = 0;
    for (qsizetype i = at; i < at + count; ++i) {
        const QChar c = text[i];
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

// "yyyy-MM-ddTHH:mm:ss.fffZ" exactly.
std::optional<Instant> LineTime(QStringView line)
{
    if (line.size() < 24)
        return std::nullopt;
    const QStringView t = line.left(24);
    if (t[4] != u'-' || t[7] != u'-' || t[10] != u'T' || t[13] != u':' || t[16] != u':' || t[19] != u'.' ||
        t[23] != u'Z')
        return std::nullopt;
    const int year = DigitsAt(t, 0, 4), month = DigitsAt(t, 5, 2), day = DigitsAt(t, 8, 2);
    const int hour = DigitsAt(t, 11, 2), minute = DigitsAt(t, 14, 2), second = DigitsAt(t, 17, 2);
    const int ms = DigitsAt(t, 20, 3);
    // Month and day are checked only for being digits here; whether they form a real date is left
    // to Date::TryFromYmd.
    if (year < 1 || month < 0 || day < 0 || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 ||
        second > 59 || ms < 0)
        return std::nullopt;
    const std::optional<Date> date = Date::TryFromYmd(year, month, day);
    if (!date)
        return std::nullopt;
    return Instant::FromDateAndTime(*date, hour, minute, second, std::int64_t(ms) * Instant::TicksPerMillisecond);
}

// The id is what stands between the last marker and the suffix. In "Start: x, pid 412, data F" the
// suffix ", data F" takes 8 characters off the end, which leaves "412".
std::optional<std::int32_t> ProcessIdOf(QStringView message, qsizetype suffixSize)
{
    const qsizetype at = message.lastIndexOf(PidMarker);
    if (at < 0)
        return std::nullopt;
    const qsizetype start = at + PidMarker.size();
    const qsizetype end = message.size() - suffixSize;
    if (end - start < 1)
        return std::nullopt;
    std::int64_t value = 0;
    for (QChar c : message.mid(start, end - start)) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
        // Checking after each digit also keeps the 64-bit value from overflowing, however long the
        // run of digits is.
        if (value > std::numeric_limits<std::int32_t>::max())
            return std::nullopt;
    }
    if (value < 1)
        return std::nullopt;
    return std::int32_t(value);
}

} // namespace

std::optional<QStringView> LastSession::MessageOf(QStringView line)
{
    // The columns are fixed: the time stamp fills 0 to 23, the padded source name 29 to 33, and
    // the message starts at 35. A line of exactly 35 characters has no message.
    if (line.size() <= 35)
        return std::nullopt;
    if (line.mid(29, 5).trimmed() != u"App")
        return std::nullopt;
    return line.mid(35);
}

std::optional<PreviousSession> LastSession::ReadMark(const QStringList& lines, const QString& dataFile)
{
    const QString suffix = QStringLiteral(", data ") + dataFile;
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        const QString& line = lines[i];
        const std::optional<QStringView> message = MessageOf(line);
        // Lines about other data files are passed over, so sessions on several files can share a
        // log.
        if (!message || !message->endsWith(suffix))
            continue;
        if (message->size() >= 7 && message->startsWith(StartPrefix)) {
            PreviousSession previous;
            // Going backwards, no clean exit has been met yet, so none follows this start. A time
            // or process id that cannot be parsed stays unset and does not change the verdict.
            previous.EndedUnexpectedly = true;
            previous.StartedUtc = LineTime(line);
            previous.ProcessId = ProcessIdOf(*message, suffix.size());
            return previous;
        }
        // A default value means a clean exit and stops Read from going on to older files, unlike
        // nullopt, which lets it continue.
        if (message->size() >= 10 && message->startsWith(CleanPrefix))
            return PreviousSession{};
    }
    return std::nullopt;
}

QStringList LastSession::SplitLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n')
            continue;
        lines.append(text.mid(start, i - start));
        // "\r\n" counts as one line end. For "a\r\nb" the "\r" at 1 adds "a", i skips to 2 and
        // start becomes 3, so "b" follows without an empty line between.
        if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

std::optional<PreviousSession> LastSession::Read(const QString& folder, const QString& dataFile)
{
    if (folder.isEmpty())
        throw Foundation::ArgumentException(QStringLiteral("The value cannot be an empty string."),
                                            QStringLiteral("directory"));
    if (dataFile.isEmpty())
        throw Foundation::ArgumentException(QStringLiteral("The value cannot be an empty string."),
                                            QStringLiteral("dataFile"));
    for (const QString& path : Logging::LogFiles::Newest(folder)) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        // After a failed read the bytes may be incomplete and lack the newest lines, so the file
        // is not judged by them.
        if (file.error() != QFileDevice::NoError)
            continue;
        QString text = Foundation::FromUtf8Lenient(bytes);
        // A byte order mark would shift the first line by one character and break its fixed
        // columns.
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
        if (std::optional<PreviousSession> previous = ReadMark(SplitLines(text), dataFile))
            return previous;
    }
    return std::nullopt;
}

} // namespace Quillmere::Tasks::App
