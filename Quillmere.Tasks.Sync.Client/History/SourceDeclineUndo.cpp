/*
 * Sets or clears the declined mark of one item and remembers the mark it replaced. Apply reads the
 * store first, writes its own flag and returns a step carrying the value it read. The four texts
 * together identify the item and pass unchanged from step to step.
 */
#include "Quillmere.Tasks.Sync.Client/History/SourceDeclineUndo.h"

#include "Quillmere.Tasks.Sync.Client/RecordText.h"
#include "Quillmere.Tasks.Sync.Client/SourceDeclines.h"

namespace Quillmere::Tasks::Sync::Client::History {

SourceDeclineUndo::SourceDeclineUndo(QString provider, QString account, QString areaId, QString itemId, bool declined)
    : m_provider(std::move(provider)), m_account(std::move(account)), m_areaId(std::move(areaId)),
      m_itemId(std::move(itemId)), m_declined(declined)
{
}

std::shared_ptr<const ILocalUndoOperation> SourceDeclineUndo::Apply(LocalStore& store) const
{
    // This must be read before the write, or the returned step would only repeat the new mark. The
    // earlier mark is used and not the opposite of m_declined: if the item was already declined
    // and this step declines it again, before is true and undoing leaves it declined.
    const bool before =
        SourceDeclines::DeclinedSourceItems(&store, m_provider, m_account).contains({m_areaId, m_itemId});
    SourceDeclines::SetSourceDeclined(&store, m_provider, m_account, m_areaId, m_itemId, m_declined);
    return std::make_shared<SourceDeclineUndo>(m_provider, m_account, m_areaId, m_itemId, before);
}

bool SourceDeclineUndo::Equals(const ILocalUndoOperation& other) const
{
    const auto* step = dynamic_cast<const SourceDeclineUndo*>(&other);
    return step && step->m_provider == m_provider && step->m_account == m_account && step->m_areaId == m_areaId &&
           step->m_itemId == m_itemId && step->m_declined == m_declined;
}

QString SourceDeclineUndo::ToString() const
{
    return RecordText(u"SourceDeclineUndo")
        .Add(u"Provider", m_provider)
        .Add(u"Account", m_account)
        .Add(u"AreaId", m_areaId)
        .Add(u"ItemId", m_itemId)
        .Add(u"Declined", m_declined)
        .Text();
}

} // namespace Quillmere::Tasks::Sync::Client::History
