/*
 * Renders the list options as record text; the expanded sections are joined into one string, so
 * "a" and "b" read "a, b".
 */
#include "Quillmere.Tasks.Sync.Client/Commands/StandardListOptions.h"

#include "Quillmere.Tasks.Sync.Client/RecordText.h"

namespace Quillmere::Tasks::Sync::Client::Commands {

QString StandardListOptions::ToString() const
{
    return RecordText(u"StandardListOptions")
        .Add(u"Expanded", Expanded.join(u", "))
        .Add(u"ShowProjectItems", ShowProjectItems)
        .Add(u"Limit", static_cast<std::int64_t>(Limit))
        .Text();
}

} // namespace Quillmere::Tasks::Sync::Client::Commands
