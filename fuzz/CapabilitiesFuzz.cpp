// links: QuillmereTasksSyncClient
// The capabilities answer comes from the sync server: any body must read to an answer or none, or
// fail with a format error, never crash.
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sync.Client/ServerCapabilities.h"

#include <cstddef>
#include <cstdint>

using Quillmere::Foundation::FormatException;
using namespace Quillmere::Tasks::Sync::Client;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const std::optional<CapabilitiesResponse> response = ReadCapabilities(bytes);
        if (response && response->Features) {
            const ServerFeatures features = ServerFeatures::FromList(*response->Features);
            if (ServerFeatures::FromFlags(features.ToFlags()) != features)
                __builtin_trap();
        }
    } catch (const FormatException&) {
    }
    return 0;
}
