/*
 * Builds the text form of a list's options by adding the fields one by one in declaration order.
 * Equality is defaulted, but a new field shows in this text only once it is added here.
 */
#include "Quillmere.Tasks.App/Lists/TodoListOptions.h"

#include "Quillmere.Tasks.Sync.Client/RecordText.h"

namespace Quillmere::Tasks::App::Views {

QString TodoListOptions::ToString() const
{
    return Sync::Client::RecordText(u"TodoListOptions")
        .Add(u"AllowCreate", AllowCreate)
        .Add(u"ShowSubtitle", ShowSubtitle)
        .Add(u"Check", Views::ToString(Check))
        .Add(u"AllowTrash", AllowTrash)
        .Add(u"AllowUndo", AllowUndo)
        .Add(u"AllowPutBack", AllowPutBack)
        .Add(u"FaintCheck", FaintCheck)
        .Add(u"EmptyGlyph", EmptyGlyph)
        .Text();
}

} // namespace Quillmere::Tasks::App::Views
