// links: QuillmereTasksApp
// "releases.json" comes from the network: any bytes must read to a release, to nothing newer, or fail
// with a format or input/output error, never crash; a release's version reads back to itself.
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.App/Host/FeedUpdateChannel.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace Quillmere::Tasks::App::Platform;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    FeedUpdateOptions options;
    options.CurrentVersion = QStringLiteral("1.2.0");
    options.ExecutablePath = QStringLiteral("/nonexistent/quillmere-tasks");
    options.DownloadFolder = QStringLiteral("/nonexistent/updates");
    std::optional<UpdateInfo> info;
    try {
        info = FeedUpdateChannel(options).ReadFeed(bytes);
    } catch (const Quillmere::Foundation::FormatException&) {
        return 0;
    } catch (const Quillmere::Foundation::IOException&) {
        return 0;
    }
    if (!info)
        return 0;
    const UpdateRelease& release = info->TargetFullRelease;
    const auto version = SemanticVersion::Parse(release.Version);
    if (!version || version->ToNormalizedString() != release.Version ||
        version->Compare(*SemanticVersion::Parse(options.CurrentVersion)) <= 0 || release.Sha256.size() != 32 ||
        release.Size <= 0 || release.Url.scheme() != QLatin1String("https"))
        std::abort();
    return 0;
}
