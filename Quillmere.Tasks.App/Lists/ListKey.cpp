/*
 * Cuts a key at its first colon: ":x" has an empty kind, "x:" an empty id.
 */
#include "Quillmere.Tasks.App/Lists/ListKey.h"

namespace Quillmere::Tasks::App {

ListKey ListKey::Split(const QString& key)
{
    const qsizetype colon = key.indexOf(u':');
    if (colon < 0)
        return {key, QString()};
    return {key.left(colon), key.mid(colon + 1)};
}

} // namespace Quillmere::Tasks::App
