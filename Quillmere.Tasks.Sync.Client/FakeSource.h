#pragma once

#include "Quillmere.Foundation/TimeProvider.h"
#include "Quillmere.Tasks.Sources.Abstractions/ISource.h"
#include "Quillmere.Tasks.Sync.Client/SourceStubDocument.h"

#include <QString>

#include <memory>

namespace Quillmere::Tasks::Sync::Client {

// A source provider that serves an account, its areas and their items from a JSON stub file, so
// every source feature runs without a network or a sign-in window. Nothing is cached: every
// operation reads the file anew, on a pool thread, so an edit takes effect at the next call. The
// credentials are never used (a connect leaves the stored blob as it was).
//
// Failures, checked in this order while the file is read: a file that can't be opened or read is
// SourceException ("unreachable", "Source stub is unavailable."); then the document's own failures
// (SourceStubDocument::Parse); then an "errorCode" that is present and not null is
// SourceException (KnownCode of it, "Source stub reports an error."). A connect then needs a
// non-empty "accountId" and "accountName", else SourceException ("other", "Invalid source stub
// account.").
class FakeSource final : public Sources::Abstractions::ISource {
public:
    // time supplies the local time zone of times written without an offset; none: the system's.
    explicit FakeSource(QString path, std::shared_ptr<Foundation::TimeProvider> time = nullptr);

    const QString& Path() const { return m_path; }

    QFuture<Sources::Abstractions::SourceConnection>
    ConnectAsync(quintptr parentWindow, std::shared_ptr<Sources::Abstractions::ISourceCredentials> credentials,
                 std::stop_token cancellation) override;
    QFuture<QList<Sources::Abstractions::SourceArea>>
    ListAreasAsync(std::shared_ptr<Sources::Abstractions::ISourceCredentials> credentials,
                   std::stop_token cancellation) override;
    // The items whose "areaId" equals the area's Id exactly, in file order.
    QFuture<QList<Sources::Abstractions::SourceItem>>
    FetchAsync(std::optional<Sources::Abstractions::SourceArea> area,
               std::shared_ptr<Sources::Abstractions::ISourceCredentials> credentials,
               std::stop_token cancellation) override;

    // Reads and checks the file (see above).
    QFuture<SourceStubDocument> ReadAsync(std::stop_token cancellation) const;

    // The code itself when it is "unauthorized", "unreachable", "forbidden" or "not_found"; "other"
    // for every other text.
    static QString KnownCode(const QString& code);

private:
    QString m_path;
    std::shared_ptr<Foundation::TimeProvider> m_time;
};

} // namespace Quillmere::Tasks::Sync::Client
