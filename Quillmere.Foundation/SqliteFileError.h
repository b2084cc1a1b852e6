#pragma once

#include "Quillmere.Foundation/Errors.h"

#include <cerrno>

namespace Quillmere::Foundation {

// A SQLite call that failed in a file operation (SQLITE_IOERR, SQLITE_FULL or SQLITE_CANTOPEN), with
// the system's error number SQLite reported for it (errno; 0 when none).
class SqliteFileException : public SqliteException {
public:
    SqliteFileException(QString message, int resultCode, int extendedCode, int systemError)
        : SqliteException(std::move(message), resultCode, extendedCode), m_systemError(systemError) {}
    int SystemError() const noexcept { return m_systemError; }
    // No room left: SQLITE_FULL, or an I/O error (growing the write-ahead log's shared-memory file,
    // say) whose system error says the disk or the quota is full.
    bool DiskFull() const noexcept
    {
        return ResultCode() == 13 || (ResultCode() == 10 && (m_systemError == ENOSPC || m_systemError == EDQUOT));
    }

private:
    int m_systemError;
};

} // namespace Quillmere::Foundation
