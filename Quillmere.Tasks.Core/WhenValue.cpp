/*
 * Maps a value to its stored text; someday outranks a date, and evening leaves no trace.
 */
#include "Quillmere.Tasks.Core/WhenValue.h"

namespace Quillmere::Tasks::Core {

std::optional<QString> WhenValue::WhenDate() const
{
    if (Someday)
        return QStringLiteral("someday");
    if (Date)
        return Date->ToIso();
    return std::nullopt;
}

} // namespace Quillmere::Tasks::Core
