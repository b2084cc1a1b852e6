#pragma once

#include "Quillmere.Foundation/Date.h"
#include "Quillmere.Foundation/Instant.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace Quillmere::Tasks::App::Logging {

// The daily log files of one folder: "quillmere-yyyy-MM-dd.log", then ".1", ".2" ... parts of the
// same day once a part would pass the size limit. Not thread-safe: the provider's write lock
// serialises its users.
class LogFiles {
public:
    static constexpr std::int64_t DefaultSizeLimit = 10'485'760;

    // An empty folder is an ArgumentException ("directory").
    LogFiles(QString folder, std::int64_t sizeLimit);
    ~LogFiles();
    LogFiles(const LogFiles&) = delete;
    LogFiles& operator=(const LogFiles&) = delete;

    // The folder "logs" beside the data file.
    static QString DirectoryFor(const QString& dataFile);
    static QString FileName(Foundation::Date day, int part);
    // The day of a log file's name, or none when the name is not one of a log file. A null path is an
    // ArgumentNullException ("fileName").
    static std::optional<Foundation::Date> DayOf(const QString& path);
    // The part number of a log file's name (0 for the first part of a day).
    static int Part(const QString& path);
    // The log files directly in the folder, newest first (by day, then by part); empty when the
    // folder is missing or cannot be listed.
    static QStringList Newest(const QString& folder);
    // Deletes the log files dated before today minus 13 days; a file that cannot be deleted stays.
    static void Prune(const QString& folder, Foundation::Date today);

    // Appends the line and "\r\n" as UTF-8 to the file of the entry's UTC day, moving to the next part
    // when the open part is not empty and would pass the limit. The bytes reach the operating system
    // at FlushToSystem, or sooner when enough are buffered. Throws IOException.
    void Write(Foundation::Instant time, const QString& line);
    // Hands the buffered bytes to the operating system. Throws IOException.
    void FlushToSystem();
    // Hands them over and waits until they are on the disk. Throws IOException.
    void FlushToDisk();
    // Closes the open part when its file has gone from the folder, so the next line opens it again
    // (and the folder with it).
    void ReopenIfRemoved();
    // Closes the open file, dropping bytes not yet handed over; the next line opens its part again.
    void Close() noexcept;
    void Dispose() noexcept { Close(); }

    // How many lines have reached the operating system since construction.
    std::int64_t LinesWritten() const { return m_linesWritten; }
    const QString& Folder() const { return m_folder; }
    bool IsOpen() const { return m_file.isOpen(); }
    int CurrentPart() const { return m_part; }
    // True when the last attempt to put bytes into the folder (creating it, opening a part, writing,
    // syncing) failed because the disk or the quota is full; false again after bytes were written.
    bool OutOfSpace() const { return m_outOfSpace; }

private:
    void Open(Foundation::Date day, int part);
    void WriteOut();

    QFile m_file;
    QString m_folder;
    std::int64_t m_sizeLimit;
    int m_part = 0;
    Foundation::Date m_day;
    std::int64_t m_length = 0;
    QByteArray m_buffer;
    QByteArray m_scratch;
    std::int64_t m_bufferedLines = 0;
    std::int64_t m_linesWritten = 0;
    bool m_outOfSpace = false;
};

} // namespace Quillmere::Tasks::App::Logging
