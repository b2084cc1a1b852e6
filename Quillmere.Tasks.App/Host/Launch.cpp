/*
 * Answers lookups in the command line and the environment. The argument list is the one piece of
 * shared state, guarded by a mutex; the overloads without a list fetch a copy through Arguments
 * and hand it to those that take one. CompletionPause picks the option's or the variable's text
 * and has Milliseconds parse it.
 */
#include "Quillmere.Tasks.App/Host/Launch.h"

#include <QCoreApplication>

#include <limits>
#include <mutex>

namespace Quillmere::Tasks::App {

const QString Launch::DataPath = QStringLiteral("--data-path");
const QString Launch::SettingsPath = QStringLiteral("--settings-path");
const QString Launch::Language = QStringLiteral("--language");
const QString Launch::SyncServer = QStringLiteral("--sync-server");
const QString Launch::CompletionPauseMs = QStringLiteral("--completion-pause-ms");
const QString Launch::SourceStub = QStringLiteral("--source-stub");
const QString Launch::TraceListArrows = QStringLiteral("--trace-list-arrows");
const QString Launch::DataPathVariable = QStringLiteral("QUILLMERE_DATA_PATH");
const QString Launch::SettingsPathVariable = QStringLiteral("QUILLMERE_SETTINGS_PATH");
const QString Launch::SyncServerVariable = QStringLiteral("QUILLMERE_SYNC_SERVER");
const QString Launch::CompletionPauseVariable = QStringLiteral("QUILLMERE_COMPLETION_PAUSE_MS");
const QString Launch::UpdateUrlVariable = QStringLiteral("QUILLMERE_UPDATE_URL");

namespace {

std::mutex g_mutex;
// Unset until SetArguments runs. A stored empty list still counts as captured, so Arguments
// returns it instead of asking Qt.
std::optional<QStringList> g_arguments;

constexpr std::chrono::milliseconds DefaultPause{1000};

// The white space that invariant number parsing allows around a number.
bool IsNumberSpace(QChar c)
{
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

} // namespace

void Launch::SetArguments(QStringList arguments)
{
    std::lock_guard lock(g_mutex);
    g_arguments = std::move(arguments);
}

QStringList Launch::Arguments()
{
    {
        // The caller gets its own copy, so it can read the list after the lock is released.
        std::lock_guard lock(g_mutex);
        if (g_arguments)
            return *g_arguments;
    }
    // Without captured arguments the application's list serves (Qt has taken its own out of it).
    return QCoreApplication::instance() ? QCoreApplication::arguments() : QStringList();
}

std::optional<QString> Launch::Option(const QString& name)
{
    return Option(Arguments(), name);
}

std::optional<QString> Launch::Option(const QStringList& arguments, const QString& name)
{
    const qsizetype at = arguments.indexOf(name);
    if (at < 0 || at + 1 >= arguments.size())
        return std::nullopt;
    return arguments[at + 1];
}

bool Launch::Switch(const QString& name)
{
    return Switch(Arguments(), name);
}

bool Launch::Switch(const QStringList& arguments, const QString& name)
{
    return arguments.contains(name);
}

std::optional<QString> Launch::Environment(const QString& name)
{
    const QByteArray key = name.toLocal8Bit();
    if (!qEnvironmentVariableIsSet(key.constData()))
        return std::nullopt;
    QString text = qEnvironmentVariable(key.constData());
    if (text.trimmed().isEmpty())
        return std::nullopt;
    return text;
}

std::optional<std::chrono::milliseconds> Launch::Milliseconds(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    QStringView rest(*text);
    while (!rest.isEmpty() && IsNumberSpace(rest.front()))
        rest = rest.mid(1);
    while (!rest.isEmpty() && IsNumberSpace(rest.back()))
        rest.chop(1);
    bool negative = false;
    // Only one sign is taken, and white space is stripped only outside it, so "--5" and "+ 5" fail
    // at the digit check below.
    if (!rest.isEmpty() && (rest.front() == u'+' || rest.front() == u'-')) {
        negative = rest.front() == u'-';
        rest = rest.mid(1);
    }
    if (rest.isEmpty())
        return std::nullopt;
    std::int64_t value = 0;
    for (QChar c : rest) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
        // Stopping here keeps long digit strings from overflowing 64 bits. The bound is one above
        // the 32-bit maximum, the magnitude of the lowest negative number, so 2147483648 passes
        // the loop and is turned down by the range check after it.
        if (value > std::int64_t(std::numeric_limits<std::int32_t>::max()) + 1)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    // Zero and negative numbers parse but give none, so "0" and "-5" lead CompletionPause to its
    // default just as "abc" does.
    if (value > std::numeric_limits<std::int32_t>::max() || value <= 0)
        return std::nullopt;
    return std::chrono::milliseconds(value);
}

std::chrono::milliseconds Launch::CompletionPause()
{
    return CompletionPause(Arguments(), Environment(CompletionPauseVariable));
}

std::chrono::milliseconds Launch::CompletionPause(const QStringList& arguments, const std::optional<QString>& variable)
{
    const std::optional<QString> option = Option(arguments, CompletionPauseMs);
    // The variable counts only when the option is absent, not when it is invalid: with
    // "--completion-pause-ms abc" and the variable at "500" the result is 1000 ms, not 500.
    return Milliseconds(option ? option : variable).value_or(DefaultPause);
}

} // namespace Quillmere::Tasks::App
