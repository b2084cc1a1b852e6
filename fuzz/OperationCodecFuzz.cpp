// links: QuillmereTasksSyncCore
// The journal decoder reads stored bytes that may be corrupt: any input must decode or fail with a
// format error (or the stamp's argument error), never read past its end; whatever decodes must encode
// and decode again to an equal operation.
#include "Quillmere.Tasks.Sync.Core/OperationCodec.h"

#include "Quillmere.Foundation/Errors.h"

#include <cstddef>
#include <cstdint>

using namespace Quillmere::Foundation;
using namespace Quillmere::Tasks::Sync::Core;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // An exact-size copy, so that AddressSanitizer sees any read past the record's bytes.
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    Operation op;
    qsizetype consumed = -1;
    try {
        op = OperationCodec::Decode(QByteArrayView(bytes), consumed);
    } catch (const FormatException&) {
        return 0;
    } catch (const ArgumentException&) {
        return 0; // a stamp part that cannot be formatted (negative, too wide, empty device)
    }
    if (consumed <= 0 || consumed > bytes.size())
        __builtin_trap();

    // The whole-span decode agrees with the consumed count.
    try {
        if (!(OperationCodec::Decode(QByteArrayView(bytes)) == op) || consumed != bytes.size())
            __builtin_trap();
    } catch (const FormatException&) {
        if (consumed == bytes.size())
            __builtin_trap();
    }

    // Anything decoded is a well-formed operation: it encodes, and decodes back to itself.
    const QByteArray again = OperationCodec::Encode(op);
    qsizetype consumedAgain = -1;
    const Operation back = OperationCodec::Decode(QByteArrayView(again), consumedAgain);
    if (!(back == op) || consumedAgain != again.size())
        __builtin_trap();
    return 0;
}
