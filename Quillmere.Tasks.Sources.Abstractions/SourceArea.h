#pragma once

#include <QString>

namespace Quillmere::Tasks::Sources::Abstractions {

// One list (area) of the signed-in account at a source.
struct SourceArea {
    QString Id;   // the source's id of the list; items name their area by it
    QString Name; // the list's display name

    bool operator==(const SourceArea&) const = default;
};

} // namespace Quillmere::Tasks::Sources::Abstractions
