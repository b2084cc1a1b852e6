/*
 * Writes a descriptor as text by handing its three fields, named and in declared order, to
 * RecordText.
 */
#include "Quillmere.Tasks.App/Lists/ListDescriptor.h"

#include "Quillmere.Tasks.Sync.Client/RecordText.h"

namespace Quillmere::Tasks::App {

QString ListDescriptor::ToString() const
{
    return Sync::Client::RecordText(u"ListDescriptor")
        .Add(u"Key", Key)
        .Add(u"Title", Title)
        .Add(u"Glyph", Glyph)
        .Text();
}

} // namespace Quillmere::Tasks::App
