#pragma once

#include "Quillmere.Tasks.Sources.Abstractions/SourceConnection.h"

#include <QString>

#include <optional>

namespace Quillmere::Tasks::Sync::Client {

class LocalStore;

// The connected account of each provider (table source_account), local data outside the journal.
class SourceAccounts {
public:
    // The stored connection, or none. Any thread. A stored payload of JSON null fails with
    // InvalidDataException ("Invalid connected source account.").
    static std::optional<Sources::Abstractions::SourceConnection> SourceAccount(LocalStore* store,
                                                                                const QString& provider);
    // Stores the connection (none: removes the account) and drops the cached items of every other
    // account of the provider (none: all of them); declines and receipts stay. Always commits and
    // signals a change. Writer thread only. An empty AccountId: ArgumentException
    // ("account.AccountId").
    static void SetSourceAccount(LocalStore* store, const QString& provider,
                                 const std::optional<Sources::Abstractions::SourceConnection>& connection);

    static const QString& SelectSql();
    static const QString& DeleteOtherItemsSql();
    static const QString& UpsertSql();
    static const QString& DeleteSql();
};

} // namespace Quillmere::Tasks::Sync::Client
