#pragma once

#include <QString>
#include <QStringList>

namespace Quillmere::Tasks::Sync::Client {

class LocalStoreFingerprints {
public:
    // The lines joined with "\n", as UTF-8, hashed with SHA-256: 64 upper-case hexadecimal digits.
    static QString RepeatVersions(const QStringList& lines);
};

} // namespace Quillmere::Tasks::Sync::Client
