/*
 * Writes RowContext and RowAppearance out as text through RecordText, the type's name first and
 * then its values in a fixed order.
 */
#include "Quillmere.Tasks.App/Lists/RowContext.h"

#include "Quillmere.Tasks.App/Lists/RowAppearance.h"
#include "Quillmere.Tasks.Sync.Client/RecordText.h"

namespace Quillmere::Tasks::App {

using Sync::Client::RecordText;

// The values are listed by hand: a new member counts in the defaulted comparison at once, but
// shows up in this text only when it is added here.
QString RowContext::ToString() const
{
    return RecordText(u"RowContext")
        .Add(u"View", Views::ToString(View))
        .Add(u"ShowsTodayMark", ShowsTodayMark)
        .Add(u"CheckEnabled", CheckEnabled)
        .Add(u"FaintCheck", FaintCheck)
        .Add(u"Subtitle", Subtitle)
        .Add(u"Highlight", Highlight)
        .Add(u"Capsule", Capsule)
        .Add(u"HasNewMark", HasNewMark)
        .Text();
}

QString RowAppearance::ToString() const
{
    return RecordText(u"RowAppearance")
        .Add(u"ShowsTodayMark", ShowsTodayMark)
        .Add(u"CheckEnabled", CheckEnabled)
        .Add(u"FaintCheck", FaintCheck)
        .Add(u"Subtitle", Subtitle)
        .Add(u"Highlight", Highlight)
        .Add(u"Capsule", Capsule)
        .Add(u"HasNewMark", HasNewMark)
        .Text();
}

} // namespace Quillmere::Tasks::App
