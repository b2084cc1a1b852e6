/*
 * Stores, reads and deletes one provider's protected bytes through jobs handed to a StoreWriter.
 * The stop token is checked on the calling thread before a job is queued and again inside the job,
 * which works on the LocalStore it is given. The jobs capture what they need by value and not
 * this, so a queued job does not depend on the lifetime of the object that made it. Bytes go
 * through the protector before the upsert and after the select, so the SQL handles protected data
 * only.
 */
#include "Quillmere.Tasks.Sync.Client/ProtectedSourceCredentials.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sync.Client/Commands/Arguments.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Client/StoreWriter.h"
#include "Quillmere.Tasks.Sync.Client/TokenProtector.h"

#include <sodium.h>

namespace Quillmere::Tasks::Sync::Client {

namespace {

// A private copy of plain bytes that is overwritten with zeros when it is wiped or dropped.
class SecretCopy {
public:
    // The pointer-and-size constructor allocates a new buffer; copying the QByteArray itself would
    // share the caller's, and Wipe would then zero the caller's bytes.
    explicit SecretCopy(const QByteArray& bytes) : m_bytes(bytes.constData(), bytes.size()) {}
    SecretCopy(const SecretCopy&) = delete;
    SecretCopy& operator=(const SecretCopy&) = delete;
    ~SecretCopy() { Wipe(); }

    const QByteArray& Bytes() const { return m_bytes; }
    // Zeroes the buffer in place, also when a protector still shares it (data() would detach and
    // zero a fresh copy instead). The buffer is always one this object allocated.
    void Wipe()
    {
        if (!m_bytes.isEmpty())
            sodium_memzero(const_cast<char*>(m_bytes.constData()), size_t(m_bytes.size()));
    }

private:
    QByteArray m_bytes; // built as a deep copy of the caller's bytes
};

// Reports a stop seen before queueing through the future, so callers meet a cancellation there and
// not as an exception from the call itself.
template <typename T> QFuture<T> Canceled()
{
    return QtFuture::makeExceptionalFuture<T>(std::make_exception_ptr(Foundation::OperationCanceledException()));
}

void ThrowIfCanceled(const std::stop_token& cancellation)
{
    if (cancellation.stop_requested())
        throw Foundation::OperationCanceledException();
}

// Called inside the jobs, so the platform protector is looked up only when a load has found a row
// or a save is about to protect.
std::shared_ptr<ITokenProtector> ProtectorOr(const std::shared_ptr<ITokenProtector>& protector)
{
    return protector ? protector : TokenProtector::ForCurrentPlatform();
}

} // namespace

ProtectedSourceCredentials::ProtectedSourceCredentials(std::shared_ptr<StoreWriter> writer, QString provider,
                                                       std::shared_ptr<ITokenProtector> protector)
    : m_writer(std::move(writer)), m_provider(std::move(provider)), m_protector(std::move(protector))
{
    // Tests the member because the parameter has already been moved from and is null by now.
    if (!m_writer)
        throw Foundation::ArgumentNullException(QStringLiteral("writer"));
    Commands::Arguments::RequireText(m_provider, QStringLiteral("provider"));
}

const QString& ProtectedSourceCredentials::SelectSql()
{
    static const QString text = QStringLiteral("SELECT protected_data FROM source_credentials WHERE provider=$p");
    return text;
}

const QString& ProtectedSourceCredentials::UpsertSql()
{
    // SQLite accepts this conflict target only if provider has a unique or primary key constraint;
    // excluded is the row the insert tried to add.
    static const QString text = QStringLiteral(
        "INSERT INTO source_credentials(provider,protected_data) VALUES($p,$data) ON CONFLICT(provider) DO UPDATE "
        "SET protected_data=excluded.protected_data");
    return text;
}

const QString& ProtectedSourceCredentials::DeleteSql()
{
    static const QString text = QStringLiteral("DELETE FROM source_credentials WHERE provider=$p");
    return text;
}

QFuture<std::optional<QByteArray>> ProtectedSourceCredentials::LoadAsync(std::stop_token cancellation)
{
    if (cancellation.stop_requested())
        return Canceled<std::optional<QByteArray>>();
    return m_writer->Run<std::optional<QByteArray>>(
        [provider = m_provider, protector = m_protector, cancellation](LocalStore& store) -> std::optional<QByteArray> {
            ThrowIfCanceled(cancellation);
            const QList<QByteArray> rows =
                store.Query<QByteArray>(SelectSql(), [](const Foundation::SqliteStatement& row) { return row.Blob(0); },
                                        {{QStringLiteral("$p"), provider}});
            // No row is a normal result, distinct from a stored blob that happens to be empty.
            if (rows.isEmpty())
                return std::nullopt;
            return ProtectorOr(protector)->Unprotect(rows.first());
        });
}

QFuture<void> ProtectedSourceCredentials::SaveAsync(const QByteArray& blob, std::stop_token cancellation)
{
    // Null and empty differ here: QByteArray() throws at once, even with a stopped token, while
    // QByteArray("") goes on and is protected and stored.
    if (blob.isNull())
        throw Foundation::ArgumentNullException(QStringLiteral("credentials"));
    if (cancellation.stop_requested())
        return Canceled<void>();
    // The caller's bytes are neither kept nor changed; the copy is zeroed after the job, and also
    // when a stopped writer drops the job without running it.
    auto copy = std::make_shared<SecretCopy>(blob);
    return m_writer->Run<void>([provider = m_provider, protector = m_protector, cancellation, copy](LocalStore& store) {
        // Zeroes the plain bytes on every way out of the job, including a cancellation or a
        // failing protector or write, without waiting for the last owner of the shared copy to let
        // go.
        struct WipeOnExit {
            SecretCopy& Copy;
            ~WipeOnExit() { Copy.Wipe(); }
        } wipe{*copy};
        ThrowIfCanceled(cancellation);
        // Protecting comes before the write, so a protector that throws leaves the existing row as
        // it was.
        const QByteArray protectedData = ProtectorOr(protector)->Protect(copy->Bytes());
        store.WriteLocalData([&](Foundation::SqliteConnection& db) {
            db.Execute(UpsertSql(), {{u"$p", provider}, {u"$data", protectedData}});
        });
    });
}

QFuture<void> ProtectedSourceCredentials::DeleteAsync(std::stop_token cancellation)
{
    if (cancellation.stop_requested())
        return Canceled<void>();
    // Needs no protector, so a row that can no longer be unprotected can still be removed.
    return m_writer->Run<void>([provider = m_provider, cancellation](LocalStore& store) {
        ThrowIfCanceled(cancellation);
        store.WriteLocalData([&](Foundation::SqliteConnection& db) { db.Execute(DeleteSql(), {{u"$p", provider}}); });
    });
}

} // namespace Quillmere::Tasks::Sync::Client
