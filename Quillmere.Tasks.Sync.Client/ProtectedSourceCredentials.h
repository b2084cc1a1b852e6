#pragma once

#include "Quillmere.Tasks.Sources.Abstractions/ISourceCredentials.h"
#include "Quillmere.Tasks.Sync.Client/ITokenProtector.h"

#include <QString>

#include <memory>

namespace Quillmere::Tasks::Sync::Client {

class StoreWriter;

// One provider's sign-in blob, kept protected in the row of table source_credentials keyed by the
// provider; local data of this device, never journaled or synchronised. Every load, save and
// delete is one job on the store writer, so they are serialised with each other and every other
// write; cancellation is honoured before queueing and when the job starts. Any thread may call.
//
// The plain blob exists only as the caller's bytes, the private copy a save protects (zeroed once
// the job has run or been dropped), and the result of a load, which is the caller's: take it with
// QFuture::takeResult so that it has one owner, and zero it once read.
class ProtectedSourceCredentials final : public Sources::Abstractions::ISourceCredentials {
public:
    // A missing writer: ArgumentNullException ("writer"); a null or empty provider key: argument
    // error ("provider"). No protector: TokenProtector::ForCurrentPlatform at every use.
    ProtectedSourceCredentials(std::shared_ptr<StoreWriter> writer, QString provider,
                               std::shared_ptr<ITokenProtector> protector = nullptr);

    const QString& Provider() const { return m_provider; }

    // The unprotected blob, or none (without asking the protector) when the provider has no row. A
    // row the protector can't read fails with its error and stays as it is.
    QFuture<std::optional<QByteArray>> LoadAsync(std::stop_token cancellation) override;
    // Protects a private copy of the blob and inserts or replaces the provider's row.
    QFuture<void> SaveAsync(const QByteArray& blob, std::stop_token cancellation) override;
    // Removes the provider's row; also succeeds when there is none.
    QFuture<void> DeleteAsync(std::stop_token cancellation) override;

    static const QString& SelectSql();
    static const QString& UpsertSql();
    static const QString& DeleteSql();

private:
    std::shared_ptr<StoreWriter> m_writer;
    QString m_provider;
    std::shared_ptr<ITokenProtector> m_protector;
};

} // namespace Quillmere::Tasks::Sync::Client
