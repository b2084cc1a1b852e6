/*
 * Builds the text form of a sidebar row from its four fields, handing the optional ones to
 * RecordText as optionals.
 */
#include "Quillmere.Tasks.Sync.Client/Commands/SidebarEntry.h"

#include "Quillmere.Tasks.Sync.Client/RecordText.h"

namespace Quillmere::Tasks::Sync::Client {

QString SidebarEntry::ToString() const
{
    return RecordText(u"SidebarEntry")
        .Add(u"Key", Key)
        .Add(u"ParentKey", ParentKey)
        .Add(u"Title", Title)
        .Add(u"Icon", Icon)
        .Text();
}

} // namespace Quillmere::Tasks::Sync::Client
