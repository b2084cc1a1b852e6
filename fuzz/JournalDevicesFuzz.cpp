// links: QuillmereTasksSyncClient
// The cached device list is a stored value that may be damaged: any text must read to a snapshot
// or fail with a format error, never crash; and a snapshot that reads writes a text that reads back
// to the same snapshot.
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/Utf8.h"
#include "Quillmere.Tasks.Sync.Client/JournalDevices.h"

#include <cstddef>
#include <cstdint>

using Quillmere::Foundation::FormatException;
using Quillmere::Tasks::Sync::Client::JournalDevicesSnapshot;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString text = Quillmere::Foundation::FromUtf8Lenient(bytes);
    JournalDevicesSnapshot snapshot;
    try {
        snapshot = JournalDevicesSnapshot::FromJson(text);
    } catch (const FormatException&) {
        return 0;
    }
    const QString written = snapshot.ToJson();
    try {
        if (!(JournalDevicesSnapshot::FromJson(written) == snapshot))
            __builtin_trap();
    } catch (const FormatException&) {
        __builtin_trap();
    }
    return 0;
}
