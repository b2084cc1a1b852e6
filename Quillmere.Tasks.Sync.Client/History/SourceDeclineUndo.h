#pragma once

#include "Quillmere.Tasks.Sync.Client/History/ILocalUndoOperation.h"

#include <QString>

#include <memory>

namespace Quillmere::Tasks::Sync::Client::History {

// The undo step of one decline: sets the item's declined mark and answers the step that sets the
// mark it had before. Empty texts fail with ArgumentException when applied.
class SourceDeclineUndo final : public ILocalUndoOperation {
public:
    SourceDeclineUndo(QString provider, QString account, QString areaId, QString itemId, bool declined);

    const QString& Provider() const { return m_provider; }
    const QString& Account() const { return m_account; }
    const QString& AreaId() const { return m_areaId; }
    const QString& ItemId() const { return m_itemId; }
    bool Declined() const { return m_declined; }

    std::shared_ptr<const ILocalUndoOperation> Apply(LocalStore& store) const override;
    bool Equals(const ILocalUndoOperation& other) const override;
    QString ToString() const override;

private:
    QString m_provider;
    QString m_account;
    QString m_areaId;
    QString m_itemId;
    bool m_declined;
};

} // namespace Quillmere::Tasks::Sync::Client::History
