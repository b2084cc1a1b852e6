// links: QuillmereTasksCore
// Hot-key text comes back from the settings file and reminder times are typed: any text must read to a
// well-formed value or to none, never fail.
#include "Quillmere.Foundation/Culture.h"
#include "Quillmere.Tasks.Core/HotKey.h"
#include "Quillmere.Tasks.Core/ReminderTime.h"

#include <QString>

#include <cstddef>
#include <cstdint>

using namespace Quillmere::Tasks::Core;
using Quillmere::Foundation::Culture;

namespace {

bool IsDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Raw UTF-16 code units, so lone surrogates reach the readers too.
    const QString text(reinterpret_cast<const QChar*>(data), qsizetype(size / 2));

    if (const std::optional<HotKey> hotKey = HotKey::Parse(text)) {
        if (!hotKey->Control && !hotKey->Alt && !hotKey->Windows)
            __builtin_trap();
        if (!HotKey::NameOf(hotKey->Key) || HotKey::Parse(hotKey->ToString()) != hotKey)
            __builtin_trap();
    }

    static const char16_t* const cultures[]{u"", u"en-US", u"ru-RU", u"de-DE", u"es-ES", u"fr-FR"};
    const Culture* culture = Culture::Find(QStringView(cultures[size % 6]));
    if (const std::optional<QString> time = ReminderTime::Parse(text, culture)) {
        const QString& t = *time;
        if (t.size() != 5 || t[2] != u':' || !IsDigit(t[0]) || !IsDigit(t[1]) || !IsDigit(t[3]) || !IsDigit(t[4]))
            __builtin_trap();
        if (t.left(2).toInt() > 23 || t.mid(3).toInt() > 59)
            __builtin_trap();
    }
    return 0;
}
