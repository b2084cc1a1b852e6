#pragma once

#include "Quillmere.Tasks.Sync.Client/History/ILocalUndoOperation.h"
#include "Quillmere.Tasks.Sync.Client/SourceAcceptance.h"

#include <QList>

#include <memory>

namespace Quillmere::Tasks::Sync::Client {
class DeviceClock;
}

namespace Quillmere::Tasks::Sync::Client::History {

// The undo step of one acceptance of source items. Accepted false takes the acceptance back (the
// to-dos deleted, their journal entries voided, the receipts removed); true restores it. Applying
// answers the same step with the flag flipped. The clock and the receipt list compare by identity.
class SourceAcceptanceUndo final : public ILocalUndoOperation {
public:
    using Receipts = std::shared_ptr<const QList<SourceAcceptance>>;

    // A missing clock or receipt list: ArgumentNullException ("clock", "receipts").
    SourceAcceptanceUndo(std::shared_ptr<DeviceClock> clock, Receipts receipts, bool accepted);

    const std::shared_ptr<DeviceClock>& Clock() const { return m_clock; }
    const Receipts& ReceiptList() const { return m_receipts; }
    bool Accepted() const { return m_accepted; }

    std::shared_ptr<const ILocalUndoOperation> Apply(LocalStore& store) const override;
    bool Equals(const ILocalUndoOperation& other) const override;
    QString ToString() const override;

private:
    std::shared_ptr<DeviceClock> m_clock;
    Receipts m_receipts;
    bool m_accepted;
};
} // namespace Quillmere::Tasks::Sync::Client::History
