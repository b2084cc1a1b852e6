#pragma once

#include <QString>
#include <QStringList>

namespace Quillmere::Tasks::Sync::Client {

// The receipt of one accepted source item: which to-do it became, and the change-journal entries
// the acceptance wrote for that to-do (empty when the store writes none).
struct SourceAcceptance {
    QString Provider;
    QString Account;
    QString AreaId;
    QString ItemId;
    QString TodoId;
    QStringList JournalEntries;
    bool operator==(const SourceAcceptance&) const = default;
};

} // namespace Quillmere::Tasks::Sync::Client
