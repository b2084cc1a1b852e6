/*
 * Finds a newer release, stores its package and puts it in the place of the running executable.
 * ReadFeed turns the fetched JSON into an UpdateRelease, and that value carries the address,
 * expected size, hash, signature and package path through download and apply, so the channel keeps
 * no state per release. Both network steps go through Fetch, which blocks its thread and passes
 * the body on in pieces. Check and download failures leave their tasks as exceptions, while the
 * apply logs its own and starts the program again. An apply needs the package that a finished
 * download left at PackagePath.
 */
#include "Quillmere.Tasks.App/Host/FeedUpdateChannel.h"

#include "Quillmere.Foundation/Async.h"
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/Files.h"
#include "Quillmere.Foundation/Json.h"
#include "Quillmere.Tasks.App/Host/Launch.h"
#include "Quillmere.Tasks.App/Logging/AppLog.h"
#include "Quillmere.Tasks.App/Logging/UpdateLog.h"
#include "Quillmere.Tasks.App/Host/ProductInfo.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSslConfiguration>
#include <QStandardPaths>

#include <sodium.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#ifndef QUILLMERE_INSTALL_BINDIR
// The build can define another folder; IsInstalled compares the executable's folder with it.
#define QUILLMERE_INSTALL_BINDIR "/usr/local/bin"
#endif
#ifndef QUILLMERE_UPDATE_PUBLIC_KEY
// The build passes the release key as base64 text, which Default decodes.
#define QUILLMERE_UPDATE_PUBLIC_KEY ""
#endif

namespace Quillmere::Tasks::App::Platform {

using Foundation::CryptographicException;
using Foundation::FormatException;
using Foundation::IOException;

namespace {

// Relative and malformed addresses fail here too. QUrl keeps the scheme in lower case, so a plain
// comparison is enough.
bool IsHttps(const QUrl& url)
{
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

int CompareIdentifier(const QString& a, const QString& b)
{
    static const QRegularExpression numeric(QStringLiteral("^[0-9]+$"));
    const bool an = numeric.match(a).hasMatch();
    const bool bn = numeric.match(b).hasMatch();
    if (an && bn) {
        // Compared as numbers, "9" orders before "10"; a text comparison would reverse them.
        const qulonglong x = a.toULongLong();
        const qulonglong y = b.toULongLong();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (an != bn)
        return an ? -1 : 1; // numeric identifiers order before alphanumeric ones
    // The text order goes by character code, so upper case comes first: "RC" orders before "beta".
    return a.compare(b, Qt::CaseSensitive) < 0 ? -1 : (a == b ? 0 : 1);
}

// Fetches the address on this thread's own event loop; every piece of the body goes to sink as it
// arrives, and a body longer than limit bytes ends the transfer.
void Fetch(const QUrl& url, const QList<QSslCertificate>& extraRoots, qint64 limit,
           const std::function<void(const QByteArray&, qint64 total)>& sink)
{
    if (!IsHttps(url))
        throw IOException(QStringLiteral("Update address is not HTTPS: %1").arg(url.toDisplayString()));
    // A manager may be used only on the thread it lives in, so each call makes its own and can run
    // on a worker thread.
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    // Follows redirects only as long as they stay on HTTPS.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // Asks for a fresh answer, since a stale feed would hide a new release.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    // A stalled server must not keep the check busy (and every later check ignored) for ever.
    request.setTransferTimeout(60000);
    if (!extraRoots.isEmpty()) {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        // Adds to the default authorities; it does not replace them.
        ssl.addCaCertificates(extraRoots);
        request.setSslConfiguration(ssl);
    }
    std::unique_ptr<QNetworkReply> reply(manager.get(request));
    QEventLoop loop;
    qint64 received = 0;
    // An exception must not escape from a slot into Qt's event loop, so the first one is kept here
    // and thrown again after the loop has ended.
    std::exception_ptr failure;
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, [&] {
        if (failure)
            return;
        const QByteArray piece = reply->readAll();
        received += piece.size();
        try {
            // Checked before the piece is passed on, so the sink never gets more than limit bytes.
            // With a limit of 1000 and 900 received, a piece of 200 makes 1100 and ends the
            // transfer.
            if (received > limit)
                throw IOException(QStringLiteral("Update download is larger than the feed states"));
            sink(piece, reply->header(QNetworkRequest::ContentLengthHeader).toLongLong());
        } catch (...) {
            failure = std::current_exception();
            // Aborting makes the reply emit finished, which quits the loop; the guard at the top
            // of this slot ignores data signalled after that.
            reply->abort();
        }
    });
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply that has already finished will not emit the signal again, so entering the loop then
    // would wait for ever.
    if (!reply->isFinished())
        loop.exec();
    // Comes before the reply's own error, which after an abort would only say that the operation
    // was cancelled.
    if (failure)
        std::rethrow_exception(failure);
    if (reply->error() != QNetworkReply::NoError)
        throw IOException(QStringLiteral("Update request failed: %1").arg(reply->errorString()));
    // The reply's address is the one after redirects, so this checks where the body really came
    // from.
    if (!IsHttps(reply->url()))
        throw IOException(QStringLiteral("Update address is not HTTPS: %1").arg(reply->url().toDisplayString()));
    // Refuses answers that Qt does not report as errors, such as 304. Pieces may have reached the
    // sink before this point, so callers may use what they collected only when Fetch returns
    // normally.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status < 200 || status > 299)
        throw IOException(QStringLiteral("Update request answered %1").arg(status));
    // Takes the bytes that no readyRead slot has consumed, for instance when the reply finished
    // before the loop was entered. They count towards the same limit.
    const QByteArray rest = reply->readAll();
    if (!rest.isEmpty()) {
        received += rest.size();
        if (received > limit)
            throw IOException(QStringLiteral("Update download is larger than the feed states"));
        sink(rest, received);
    }
}

// The whole package is held in memory because the signature check needs all its bytes in one call.
QByteArray ReadWhole(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw IOException(QStringLiteral("Update package cannot be read: %1").arg(file.errorString()));
    return file.readAll();
}

// Writes the folder's own entries to disk, so that a rename inside it survives a power loss. It is
// best effort: a folder that cannot be opened or synced is ignored.
void SyncFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

std::optional<SemanticVersion> SemanticVersion::Parse(const QString& text)
{
    // The three numbers allow no leading zeros, so "1.02.0" is refused. The build part is matched
    // but not captured, which is how it drops out of every later comparison.
    static const QRegularExpression pattern(
        QStringLiteral("^(0|[1-9][0-9]*)\\.(0|[1-9][0-9]*)\\.(0|[1-9][0-9]*)(?:-([0-9A-Za-z-]+(?:\\.[0-9A-Za-z-]+)*))?"
                       "(?:\\+[0-9A-Za-z-]+(?:\\.[0-9A-Za-z-]+)*)?$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    SemanticVersion version;
    bool ok1 = false, ok2 = false, ok3 = false;
    version.Major = match.captured(1).toULongLong(&ok1);
    version.Minor = match.captured(2).toULongLong(&ok2);
    version.Patch = match.captured(3).toULongLong(&ok3);
    // The pattern puts no bound on the digits, so a number too large for 64 bits is refused here.
    if (!ok1 || !ok2 || !ok3)
        return std::nullopt;
    if (match.hasCaptured(4) && !match.captured(4).isEmpty()) {
        version.PreRelease = match.captured(4).split(QLatin1Char('.'));
        // A numeric pre-release identifier may not start with a zero either: "1.0.0-01" is
        // refused, while "1.0.0-0" and "1.0.0-0a" pass.
        static const QRegularExpression leadingZero(QStringLiteral("^0[0-9]+$"));
        for (const QString& id : version.PreRelease) {
            if (leadingZero.match(id).hasMatch())
                return std::nullopt;
        }
    }
    return version;
}

QString SemanticVersion::ToNormalizedString() const
{
    QString text = QStringLiteral("%1.%2.%3").arg(Major).arg(Minor).arg(Patch);
    if (!PreRelease.isEmpty())
        text += QLatin1Char('-') + PreRelease.join(QLatin1Char('.'));
    return text;
}

int SemanticVersion::Compare(const SemanticVersion& other) const
{
    for (auto [a, b] : {std::pair{Major, other.Major}, std::pair{Minor, other.Minor}, std::pair{Patch, other.Patch}}) {
        if (a != b)
            return a < b ? -1 : 1;
    }
    // A release orders after its own pre-releases: "1.5.0-rc.1" comes before "1.5.0". Two versions
    // without a pre-release are equal here.
    if (PreRelease.isEmpty() || other.PreRelease.isEmpty())
        return PreRelease.isEmpty() == other.PreRelease.isEmpty() ? 0 : (PreRelease.isEmpty() ? 1 : -1);
    for (qsizetype i = 0; i < PreRelease.size() && i < other.PreRelease.size(); ++i) {
        if (const int c = CompareIdentifier(PreRelease[i], other.PreRelease[i]))
            return c;
    }
    // When all shared identifiers are equal, the longer list is the later version: "1.5.0-rc"
    // comes before "1.5.0-rc.1".
    return PreRelease.size() == other.PreRelease.size() ? 0 : (PreRelease.size() < other.PreRelease.size() ? -1 : 1);
}

FeedUpdateOptions FeedUpdateOptions::Default(const QString& feedUrl)
{
    FeedUpdateOptions options;
    options.FeedUrl = feedUrl;
    options.CurrentVersion = ProductInfo::Version();
    options.ExecutablePath = QCoreApplication::applicationFilePath();
    options.InstallFolder = QStringLiteral(QUILLMERE_INSTALL_BINDIR);
    options.DownloadFolder =
        QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).filePath(QStringLiteral("updates"));
    options.PublicKey = QByteArray::fromBase64(QByteArrayLiteral(QUILLMERE_UPDATE_PUBLIC_KEY));
    // Drops the program's path, which StartDetached receives separately.
    options.Arguments = Launch::Arguments().mid(1);
    return options;
}

FeedUpdateChannel::FeedUpdateChannel(FeedUpdateOptions options) : m_options(std::move(options))
{
    // Filled in once here, so the apply can call it without checking for an empty function.
    if (!m_options.StartDetached) {
        m_options.StartDetached = [](const QString& program, const QStringList& arguments) {
            return QProcess::startDetached(program, arguments);
        };
    }
}

bool FeedUpdateChannel::IsInstalled() const
{
    // Canonical paths resolve symbolic links, so an install folder reached through a link still
    // matches. A missing folder gives an empty path, and the test below keeps two missing folders
    // from counting as equal.
    const QString folder = QFileInfo(QFileInfo(m_options.ExecutablePath).absolutePath()).canonicalFilePath();
    const QString install = QFileInfo(m_options.InstallFolder).canonicalFilePath();
    return !folder.isEmpty() && folder == install;
}

std::optional<UpdateInfo> FeedUpdateChannel::ReadFeed(const QByteArray& json) const
{
    const Foundation::JsonValue root = Foundation::JsonReader::ParseUtf8(json);
    if (!root.IsObject())
        throw FormatException(QStringLiteral("Update feed is not a JSON object"));
    // A missing member and one of another type fail alike, with the member's name in the message.
    auto text = [&](const char* name) -> QString {
        const Foundation::JsonValue* value = root.Find(QString::fromLatin1(name));
        if (!value || !value->IsString())
            throw FormatException(QStringLiteral("Update feed has no \"%1\" text").arg(QLatin1String(name)));
        return value->AsString();
    };
    const std::optional<SemanticVersion> version = SemanticVersion::Parse(text("version"));
    if (!version)
        throw FormatException(QStringLiteral("Update feed has an invalid version"));
    const std::optional<SemanticVersion> current = SemanticVersion::Parse(m_options.CurrentVersion);
    if (!current)
        throw FormatException(QStringLiteral("The running version is not a version: %1").arg(m_options.CurrentVersion));
    // The remaining members are read only for a newer release. With 1.4.0 running, a feed that
    // states "1.4.0+7" gives none, even if its address or hash is unusable.
    if (version->Compare(*current) <= 0)
        return std::nullopt;

    UpdateRelease release;
    release.Version = version->ToNormalizedString();
    release.Url = QUrl(text("url"), QUrl::StrictMode);
    if (!IsHttps(release.Url))
        throw IOException(QStringLiteral("Update package address is not HTTPS"));
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]{64}$"));
    const QString sha = text("sha256");
    if (!hex.match(sha).hasMatch())
        throw FormatException(QStringLiteral("Update feed has an invalid sha256"));
    // The 64 hex digits, in either case, become the 32 raw bytes that the computed hashes are
    // compared with.
    release.Sha256 = QByteArray::fromHex(sha.toLatin1());
    const Foundation::JsonValue* size = root.Find(u"size");
    const std::optional<std::int64_t> bytes = size && size->IsIntegerLiteral() ? size->AsInt64() : std::nullopt;
    // Must be above zero because the download divides by it to get the percentage.
    if (!bytes || *bytes <= 0)
        throw FormatException(QStringLiteral("Update feed has an invalid size"));
    release.Size = *bytes;
    // A missing or malformed signature is not a feed error: the release is still offered with an
    // empty signature, and Verify then refuses its package.
    if (const Foundation::JsonValue* signature = root.Find(u"signature"); signature && signature->IsString()) {
        const auto decoded =
            QByteArray::fromBase64Encoding(signature->AsString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (decoded)
            release.Signature = *decoded;
    }
    // Parse allows only letters, digits, hyphens and dots in a version, so it adds no folder
    // separator to the name. An executable "tasks" and version 1.5.0 give "tasks-1.5.0.package".
    release.PackagePath =
        QDir(m_options.DownloadFolder)
            .filePath(
                QStringLiteral("%1-%2.package").arg(QFileInfo(m_options.ExecutablePath).fileName(), release.Version));
    return UpdateInfo{release};
}

// Runs from the cheapest check to the dearest, and each failure has its own message.
void FeedUpdateChannel::Verify(const QByteArray& bytes, const UpdateRelease& release, const QByteArray& publicKey)
{
    if (bytes.size() != release.Size)
        throw IOException(
            QStringLiteral("Update package size %1 differs from the feed's %2").arg(bytes.size()).arg(release.Size));
    if (QCryptographicHash::hash(bytes, QCryptographicHash::Sha256) != release.Sha256)
        throw CryptographicException(QStringLiteral("Update package hash differs from the feed's"));
    if (release.Signature.isEmpty())
        throw CryptographicException(QStringLiteral("Update package has no signature"));
    // The lengths are tested first because the libsodium call reads a fixed number of bytes from
    // both pointers. sodium_init answers 1 when the library is already set up, so only a negative
    // result is a failure.
    if (release.Signature.size() != crypto_sign_BYTES || publicKey.size() != crypto_sign_PUBLICKEYBYTES ||
        sodium_init() < 0 ||
        crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(release.Signature.constData()),
                                    reinterpret_cast<const unsigned char*>(bytes.constData()),
                                    static_cast<unsigned long long>(bytes.size()),
                                    reinterpret_cast<const unsigned char*>(publicKey.constData())) != 0)
        throw CryptographicException(QStringLiteral("Update package signature is not valid for the release key"));
}

QFuture<std::optional<UpdateInfo>> FeedUpdateChannel::CheckForUpdatesAsync()
{
    // The task uses this channel's options through the captured pointer, so the channel must
    // outlive it.
    return Foundation::Async::Run<std::optional<UpdateInfo>>([this]() -> std::optional<UpdateInfo> {
        const QUrl feed(m_options.FeedUrl + QStringLiteral("/releases.json"), QUrl::StrictMode);
        QByteArray body;
        // The feed may be at most 1 MiB (1,048,576 bytes); it states no size of its own to check
        // against.
        Fetch(feed, m_options.ExtraRoots, 1024 * 1024, [&](const QByteArray& piece, qint64) { body += piece; });
        return ReadFeed(body);
    });
}

QFuture<void> FeedUpdateChannel::DownloadUpdatesAsync(const UpdateInfo& info, std::function<void(int)> progress)
{
    // The release is copied into the task because the caller's reference may be gone before it
    // runs. The channel itself is captured by pointer and must outlive the task.
    return Foundation::Async::Run<void>([this, release = info.TargetFullRelease, progress = std::move(progress)] {
        Foundation::CreateFolder(m_options.DownloadFolder, true);
        // Set on each download, so a folder that already existed becomes owner-only as well.
        QFile::setPermissions(m_options.DownloadFolder,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        const QString path = release.PackagePath;
        // The file is opened with NewOnly, which fails on an existing file, so a package left by
        // an earlier run goes first.
        QFile::remove(path);
        try {
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
                throw IOException(QStringLiteral("Update package cannot be written: %1").arg(file.errorString()));
            file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            QCryptographicHash hash(QCryptographicHash::Sha256);
            qint64 written = 0;
            // Starts below zero so that 0 percent is reported too.
            int reported = -1;
            // The stated size is also the transfer limit, so the percentage cannot pass 100. An
            // exception from the progress callback ends the download like a write error.
            Fetch(release.Url, m_options.ExtraRoots, release.Size, [&](const QByteArray& piece, qint64) {
                hash.addData(piece);
                if (file.write(piece) != piece.size())
                    throw IOException(QStringLiteral("Update package cannot be written: %1").arg(file.errorString()));
                written += piece.size();
                // Rounded down and reported only on a change: of 1000 bytes, 4 give 0, 9 give 0
                // again without a call, and 10 give 1.
                const int percent = static_cast<int>(written * 100 / release.Size);
                if (percent != reported && progress) {
                    reported = percent;
                    progress(percent);
                }
            });
            // flush moves Qt's buffer to the system and fsync moves it to the disk; the handle is
            // valid only while the file is open.
            if (!file.flush() || ::fsync(file.handle()) != 0)
                throw IOException(QStringLiteral("Update package cannot be written: %1").arg(file.errorString()));
            file.close();
            // Catches a body that ended early; one that is too long has already failed in Fetch.
            if (written != release.Size)
                throw IOException(
                    QStringLiteral("Update package size %1 differs from the feed's %2").arg(written).arg(release.Size));
            if (hash.result() != release.Sha256)
                throw CryptographicException(QStringLiteral("Update package hash differs from the feed's"));
            // The signature is checked on the bytes as stored, the same way the apply checks them.
            Verify(ReadWhole(path), release, m_options.PublicKey);
        } catch (...) {
            // No partial or refused package stays behind, and the exception still reaches whoever
            // waits for the task.
            QFile::remove(path);
            throw;
        }
    });
}

void FeedUpdateChannel::ApplyUpdatesAndRestart(const UpdateRelease& release)
{
    const Logging::Logger logger = m_options.Log ? m_options.Log : Logging::AppLog::For(QStringLiteral("Update"));
    const QString executable = m_options.ExecutablePath;
    // Beside the executable and so in the same folder, which lets the rename below replace it in
    // one step.
    const QString fresh = executable + QStringLiteral(".new");
    try {
        // One read: the bytes checked are the bytes written.
        const QByteArray bytes = ReadWhole(release.PackagePath);
        Verify(bytes, release, m_options.PublicKey);
        QFile::remove(fresh);
        QFile file(fresh);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            throw IOException(QStringLiteral("Update cannot be written: %1").arg(file.errorString()));
        // The file stays without execute permission until its content is complete and synced.
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        if (file.write(bytes) != bytes.size() || !file.flush() || ::fsync(file.handle()) != 0)
            throw IOException(QStringLiteral("Update cannot be written: %1").arg(file.errorString()));
        file.close();
        if (!QFile::setPermissions(fresh, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                              QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                              QFileDevice::ExeOther))
            throw IOException(QStringLiteral("Update cannot be made executable"));
        // std::rename replaces an existing target, which QFile::rename refuses to do. The running
        // process keeps the old file's content, as Linux frees it only after its last use ends.
        if (std::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(executable).constData()) != 0)
            throw IOException(QStringLiteral("Update cannot replace the program: %1")
                                  .arg(QString::fromLocal8Bit(std::strerror(errno))));
        SyncFolder(QFileInfo(executable).absolutePath());
    } catch (...) {
        QFile::remove(fresh);
        Logging::UpdateLog::ApplyFailed(logger, release.Version, std::current_exception());
        // A failure up to the rename leaves the old program at this path, so the user gets it
        // back. The package is kept.
        m_options.StartDetached(executable, m_options.Arguments);
        return;
    }
    // Reached only after the swap, when the package is no longer needed.
    QFile::remove(release.PackagePath);
    // The new program is already in place, so a failed start is only logged and nothing is rolled
    // back. This method does not end the current process itself.
    if (!m_options.StartDetached(executable, m_options.Arguments))
        Logging::UpdateLog::ApplyFailed(
            logger, release.Version,
            std::make_exception_ptr(IOException(QStringLiteral("The updated program could not be started"))));
}

} // namespace Quillmere::Tasks::App::Platform
