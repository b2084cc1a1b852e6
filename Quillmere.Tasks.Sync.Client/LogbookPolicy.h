#pragma once

#include "Quillmere.Foundation/Sqlite.h"

#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>

namespace Quillmere::Tasks::Sync::Client {

// When finished to-dos move to the Logbook. Completion instants are compared as ticks: 100-ns
// intervals since 0001-01-01T00:00:00 UTC, the unit of "logbook_ticks" and completion_moments.
class LogbookPolicy {
public:
    // The ticks of a completion text, or none when it is absent or cannot be read. Read are a date
    // "yyyy-MM-dd", optionally followed by "T" or a blank and a time "HH:mm", "HH:mm:ss" or
    // "HH:mm:ss.f" (one to seven fraction digits), optionally followed by "Z" or an offset
    // "+hh:mm"/"-hh:mm"; blanks around the text are ignored; a text without offset is UTC.
    static std::optional<std::int64_t> CompletionTicks(QStringView completion);
    static std::optional<std::int64_t> CompletionTicks(const std::optional<QString>& completion);

    // Registers the deterministic scalar function "logbook_ticks" (one argument; the ticks of its
    // text, or NULL) on the connection.
    static void Register(Foundation::SqliteConnection& connection);
};

} // namespace Quillmere::Tasks::Sync::Client
