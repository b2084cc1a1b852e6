#pragma once

#include <QString>

#include <cstdint>

namespace Quillmere::Tasks::Core {

// One emoji of the icon catalog.
struct IconEntry {
    QString Id;                // the code points, upper-case hexadecimal joined by "-", e.g. "1F3D6-FE0F"
    QString Glyph;             // exactly those code points
    std::int32_t Category = 0; // 0 Smileys & Emotion .. 8 Flags
    QString Name;              // the English short name, e.g. "grinning face"

    bool operator==(const IconEntry&) const = default;
};

} // namespace Quillmere::Tasks::Core
