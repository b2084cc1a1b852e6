/*
 * Switches one acceptance between taken back and restored. Apply runs the direction the flag names
 * and hands back a step for the opposite one, so undo and redo can alternate without end. Each of
 * those steps shares the same clock and receipt list, which is why the constructor insists on
 * both.
 */
#include "Quillmere.Tasks.Sync.Client/History/SourceAcceptanceUndo.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sync.Client/RecordText.h"
#include "Quillmere.Tasks.Sync.Client/SourceAcceptances.h"

namespace Quillmere::Tasks::Sync::Client::History {

SourceAcceptanceUndo::SourceAcceptanceUndo(std::shared_ptr<DeviceClock> clock, Receipts receipts, bool accepted)
    : m_clock(std::move(clock)), m_receipts(std::move(receipts)), m_accepted(accepted)
{
    if (!m_clock)
        throw Foundation::ArgumentNullException(QStringLiteral("clock"));
    if (!m_receipts)
        throw Foundation::ArgumentNullException(QStringLiteral("receipts"));
}

std::shared_ptr<const ILocalUndoOperation> SourceAcceptanceUndo::Apply(LocalStore& store) const
{
    if (m_accepted)
        SourceAcceptances::RestoreSourceAcceptance(&store, m_clock.get(), *m_receipts);
    else
        SourceAcceptances::UndoSourceAcceptance(&store, m_clock.get(), *m_receipts);
    // The flag is flipped without looking at the store's earlier state. Passing on the same
    // pointers keeps the step after two applications equal to the first one, because Equals
    // compares pointers and not list contents.
    return std::make_shared<SourceAcceptanceUndo>(m_clock, m_receipts, !m_accepted);
}

bool SourceAcceptanceUndo::Equals(const ILocalUndoOperation& other) const
{
    const auto* step = dynamic_cast<const SourceAcceptanceUndo*>(&other);
    return step && step->m_clock == m_clock && step->m_receipts == m_receipts && step->m_accepted == m_accepted;
}

QString SourceAcceptanceUndo::ToString() const
{
    return RecordText(u"SourceAcceptanceUndo")
        .Add(u"Clock", QStringLiteral("DeviceClock"))
        .Add(u"Receipts", QStringLiteral("%1 receipts").arg(m_receipts->size()))
        .Add(u"Accepted", m_accepted)
        .Text();
}

} // namespace Quillmere::Tasks::Sync::Client::History
