// links: QuillmereTasksApp
// "settings.json" is a file the user may edit by hand: any text must read to settings or fail with a
// format error, never crash; and settings that read back write a text that reads to the same settings.
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/Utf8.h"
#include "Quillmere.Tasks.App/Host/SettingsFile.h"

#include <QString>

#include <cstddef>
#include <cstdint>

using Quillmere::Foundation::FormatException;
using Quillmere::Tasks::App::AppSettings;
using Quillmere::Tasks::App::SettingsFile;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString text = Quillmere::Foundation::FromUtf8Lenient(bytes);
    AppSettings settings;
    try {
        settings = SettingsFile::FromJson(text);
    } catch (const FormatException&) {
        return 0;
    }
    const QByteArray written = SettingsFile::ToJson(settings);
    AppSettings again;
    try {
        again = SettingsFile::FromJson(QString::fromUtf8(written));
    } catch (const FormatException&) {
        __builtin_trap();
    }
    if (!(again == settings) || SettingsFile::ToJson(again) != written)
        __builtin_trap();
    return 0;
}
