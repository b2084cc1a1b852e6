#pragma once

#include "Quillmere.Foundation/Instant.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <optional>

namespace Quillmere::Tasks::App {

// How the previous session on the same data file ended, as its log lines tell.
struct PreviousSession {
    // The newest deciding line is a start line without a clean exit after it.
    bool EndedUnexpectedly = false;
    // The time stamp of that start line.
    std::optional<Foundation::Instant> StartedUtc;
    // The process id written in that start line (at least 1).
    std::optional<std::int32_t> ProcessId;

    bool operator==(const PreviousSession&) const = default;
};

// Reads the previous session's end from the log files: the newest "App" line for the data file that
// is a start line ("Start: ... , pid N, data F") or a clean exit ("Clean exit, data F") decides.
class LastSession {
public:
    // Walks the log files of the folder newest first; an unreadable file is skipped. None when no
    // file decides or the folder is missing. An empty folder is an ArgumentException ("directory"),
    // an empty data file name one naming "dataFile".
    static std::optional<PreviousSession> Read(const QString& folder, const QString& dataFile);
    // Walks the lines of one file from the last to the first.
    static std::optional<PreviousSession> ReadMark(const QStringList& lines, const QString& dataFile);
    // The message of an "App" line (from character 35, a view into the line), or none.
    static std::optional<QStringView> MessageOf(QStringView line);
    // The lines of a log file's text (line ends "\r\n", "\n" or "\r").
    static QStringList SplitLines(const QString& text);
};

} // namespace Quillmere::Tasks::App
