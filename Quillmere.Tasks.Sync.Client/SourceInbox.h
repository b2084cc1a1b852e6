#pragma once

#include "Quillmere.Tasks.Sources.Abstractions/SourceItem.h"

#include <QList>
#include <QString>

namespace Quillmere::Tasks::Sync::Client {

class LocalStore;

// The source items still waiting for a decision: cached for the account, neither accepted nor
// declined, and with the status exactly "open".
class SourceInbox {
public:
    // The waiting items in cache order. Any thread. A stored payload of JSON null fails with
    // InvalidDataException ("Invalid cached source item.").
    static QList<Sources::Abstractions::SourceItem> ReadSourceInboxItems(LocalStore* store, const QString& provider,
                                                                         const QString& account);
    static const QString& WaitingSql();
};

} // namespace Quillmere::Tasks::Sync::Client
