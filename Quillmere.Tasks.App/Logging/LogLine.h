#pragma once

#include "Quillmere.Foundation/Instant.h"
#include "Quillmere.Foundation/Logging.h"

#include <QString>

#include <exception>

namespace Quillmere::Tasks::App::Logging {

// The layout of one log line: "yyyy-MM-ddTHH:mm:ss.fffZ LVL Categ message", the category padded
// on the right to 5 characters, then "\r\n" and the exception's text when there is one.
class LogLine {
public:
    // The three-letter code of the level; "---" for a value outside the known levels.
    static QString Level(Foundation::LogLevel level);
    // A null category is an ArgumentNullException ("category"); a null message writes nothing.
    static QString Format(Foundation::Instant time, Foundation::LogLevel level, const QString& category,
                          const QString& message, std::exception_ptr error = {});
    // The entry's time as the line writes it: "yyyy-MM-ddTHH:mm:ss.fffZ".
    static QString TimeText(Foundation::Instant time);
};

} // namespace Quillmere::Tasks::App::Logging
