// links: QuillmereFoundation
// The JSON reader takes stored and wire text: any input must parse or fail with a format error.
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/Json.h"

#include <cstddef>
#include <cstdint>

using namespace Quillmere::Foundation;

namespace {
void Walk(const JsonValue& v, qsizetype limit)
{
    if (v.SpanStart() < 0 || v.SpanStart() + v.SpanLength() > limit)
        __builtin_trap();
    (void)v.AsInt64();
    for (const auto& e : v.Elements())
        Walk(e, limit);
    for (const auto& m : v.Members())
        Walk(m.second, limit);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    JsonReadOptions options;
    options.Duplicates = size % 2 ? JsonDuplicates::Reject : JsonDuplicates::Keep;
    try {
        const JsonValue v = JsonReader::ParseUtf8(bytes, options);
        Walk(v, bytes.size() * 2);
    } catch (const FormatException&) {
    }
    // The same bytes read as UTF-16 code units, lone surrogates included.
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(data), qsizetype(size / 2));
    try {
        const JsonValue v = JsonReader::Parse(text, options);
        Walk(v, text.size());
        JsonWriter w;
        w.Raw(text.mid(v.SpanStart(), v.SpanLength()));
    } catch (const FormatException&) {
    }
    return 0;
}
