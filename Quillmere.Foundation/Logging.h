#pragma once

#include "Quillmere.Foundation/LogRenderer.h"

#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariant>

#include <exception>
#include <functional>
#include <memory>

namespace Quillmere::Foundation {

enum class LogLevel { Trace = 0, Debug = 1, Information = 2, Warning = 3, Error = 4, Critical = 5, None = 6 };

// One log event: level, fixed event id and name, a message template with named placeholders
// ("{Name}") and the values in placeholder order, and an optional exception.
struct LogEvent {
    LogLevel Level = LogLevel::Information;
    int EventId = 0;
    QString EventName;
    QString MessageTemplate;
    QVariantList Values;
    std::exception_ptr Error;
};

class ILogger {
public:
    virtual ~ILogger() = default;
    virtual void Log(const LogEvent& event) = 0;
    // True for the null logger, so callers can skip building events nobody reads.
    virtual bool IsNull() const { return false; }
    // Whether an entry of the level would be kept: never for Trace, Debug and None, nor by the null
    // logger, so an event below Information costs nothing.
    virtual bool IsEnabled(LogLevel level) const
    {
        return !IsNull() && level != LogLevel::Trace && level != LogLevel::Debug && level != LogLevel::None;
    }
};

// Writes nothing.
class NullLogger final : public ILogger {
public:
    void Log(const LogEvent&) override {}
    bool IsNull() const override { return true; }
    bool IsEnabled(LogLevel) const override { return false; }
    static std::shared_ptr<ILogger> Instance();
};

// The application log's entry point: loggers per category. Until a log is installed, every
// category answers the shared null logger.
class AppLog {
public:
    using Factory = std::function<std::shared_ptr<ILogger>(const QString& category)>;
    static std::shared_ptr<ILogger> For(const QString& category);
    static void Install(Factory factory);
    static void Uninstall();
};

} // namespace Quillmere::Foundation
