// links: QuillmereTasksApp
// "settings.json" is a file the user may edit by hand: any text must read to settings or fail with a
// format error, never crash; and settings that read back write a text that reads to the same settings.
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/Utf8.h"
#include "Quillmere.Tasks.App/Host/AppSettings.h"

#include <QString>

#include <cstddef>
#include <cstdint>

using Quillmere::Foundation::FormatException;
using Quillmere::Tasks::App::AppSettings;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString text = Quillmere::Foundation::FromUtf8Lenient(bytes);
    AppSettings settings;
    try {
        settings = AppSettings::FromJson(text);
    } catch (const FormatException&) {
        return 0;
    }
    const QByteArray written = settings.ToJson();
    AppSettings again;
    try {
        again = AppSettings::FromJson(QString::fromUtf8(written));
    } catch (const FormatException&) {
        __builtin_trap();
    }
    if (!(again == settings) || again.ToJson() != written)
        __builtin_trap();
    return 0;
}
