#pragma once

#include "Quillmere.Foundation/Date.h"

#include <QString>

#include <cstdint>

namespace Quillmere::Tasks::Sync::Client {

// One daily copy: its full path, the date of its name and its count of to-dos not deleted.
struct BackupEntry {
    QString Path;
    Foundation::Date Date;
    std::int64_t TodoCount = 0;
    bool operator==(const BackupEntry&) const = default;
};

} // namespace Quillmere::Tasks::Sync::Client
