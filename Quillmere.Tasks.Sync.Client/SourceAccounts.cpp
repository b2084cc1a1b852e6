/*
 * Keeps one connection payload per provider and ties the item cache to it. Reading decodes the
 * stored payload through SourcePayloads; writing checks and encodes its arguments first, then runs
 * two statements in one WriteLocalData callback. The first clears cached items that don't belong
 * to the new account, the second stores or removes the account row, so both tables change
 * together.
 */
#include "Quillmere.Tasks.Sync.Client/SourceAccounts.h"

#include "Quillmere.Tasks.Sync.Client/Commands/Arguments.h"
#include "Quillmere.Tasks.Sync.Client/InvalidDataException.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Client/SourcePayloads.h"

namespace Quillmere::Tasks::Sync::Client {

using Commands::Arguments::RequireText;
using Sources::Abstractions::SourceConnection;

const QString& SourceAccounts::SelectSql()
{
    static const QString text = QStringLiteral("SELECT payload FROM source_account WHERE provider=$p");
    return text;
}

// With $a = 'A' the rows of account 'B' go and those of 'A' stay. The IS NULL test is needed for
// disconnecting: account<>NULL is never true in SQL, so without it a NULL $a would delete nothing.
const QString& SourceAccounts::DeleteOtherItemsSql()
{
    static const QString text =
        QStringLiteral("DELETE FROM source_item WHERE provider=$p AND ($a IS NULL OR account<>$a)");
    return text;
}

// ON CONFLICT(provider) depends on a unique key on provider. That key also limits SelectSql to one
// row, which is why SourceAccount reads just the first.
const QString& SourceAccounts::UpsertSql()
{
    static const QString text = QStringLiteral(
        "INSERT INTO source_account(provider,payload) VALUES($p,$payload) ON CONFLICT(provider) DO UPDATE SET "
        "payload=excluded.payload");
    return text;
}

const QString& SourceAccounts::DeleteSql()
{
    static const QString text = QStringLiteral("DELETE FROM source_account WHERE provider=$p");
    return text;
}

std::optional<SourceConnection> SourceAccounts::SourceAccount(LocalStore* store, const QString& provider)
{
    if (!store)
        throw Foundation::ArgumentNullException(QStringLiteral("store"));
    RequireText(provider, QStringLiteral("provider"));
    const QList<QString> rows =
        store->Query<QString>(SelectSql(), [](const Foundation::SqliteStatement& row) { return row.Text(0); },
                              {{QStringLiteral("$p"), provider}});
    // No row means not connected and is a normal answer; a row that decodes to nothing is an
    // error.
    if (rows.isEmpty())
        return std::nullopt;
    auto connection = SourcePayloads::ReadConnection(rows.first());
    if (!connection)
        throw InvalidDataException(QStringLiteral("Invalid connected source account."));
    return connection;
}

void SourceAccounts::SetSourceAccount(LocalStore* store, const QString& provider,
                                      const std::optional<SourceConnection>& connection)
{
    if (!store)
        throw Foundation::ArgumentNullException(QStringLiteral("store"));
    RequireText(provider, QStringLiteral("provider"));
    if (connection)
        RequireText(connection->AccountId, QStringLiteral("account.AccountId"));
    // The empty value stands for SQL NULL, which DeleteOtherItemsSql takes as "keep no account".
    const Foundation::SqliteValue account =
        connection ? Foundation::SqliteValue(connection->AccountId) : Foundation::SqliteValue();
    // Encoded before the write begins, so an encoding error leaves both tables untouched.
    const QString payload = connection ? SourcePayloads::ConnectionPayload(*connection) : QString();
    store->WriteLocalData([&](Foundation::SqliteConnection& db) {
        db.Execute(DeleteOtherItemsSql(), {{u"$p", provider}, {u"$a", account}});
        if (connection)
            db.Execute(UpsertSql(), {{u"$p", provider}, {u"$payload", payload}});
        else
            db.Execute(DeleteSql(), {{u"$p", provider}});
    });
}

} // namespace Quillmere::Tasks::Sync::Client
