/*
 * Gives an undo entry its value comparison, its text form and the way its inverse is filled.
 * Comparison and text both cover the local steps, which are reached through pointers and may be
 * null, so each handles that case itself. The helpers above the methods only build text.
 */
#include "Quillmere.Tasks.Sync.Client/History/UndoEntry.h"

#include "Quillmere.Tasks.Sync.Client/RecordText.h"

namespace Quillmere::Tasks::Sync::Client::History {

namespace {

QString ListText(const QStringList& texts)
{
    return QStringLiteral("[") + texts.join(QStringLiteral(", ")) + u']';
}

QString RowsText(const QList<HistoryRow>& rows)
{
    QStringList texts;
    for (const HistoryRow& row : rows)
        texts.append(row.Kind + u':' + row.Id);
    return ListText(texts);
}

QString SelectionText(const std::optional<HistorySelection>& selection)
{
    if (!selection)
        return {};
    return QStringLiteral("HistorySelection { Targets = ") + RowsText(selection->Targets) +
           QStringLiteral(", Neighbors = ") + RowsText(selection->Neighbors) + QStringLiteral(" }");
}

QString OwnerText(const UndoOwner& owner)
{
    // A sidebar key is shown as it is and an editor token as its address in hexadecimal. No owner
    // and a null token both give an empty text.
    if (const auto* key = std::get_if<QString>(&owner))
        return *key;
    if (const auto* token = std::get_if<std::shared_ptr<const void>>(&owner))
        return *token ? QStringLiteral("0x%1").arg(reinterpret_cast<quintptr>(token->get()), 0, 16) : QString();
    return {};
}

} // namespace

void UndoEntry::AppendInverse(const QList<LocalField>& inverse)
{
    // Order matters here: replay walks Inverse from the back, so later writes have to stay behind
    // earlier ones.
    Inverse.append(UndoOperation::FromLocal(inverse));
}

bool UndoEntry::operator==(const UndoEntry& other) const
{
    // The sizes are compared here so that the loop below can index both lists with one counter.
    if (Select != other.Select || Inverse != other.Inverse || RedoSelection != other.RedoSelection ||
        Reopens != other.Reopens || IsLocalAction != other.IsLocalAction || ReplayOwner != other.ReplayOwner ||
        LocalInverse.size() != other.LocalInverse.size())
        return false;
    for (qsizetype i = 0; i < LocalInverse.size(); ++i) {
        const auto& mine = LocalInverse[i];
        const auto& theirs = other.LocalInverse[i];
        // Settles the same shared step and two nulls. After it, a single null means the entries
        // differ, and only two real steps reach Equals.
        if (mine == theirs)
            continue;
        if (!mine || !theirs || !mine->Equals(*theirs))
            return false;
    }
    return true;
}

QString UndoEntry::ToString() const
{
    QStringList inverse;
    for (const UndoOperation& operation : Inverse)
        inverse.append(operation.ToString());
    QStringList local;
    for (const auto& step : LocalInverse)
        local.append(step ? step->ToString() : QString());
    return RecordText(u"UndoEntry")
        .Add(u"Select", ListText(Select))
        .Add(u"Inverse", ListText(inverse))
        .Add(u"RedoSelection", SelectionText(RedoSelection))
        .Add(u"Reopens", ListText(Reopens))
        .Add(u"IsLocalAction", IsLocalAction)
        .Add(u"ReplayOwner", OwnerText(ReplayOwner))
        .Add(u"LocalInverse", ListText(local))
        .Text();
}

} // namespace Quillmere::Tasks::Sync::Client::History
