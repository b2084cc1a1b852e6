/*
 * Turns log entries into appended bytes in dated files, and finds or removes old files by reading
 * the date and part back out of their names. A line goes from Write into m_buffer, and WriteOut
 * hands the buffer to the file when a flush, a full buffer or a change of file calls for it. Open
 * starts by closing, and Close throws the buffer away, so Write has to call WriteOut before it
 * opens another file. m_length counts buffered bytes as well as those in the file, which lets the
 * size check run before anything is written.
 */
#include "Quillmere.Tasks.App/Logging/LogFiles.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/Utf8.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>

#include <unistd.h>

namespace Quillmere::Tasks::App::Logging {

using Foundation::Date;

namespace {

// DayOf relies on this prefix being ten characters long: its minimum name length of 20 is the
// prefix plus a ten-character date.
const QString Prefix = QStringLiteral("quillmere-");
const QString Extension = QStringLiteral(".log");
constexpr qsizetype WriteOutThreshold = 64 * 1024;

QString NameOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? path : path.mid(slash + 1);
}

bool NoSpace(int error)
{
    return error == ENOSPC || error == EDQUOT;
}

// Gives -1 at the first character that is not an ASCII digit, and 0 for empty text. There is no
// overflow check, which is enough for the two to four digits DayOf passes in.
int Digits(QStringView text)
{
    int value = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

} // namespace

LogFiles::LogFiles(QString folder, std::int64_t sizeLimit) : m_folder(std::move(folder)), m_sizeLimit(sizeLimit)
{
    // An empty path would make QDir work in the current directory, so the logs would land wherever
    // the program was started.
    if (m_folder.isEmpty())
        throw Foundation::ArgumentException(QStringLiteral("The value cannot be an empty string."),
                                            QStringLiteral("directory"));
}

LogFiles::~LogFiles()
{
    Close();
}

QString LogFiles::DirectoryFor(const QString& dataFile)
{
    return QDir(QFileInfo(dataFile).absolutePath()).filePath(QStringLiteral("logs"));
}

QString LogFiles::FileName(Date day, int part)
{
    QString name = Prefix + day.ToIso();
    if (part != 0)
        name += u'.' + QString::number(part);
    return name + Extension;
}

std::optional<Date> LogFiles::DayOf(const QString& path)
{
    if (path.isNull())
        throw Foundation::ArgumentNullException(QStringLiteral("fileName"));
    const QString name = NameOf(path);
    // The length check comes before the date is cut out, so that the fixed positions up to date[9]
    // exist.
    if (name.size() < 20 || !name.startsWith(Prefix) || !name.endsWith(Extension))
        return std::nullopt;
    const QStringView date = QStringView(name).mid(Prefix.size(), 10);
    if (date[4] != u'-' || date[7] != u'-')
        return std::nullopt;
    const int year = Digits(date.mid(0, 4));
    const int month = Digits(date.mid(5, 2));
    const int day = Digits(date.mid(8, 2));
    // A non-digit gives -1 and is refused here, as is year 0000. A month such as 13 passes and is
    // left to TryFromYmd.
    if (year < 1 || month < 0 || day < 0)
        return std::nullopt;
    return Date::TryFromYmd(year, month, day);
}

// For "quillmere-2024-05-01.2.log" the stem is "quillmere-2024-05-01.2", whose last dot stands at
// index 20, so the part is 2. Without a part number the stem has no dot, and the result is 0.
int LogFiles::Part(const QString& path)
{
    QString stem = NameOf(path);
    if (const qsizetype dot = stem.lastIndexOf(u'.'); dot >= 0)
        stem.truncate(dot);
    const qsizetype dot = stem.lastIndexOf(u'.');
    if (dot <= 10)
        return 0;
    bool ok = false;
    const int part = stem.mid(dot + 1).trimmed().toInt(&ok);
    return ok ? part : 0;
}

QStringList LogFiles::Newest(const QString& folder)
{
    const QDir dir(folder);
    // The empty folder is refused first because QDir would read it as the current directory, and
    // Prune deletes what this method returns.
    if (folder.isEmpty() || !dir.exists())
        return {};
    struct Entry {
        Date day;
        int part;
        QString path;
    };
    std::vector<Entry> entries;
    const QStringList names =
        dir.entryList({Prefix + u'*' + Extension}, QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
    for (const QString& name : names) {
        // the name filter ignores letter case; the pattern does not
        const std::optional<Date> day = DayOf(name);
        if (day)
            entries.push_back({*day, Part(name), dir.filePath(name)});
    }
    // Parts are compared as numbers, so part 10 comes before part 9, which sorting by name would
    // get wrong.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.day != b.day)
            return a.day > b.day;
        return a.part > b.part;
    });
    QStringList paths;
    paths.reserve(qsizetype(entries.size()));
    for (const Entry& e : entries)
        paths.append(e.path);
    return paths;
}

void LogFiles::Prune(const QString& folder, Date today)
{
    // Today and the 13 days before it are kept: with day number 100 the cutoff is 87, so a file of
    // day 87 stays and one of day 86 goes. DayOf can be dereferenced below because Newest lists
    // just the names it could parse.
    const std::int64_t cutoff = std::int64_t(today.DayNumber()) - 13;
    for (const QString& path : Newest(folder)) {
        if (std::int64_t(DayOf(path)->DayNumber()) < cutoff)
            QFile::remove(path); // an undeletable file stays; the others still go
    }
}

void LogFiles::Open(Date day, int part)
{
    Close();
    // Cleared so that an old ENOSPC from some earlier call is not taken for the reason of this
    // failure.
    errno = 0;
    if (!QDir().mkpath(m_folder)) {
        m_outOfSpace = NoSpace(errno);
        throw Foundation::IOException(QStringLiteral("Could not create the log folder '%1'.").arg(m_folder));
    }
    m_day = day;
    m_part = part;
    m_file.setFileName(QDir(m_folder).filePath(FileName(day, part)));
    errno = 0;
    // Append keeps the lines a previous run left in the file. Unbuffered makes m_buffer the one
    // place where bytes wait, so the result of write tells what the system accepted.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        m_outOfSpace = NoSpace(errno);
        throw Foundation::IOException(
            QStringLiteral("Could not open the log file '%1': %2").arg(m_file.fileName(), m_file.errorString()));
    }
    m_length = m_file.size();
}

void LogFiles::Write(Foundation::Instant time, const QString& line)
{
    if (line.isNull())
        throw Foundation::ArgumentNullException(QStringLiteral("line"));
    const Date day = time.UtcDate();
    Foundation::ToUtf8(line, m_scratch);
    m_scratch.append("\r\n", 2);
    const std::int64_t count = m_scratch.size();
    if (!m_file.isOpen() || day != m_day) {
        WriteOut();
        Open(day, 0);
    }
    // A file that already has lines may be full after a restart, so this walks from part 0 to the
    // first part with room. An empty part ends the loop, which means a line longer than the limit
    // still gets written, alone at the start of its part.
    while (m_length > 0 && m_length + count > m_sizeLimit) {
        WriteOut();
        Open(day, m_part + 1);
    }
    m_buffer.append(m_scratch);
    m_length += count;
    ++m_bufferedLines;
    if (m_buffer.size() >= WriteOutThreshold)
        WriteOut();
}

void LogFiles::WriteOut()
{
    if (m_buffer.isEmpty())
        return;
    errno = 0;
    const qint64 written = m_file.isOpen() ? m_file.write(m_buffer) : -1;
    // Taken at once: the system's reason for a short write. Qt reports a write refused for want of
    // space as a resource error, but not one cut short after some bytes went.
    const int error = errno;
    const bool complete = written == m_buffer.size();
    // Emptied before the result is judged: a batch that failed is dropped and not counted, and the
    // next call does not write it a second time.
    m_buffer.clear();
    const std::int64_t lines = m_bufferedLines;
    m_bufferedLines = 0;
    if (!complete) {
        m_outOfSpace = NoSpace(error) || m_file.error() == QFileDevice::ResourceError;
        throw Foundation::IOException(
            QStringLiteral("Could not write the log file '%1': %2").arg(m_file.fileName(), m_file.errorString()));
    }
    m_outOfSpace = false;
    m_linesWritten += lines;
}

void LogFiles::FlushToSystem()
{
    WriteOut();
}

void LogFiles::FlushToDisk()
{
    WriteOut();
    // fsync covers just what the system already holds, so WriteOut has to run first.
    if (m_file.isOpen() && ::fsync(m_file.handle()) != 0) {
        if (NoSpace(errno))
            m_outOfSpace = true;
        throw Foundation::IOException(QStringLiteral("Could not flush the log file '%1'.").arg(m_file.fileName()));
    }
}

void LogFiles::ReopenIfRemoved()
{
    // On Unix a deleted file can still be written through its open handle, and those lines would
    // be lost without an error. Closing also drops lines still in the buffer.
    if (m_file.isOpen() && !QFileInfo::exists(m_file.fileName()))
        Close();
}

void LogFiles::Close() noexcept
{
    // Discards instead of writing, since WriteOut can throw and this method also runs in the
    // destructor.
    m_buffer.clear();
    m_bufferedLines = 0;
    if (m_file.isOpen())
        m_file.close();
}

} // namespace Quillmere::Tasks::App::Logging
