// links: QuillmereFoundation
// Command-line arguments and environment values are whatever started the program: reading options,
// switches and durations from any list of arguments must give a value or none, within its rules.
// The launch options are compiled in here on their own, so that this target does not need the
// whole application library.
#include "Quillmere.Tasks.App/Host/Launch.cpp"

#include <cstddef>
#include <cstdint>

using Quillmere::Tasks::App::Launch;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // NUL bytes split the input into arguments; the last one doubles as an environment value.
    const QList<QByteArray> parts = QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)).split('\0');
    QStringList arguments;
    for (const QByteArray& part : parts)
        arguments.append(QString::fromUtf8(part));
    const std::optional<QString> variable = arguments.isEmpty() ? std::nullopt : std::optional(arguments.last());

    for (const QString& name : {Launch::DataPath, Launch::SettingsPath, Launch::Language, Launch::SyncServer,
                                Launch::CompletionPauseMs, Launch::SourceStub}) {
        const std::optional<QString> value = Launch::Option(arguments, name);
        const qsizetype at = arguments.indexOf(name);
        if (value.has_value() != (at >= 0 && at + 1 < arguments.size()))
            __builtin_trap();
        if (value && *value != arguments[at + 1])
            __builtin_trap();
    }
    if (Launch::Switch(arguments, Launch::TraceListArrows) != arguments.contains(Launch::TraceListArrows))
        __builtin_trap();
    for (const QString& text : arguments) {
        const auto ms = Launch::Milliseconds(text);
        if (ms && ms->count() <= 0)
            __builtin_trap();
    }
    const auto pause = Launch::CompletionPause(arguments, variable);
    if (pause.count() <= 0)
        __builtin_trap();
    return 0;
}
