/*
 * Renders a snapshot as record text, with the entries' own texts in display order inside square
 * brackets, so a snapshot without entries shows "[]".
 */
#include "Quillmere.Tasks.Sync.Client/Commands/StandardListSnapshot.h"

#include "Quillmere.Tasks.Sync.Client/RecordText.h"

#include <QStringList>

namespace Quillmere::Tasks::Sync::Client::Commands {

QString StandardListSnapshot::ToString() const
{
    QStringList entries;
    for (const auto& entry : Entries)
        entries.append(entry.ToString());
    return RecordText(u"StandardListSnapshot")
        .Add(u"Entries", QStringLiteral("[") + entries.join(u", ") + QStringLiteral("]"))
        .Add(u"HasMore", HasMore)
        .Text();
}

} // namespace Quillmere::Tasks::Sync::Client::Commands
