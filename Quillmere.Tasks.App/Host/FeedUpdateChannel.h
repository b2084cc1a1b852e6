#pragma once

#include "Quillmere.Tasks.App/Logging/AppLog.h"
#include "Quillmere.Tasks.App/Host/IUpdateChannel.h"

#include <QList>
#include <QSslCertificate>
#include <QStringList>

#include <optional>

namespace Quillmere::Tasks::App::Platform {

// A version as semantic versions order them: "major.minor.patch", an optional "-pre-release" and an
// ignored "+build".
struct SemanticVersion {
    quint64 Major = 0;
    quint64 Minor = 0;
    quint64 Patch = 0;
    QStringList PreRelease;

    // None for text that is not a version.
    static std::optional<SemanticVersion> Parse(const QString& text);
    // "major.minor.patch", with "-pre-release" when there is one.
    QString ToNormalizedString() const;
    // Negative, 0 or positive as this orders before, with or after the other.
    int Compare(const SemanticVersion& other) const;
};

// What the feed channel works with; the ordinary values come from Default().
struct FeedUpdateOptions {
    QString FeedUrl;                   // the feed's base address; "/releases.json" is appended
    QString CurrentVersion;            // the running program's version
    QString ExecutablePath;            // the running program
    QString InstallFolder;             // where an installed copy runs from
    QString DownloadFolder;            // made owner-only; packages wait there
    QByteArray PublicKey;              // the release key (Ed25519, 32 bytes) that packages must be signed by
    QStringList Arguments;             // the arguments a restart passes again (without the program's path)
    QList<QSslCertificate> ExtraRoots; // further certificate authorities to trust (tests)
    // Where a failed apply is logged; the "Update" category when none.
    Logging::Logger Log;
    // Starts a program detached; replaced by tests. False when it could not start.
    std::function<bool(const QString& program, const QStringList& arguments)> StartDetached;

    // The running program's values, with the feed at UpdateHost::Url().
    static FeedUpdateOptions Default(const QString& feedUrl);
};

// Our updater: a JSON feed over HTTPS ("releases.json": version, url, sha256, size, signature), a
// download into an owner-only folder that hashes while it streams, and an apply that swaps the
// executable and starts it again. Every package is checked against the feed's SHA-256 and size and
// against a signature by the release key, after the download and again right before it is applied.
class FeedUpdateChannel final : public IUpdateChannel {
public:
    explicit FeedUpdateChannel(FeedUpdateOptions options);

    bool IsInstalled() const override;
    QFuture<std::optional<UpdateInfo>> CheckForUpdatesAsync() override;
    QFuture<void> DownloadUpdatesAsync(const UpdateInfo& info, std::function<void(int)> progress) override;
    void ApplyUpdatesAndRestart(const UpdateRelease& release) override;

    // Parses the feed's text; throws FormatException or IOException on anything unusable. None
    // when the release is not newer than the current version.
    std::optional<UpdateInfo> ReadFeed(const QByteArray& json) const;
    // Checks bytes against the release's size, hash and signature; throws CryptographicException
    // (or IOException for the size) naming what failed.
    static void Verify(const QByteArray& bytes, const UpdateRelease& release, const QByteArray& publicKey);

private:
    FeedUpdateOptions m_options;
};

} // namespace Quillmere::Tasks::App::Platform
