/*
 * Renders a link as text through RecordText, adding the members in a fixed order. The change time
 * is written as round-trip text, while equality compares only its UTC moment.
 */
#include "Quillmere.Tasks.Sync.Client/SourceLink.h"

#include "Quillmere.Tasks.Sync.Client/RecordText.h"

namespace Quillmere::Tasks::Sync::Client {

QString SourceLink::ToString() const
{
    return RecordText(u"SourceLink")
        .Add(u"Source", Source)
        .Add(u"Account", Account)
        .Add(u"AreaId", AreaId)
        .Add(u"Id", Id)
        .Add(u"Url", Url)
        .Add(u"Key", Key)
        .Add(u"Title", Title)
        .Add(u"StatusName", StatusName)
        .Add(u"Category", Category)
        .Add(u"ChangedAt", ChangedAt.ToRoundTripText())
        .Text();
}

} // namespace Quillmere::Tasks::Sync::Client
