/*
 * Saves the focus history as a text file that gets its final name only once it is completely
 * written. Save puts the encoded lines into a uniquely named temporary file in the same folder,
 * then moves it to the name that FileName builds from the time.
 */
#include "Quillmere.Tasks.App/Logging/FocusHistoryFiles.h"

#include "Quillmere.Foundation/Date.h"
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/Files.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QUuid>

namespace Quillmere::Tasks::App::Logging {

using Foundation::Instant;

QString FocusHistoryFiles::DirectoryPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Quillmere Tasks/diagnostics");
}

QString FocusHistoryFiles::FileName(Instant now)
{
    const Foundation::Date date = now.UtcDate();
    const std::int64_t time = now.TimeOfDayTicks();
    const std::int64_t seconds = time / Instant::TicksPerSecond;
    const auto two = [](std::int64_t value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); };
    // 50829 seconds into 5 March 2024 with 1234567 ticks left over gives
    // focus-20240305-140709-1234567.txt; the fixed widths make the names sort by time.
    return QStringLiteral("focus-%1%2%3-%4%5%6-%7.txt")
        .arg(date.Year(), 4, 10, QLatin1Char('0'))
        .arg(two(date.Month()), two(date.Day()), two(seconds / 3600), two(seconds / 60 % 60), two(seconds % 60))
        .arg(time % Instant::TicksPerSecond, 7, 10, QLatin1Char('0'));
}

QByteArray FocusHistoryFiles::Encode(const QStringList& lines)
{
    QByteArray bytes;
    for (const QString& line : lines) {
        bytes += line.toUtf8();
        bytes += "\r\n";
    }
    return bytes;
}

QString FocusHistoryFiles::Save(const QString& folder, const QStringList& lines, Instant now)
{
    Foundation::CreateFolder(folder);
    const QString path = QDir(folder).filePath(FileName(now));
    const QString temporary =
        path + QLatin1Char('.') + QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".tmp");
    // Declared before the QFile and so destroyed after it: the file is closed by the time it is
    // removed. After a successful move nothing is left at this path and the removal has no effect.
    struct RemoveTemporary {
        const QString& Path;
        ~RemoveTemporary() { QFile::remove(Path); }
    } cleanup{temporary};

    QFile file(temporary);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw Foundation::IOException(QStringLiteral("Cannot create %1: %2").arg(temporary, file.errorString()));
    const QByteArray bytes = Encode(lines);
    // The flush brings a buffered write error to light here, since close returns nothing to check.
    if (file.write(bytes) != bytes.size() || !file.flush())
        throw Foundation::IOException(QStringLiteral("Cannot write %1: %2").arg(temporary, file.errorString()));
    file.close();
    Foundation::MoveFileWithoutReplace(temporary, path);
    return path;
}

} // namespace Quillmere::Tasks::App::Logging
