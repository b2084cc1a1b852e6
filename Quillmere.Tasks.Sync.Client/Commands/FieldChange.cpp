/*
 * Renders a planned change as one line of text, with its writes and its undo writes as bracketed
 * lists of pairs.
 */
#include "Quillmere.Tasks.Sync.Client/Commands/FieldChange.h"

#include "Quillmere.Tasks.Sync.Client/RecordText.h"

namespace Quillmere::Tasks::Sync::Client::Commands {

namespace {

// Values go in as the JSON text they already are, with no further quoting: inbox/false and
// notes/null give "[(inbox, false), (notes, null)]", and an empty list gives "[]".
QString PairsText(const QList<FieldPair>& pairs)
{
    QString text = QStringLiteral("[");
    for (qsizetype i = 0; i < pairs.size(); ++i) {
        if (i > 0)
            text += QStringLiteral(", ");
        text += QStringLiteral("(") + pairs[i].first + QStringLiteral(", ") + pairs[i].second + QStringLiteral(")");
    }
    return text + QStringLiteral("]");
}

} // namespace

QString FieldChange::ToString() const
{
    return RecordText(u"FieldChange")
        .Add(u"EntityId", EntityId)
        .Add(u"Fields", PairsText(Fields))
        .Add(u"Inverse", PairsText(Inverse))
        .Text();
}

} // namespace Quillmere::Tasks::Sync::Client::Commands
