// links: QuillmereTasksSyncCore
// Sync messages arrive from the network: any body must read into each message or fail with a format
// error; whatever reads must write and read back to an equal message.
#include "Quillmere.Tasks.Sync.Core/SyncJsonContext.h"

#include "Quillmere.Foundation/Errors.h"

#include <cstddef>
#include <cstdint>

using namespace Quillmere::Foundation;
using namespace Quillmere::Tasks::Sync::Core;

namespace {

template <class T>
void ReadAndRoundTrip(const QByteArray& body)
{
    T message;
    try {
        message = SyncJsonContext::DeserializeUtf8<T>(body);
    } catch (const FormatException&) {
        return;
    }
    const QString json = SyncJsonContext::Serialize(message);
    if (!(SyncJsonContext::Deserialize<T>(json) == message))
        __builtin_trap();
    (void)message.ToString();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));
    ReadAndRoundTrip<PushRequest>(body);
    ReadAndRoundTrip<PushResponse>(body);
    ReadAndRoundTrip<PullResponse>(body);
    ReadAndRoundTrip<SnapshotResponse>(body);
    ReadAndRoundTrip<SyncError>(body);
    ReadAndRoundTrip<RegisterRequest>(body);
    ReadAndRoundTrip<RegisterResponse>(body);
    ReadAndRoundTrip<LoginRequest>(body);
    ReadAndRoundTrip<LoginResponse>(body);
    ReadAndRoundTrip<DevicesResponse>(body);
    return 0;
}
