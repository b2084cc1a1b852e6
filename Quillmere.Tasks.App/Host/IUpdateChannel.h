#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <optional>

namespace Quillmere::Tasks::App::Platform {

// One release offered by the update feed. The version is the normalised text
// ("major.minor.patch", with "-pre-release" when there is one); the package fields are what the feed
// states and what the download and the apply check the package against.
struct UpdateRelease {
    QString Version;
    QUrl Url;
    QByteArray Sha256; // 32 bytes
    std::int64_t Size = 0;
    QByteArray Signature; // detached Ed25519 signature over the package bytes; empty when the feed gave none
    QString PackagePath;  // where the download puts the package
};

// What a check found: the release the program would move to.
struct UpdateInfo {
    UpdateRelease TargetFullRelease;
};

// The update host's view of the updater for one check (and for the apply at exit).
class IUpdateChannel {
public:
    virtual ~IUpdateChannel() = default;
    // Whether the running program is an installed copy; elsewhere a check ends quietly.
    virtual bool IsInstalled() const = 0;
    // A newer release, or none when the feed offers nothing newer.
    virtual QFuture<std::optional<UpdateInfo>> CheckForUpdatesAsync() = 0;
    // Downloads and verifies the release's package; progress receives whole percentages on the
    // download's own thread.
    virtual QFuture<void> DownloadUpdatesAsync(const UpdateInfo& info, std::function<void(int)> progress) = 0;
    // Replaces the program with the downloaded release and starts it again with the original
    // arguments. Returns only when the apply failed (the current program was started again).
    virtual void ApplyUpdatesAndRestart(const UpdateRelease& release) = 0;
};

} // namespace Quillmere::Tasks::App::Platform
