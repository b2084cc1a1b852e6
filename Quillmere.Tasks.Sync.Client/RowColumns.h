#pragma once

#include "Quillmere.Foundation/Sqlite.h"

#include <QString>

#include <optional>

namespace Quillmere::Tasks::Sync::Client::RowColumns {

// Column readers shared by the row records: a NULL text column is absent; a flag is a non-zero
// 64-bit integer, NULL reading as false.
inline std::optional<QString> Text(const Foundation::SqliteStatement& row, int index)
{
    return row.OptionalText(index);
}

inline bool Flag(const Foundation::SqliteStatement& row, int index)
{
    return !row.IsNull(index) && row.Int64(index) != 0;
}

} // namespace Quillmere::Tasks::Sync::Client::RowColumns
