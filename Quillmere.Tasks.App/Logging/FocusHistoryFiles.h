#pragma once

#include "Quillmere.Foundation/Instant.h"

#include <QString>
#include <QStringList>

namespace Quillmere::Tasks::App::Logging {

// Where and how a focus history export is written: one UTF-8 text file (no byte-order mark, CR LF
// after every line) per export, named by the UTC time of the export.
class FocusHistoryFiles {
public:
    // The generic data folder + "/Quillmere Tasks/diagnostics".
    static QString DirectoryPath();
    // "focus-" + the UTC time as "yyyyMMdd-HHmmss-fffffff" + ".txt".
    static QString FileName(Foundation::Instant now);
    // The bytes of the file: every line followed by CR LF.
    static QByteArray Encode(const QStringList& lines);
    // Creates the folder, writes the lines to "<path>.<32 hex digits>.tmp" and moves that file to the
    // path without replacing anything; the temporary file is gone afterwards in every case. Returns the
    // path. An existing target or any file system failure throws IOException. Any thread.
    static QString Save(const QString& folder, const QStringList& lines, Foundation::Instant now);
};

} // namespace Quillmere::Tasks::App::Logging
