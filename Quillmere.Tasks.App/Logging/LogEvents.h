#pragma once

#include "Quillmere.Foundation/Logging.h"

#include <QStringView>
#include <QVariantList>

#include <exception>
#include <memory>
#include <span>

namespace Quillmere::Tasks::App::Logging {

// One fixed event of the log: its id, name, level, category and message template; ring events go to
// the in-memory focus history instead of the files.
struct LogEventDefinition {
    int Id;
    QStringView Name;
    Foundation::LogLevel Level;
    QStringView Category;
    QStringView Template;
    bool Ring = false;
};

// The catalogue of the program's own events (the store's events 2 to 11 are its own). One table in
// LogEvents.cpp; a new event is one row there plus one operation on its category's class.
class LogEvents {
public:
    static std::span<const LogEventDefinition> All();
    // The definition of the id; an unknown id is an ArgumentOutOfRangeException ("id").
    static const LogEventDefinition& Get(int id);
    // Whether entries of the id go to the focus ring instead of the files.
    static bool IsRing(int id);

    // Writes the event with its values in placeholder order (and the exception of events that take
    // one) to the logger, after asking it whether the event's level is enabled.
    static void Raise(const std::shared_ptr<Foundation::ILogger>& logger, int id, QVariantList values,
                      std::exception_ptr error = {});
};

} // namespace Quillmere::Tasks::App::Logging
