#pragma once

#include "Quillmere.Foundation/Errors.h"

namespace Quillmere::Tasks::Sync::Client {

// The data file, or its folder, cannot be written: the store refuses to open it rather than open
// it for reading only and fail every later write. Path() is the file or folder that is read-only.
class StoreReadOnlyException : public Foundation::IOException {
public:
    explicit StoreReadOnlyException(QString path, bool folder = false)
        : IOException(folder ? QStringLiteral("The folder '%1' of the data file is read-only.").arg(path)
                             : QStringLiteral("The data file '%1' is read-only.").arg(path)),
          m_path(std::move(path))
    {
    }
    const QString& Path() const noexcept { return m_path; }

private:
    QString m_path;
};

} // namespace Quillmere::Tasks::Sync::Client
