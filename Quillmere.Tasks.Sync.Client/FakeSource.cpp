/*
 * Answers source requests from a JSON file on disk. Each request goes through ReadAsync, which
 * hands Read to a pool thread; Read loads the bytes in chunks, parses them and turns a reported
 * error code into an exception. ConnectAsync, ListAreasAsync and FetchAsync attach a continuation
 * that picks their part out of the finished document. When the read fails, Qt skips that
 * continuation and passes the exception on to the future the caller holds.
 */
#include "Quillmere.Tasks.Sync.Client/FakeSource.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/ThreadHandOff.h"
#include "Quillmere.Tasks.Sources.Abstractions/SourceException.h"

#include <QFile>
#include <QPromise>
#include <QThreadPool>

#include <functional>

namespace Quillmere::Tasks::Sync::Client {

using Sources::Abstractions::ISourceCredentials;
using Sources::Abstractions::SourceArea;
using Sources::Abstractions::SourceConnection;
using Sources::Abstractions::SourceException;
using Sources::Abstractions::SourceItem;

namespace {

constexpr qint64 BufferSize = 4096;

void ThrowIfCanceled(const std::stop_token& cancellation)
{
    if (cancellation.stop_requested())
        throw Foundation::OperationCanceledException();
}

// Runs work on a pool thread; the future carries its result or its exception.
template <typename T> QFuture<T> OnPool(std::function<T()> work)
{
    // QPromise is move-only; holding it by shared_ptr keeps the lambda copyable and the promise
    // alive until the work has run.
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    Foundation::HandOff::Start(*QThreadPool::globalInstance(), [promise, work = std::move(work)] {
        try {
            promise->addResult(work());
        } catch (...) {
            // The exception is stored in the promise so that it surfaces where the future's result
            // is taken, not on the pool thread.
            promise->setException(std::current_exception());
        }
        Foundation::HandOff::Finish(*promise);
    });
    return future;
}

// The file's document, read and checked.
SourceStubDocument Read(const QString& path, const QTimeZone& zone, const std::stop_token& cancellation)
{
    ThrowIfCanceled(cancellation);
    const auto unavailable = [] {
        return SourceException(SourceException::Unreachable, QStringLiteral("Source stub is unavailable."));
    };
    QByteArray bytes;
    {
        // Opened only for this read; QFile takes no lock, so an editor may write it meanwhile.
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw unavailable();
        for (;;) {
            // Checked for each chunk, so a cancel during a large file takes effect before the next
            // 4096 bytes are read.
            ThrowIfCanceled(cancellation);
            const QByteArray chunk = file.read(BufferSize);
            // The error is tested before the empty chunk: a failed read also returns no bytes and
            // would otherwise pass for the end of the file, leaving a cut-off document to parse.
            if (file.error() != QFileDevice::NoError)
                throw unavailable();
            if (chunk.isEmpty())
                break;
            bytes += chunk;
        }
    }
    // Last chance to cancel; Parse isn't given the token and runs to its end.
    ThrowIfCanceled(cancellation);
    SourceStubDocument document = SourceStubDocument::Parse(bytes, zone);
    if (document.ErrorCode)
        throw SourceException(FakeSource::KnownCode(*document.ErrorCode),
                              QStringLiteral("Source stub reports an error."));
    return document;
}

} // namespace

FakeSource::FakeSource(QString path, std::shared_ptr<Foundation::TimeProvider> time)
    : m_path(std::move(path)), m_time(std::move(time))
{
}

QString FakeSource::KnownCode(const QString& code)
{
    if (code == SourceException::Unauthorized || code == SourceException::Unreachable ||
        code == SourceException::Forbidden || code == SourceException::NotFound)
        return code;
    return SourceException::Other;
}

QFuture<SourceStubDocument> FakeSource::ReadAsync(std::stop_token cancellation) const
{
    // The zone is fetched on the calling thread, and the job captures only copies, so it doesn't
    // depend on this object still existing when it runs.
    const QTimeZone zone = m_time ? m_time->LocalTimeZone() : Foundation::TimeProvider::System().LocalTimeZone();
    return OnPool<SourceStubDocument>([path = m_path, zone, cancellation] { return Read(path, zone, cancellation); });
}

QFuture<SourceConnection> FakeSource::ConnectAsync(quintptr, std::shared_ptr<ISourceCredentials>,
                                                   std::stop_token cancellation)
{
    return ReadAsync(cancellation).then(QtFuture::Launch::Sync, [](const SourceStubDocument& document) {
        if (document.AccountId.isEmpty() || document.AccountName.isEmpty())
            throw SourceException(SourceException::Other, QStringLiteral("Invalid source stub account."));
        return SourceConnection{document.AccountId, document.AccountName, SourceConnection::MakeAreas(document.Areas)};
    });
}

QFuture<QList<SourceArea>> FakeSource::ListAreasAsync(std::shared_ptr<ISourceCredentials>, std::stop_token cancellation)
{
    return ReadAsync(cancellation).then(QtFuture::Launch::Sync, [](const SourceStubDocument& document) {
        return document.Areas;
    });
}

QFuture<QList<SourceItem>> FakeSource::FetchAsync(std::optional<SourceArea> area, std::shared_ptr<ISourceCredentials>,
                                                  std::stop_token cancellation)
{
    // Thrown directly to the caller, not through the future, and before the file is touched.
    if (!area)
        throw Foundation::ArgumentNullException(QStringLiteral("area"));
    // The Id is copied into the continuation because the area parameter is gone once this method
    // returns.
    return ReadAsync(cancellation)
        .then(QtFuture::Launch::Sync, [areaId = area->Id](const SourceStubDocument& document) {
            QList<SourceItem> items;
            for (const SourceItem& item : document.Items) {
                // An area with no matching items, or one the file doesn't list, gives an empty
                // list and no error.
                if (QString::compare(item.AreaId, areaId, Qt::CaseSensitive) == 0)
                    items.append(item);
            }
            return items;
        });
}

} // namespace Quillmere::Tasks::Sync::Client
