/*
 * Condenses a list of lines into one fixed-length text that depends on their content and order.
 */
#include "Quillmere.Tasks.Sync.Client/LocalStoreFingerprints.h"

#include "Quillmere.Foundation/Utf8.h"

#include <QCryptographicHash>

namespace Quillmere::Tasks::Sync::Client {

QString LocalStoreFingerprints::RepeatVersions(const QStringList& lines)
{
    // No newline follows the last line, so an empty list hashes zero bytes.
    const QByteArray digest =
        QCryptographicHash::hash(Foundation::ToUtf8(lines.join(u'\n')), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toHex().toUpper());
}

} // namespace Quillmere::Tasks::Sync::Client
