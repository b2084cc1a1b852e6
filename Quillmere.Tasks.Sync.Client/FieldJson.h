#pragma once

#include "Quillmere.Foundation/Date.h"
#include "Quillmere.Tasks.Sync.Client/JournalRecords.h"
#include "Quillmere.Tasks.Sync.Client/Placements.h"
#include "Quillmere.Tasks.Sync.Client/SourceLink.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace Quillmere::Tasks::Sync::Client {

// The JSON text of a field value, exactly as the store writes and compares it. Never fails.
class FieldJson {
public:
    // A JSON string, or "null" for a null QString (an empty text is "\"\"").
    static QString Of(const QString& text);
    static QString Of(const std::optional<QString>& text);
    static QString Of(const char16_t* text) { return Of(QString::fromUtf16(text)); }
    static QString Of(const char* text) = delete; // would otherwise turn into a flag
    // "true" or "false".
    static QString Of(bool value);
    // Decimal digits, with a leading minus sign when negative.
    static QString Of(std::int32_t value);
    // Decimal digits, or "null".
    static QString Of(const std::optional<std::int32_t>& value);
    // A JSON array of strings in list order (a null element is written as null); "[]" when empty.
    static QString Of(const QStringList& texts);
    // As above, or "null".
    static QString Of(const std::optional<QStringList>& texts);
    // The placement objects and the source link, or "null".
    static QString Of(const TodoPlacement& placement);
    static QString Of(const std::optional<TodoPlacement>& placement);
    static QString Of(const ChecklistPlacement& placement);
    static QString Of(const std::optional<ChecklistPlacement>& placement);
    static QString Of(const HeadingPlacement& placement);
    static QString Of(const std::optional<HeadingPlacement>& placement);
    static QString Of(const ProjectPlacement& placement);
    static QString Of(const std::optional<ProjectPlacement>& placement);
    static QString Of(const SourceLink& link);
    static QString Of(const std::optional<SourceLink>& link);

    // The date when the text is exactly "yyyy-MM-dd" and names a real day; none otherwise.
    static std::optional<Foundation::Date> ParseIso(const QString& text);
    static std::optional<Foundation::Date> ParseIso(const std::optional<QString>& text);
};

} // namespace Quillmere::Tasks::Sync::Client
