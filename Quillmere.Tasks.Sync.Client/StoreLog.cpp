/*
 * Turns events of the store and the sync client into structured log entries with a level, an id, a
 * name, a message template and values. Ids 2 to 12 go through Write, which takes the fixed parts
 * from the table in Def; 214 to 218 hand theirs to WriteSync, and OperationSetAside fills in its
 * event itself. The values carry no names, so their order has to follow the placeholders of the
 * template. With a missing or null logger these calls do nothing.
 */
#include "Quillmere.Tasks.Sync.Client/StoreLog.h"

namespace Quillmere::Tasks::Sync::Client {

using Foundation::LogEvent;
using Foundation::LogLevel;

namespace {

struct Definition {
    LogLevel Level;
    int Id;
    QString Name;
    QString Template;
};

// Built once, on first use.
const Definition& Def(int id)
{
    // The position in the table is the id minus 2, so the rows must stay in id order without gaps,
    // and a new event goes at the end with the next id.
    static const Definition definitions[] = {
        {LogLevel::Information, 2, QStringLiteral("DayChanged"), QStringLiteral("Day changed to {Day}")},
        {LogLevel::Information, 3, QStringLiteral("JournalCompacted"),
         QStringLiteral("Journal compacted: {Examined} examined, {Deleted} deleted")},
        {LogLevel::Information, 4, QStringLiteral("SyncStatus"),
         QStringLiteral("Sync {Status}, error {ErrorCode}, {Pending} pending")},
        {LogLevel::Information, 5, QStringLiteral("SyncDone"),
         QStringLiteral("Sync done: {Sent} sent, {Received} received in {Milliseconds} ms")},
        {LogLevel::Information, 6, QStringLiteral("SyncRetry"),
         QStringLiteral("Sync failed {Failures} in a row; next attempt in {Wait}")},
        {LogLevel::Information, 7, QStringLiteral("BackupCreated"), QStringLiteral("Backup {File} created")},
        {LogLevel::Warning, 8, QStringLiteral("BackupFailed"), QStringLiteral("Backup {File} failed: {ErrorType}")},
        {LogLevel::Warning, 9, QStringLiteral("BackupOmitted"), QStringLiteral("Backup {File} omitted: {ErrorType}")},
        {LogLevel::Information, 10, QStringLiteral("RestoreReplaced"), QStringLiteral("Restore replaced {File}")},
        {LogLevel::Information, 11, QStringLiteral("BeforeRestoreCreated"),
         QStringLiteral("Before-restore backup {File} created")},
        {LogLevel::Warning, 12, QStringLiteral("StampReissued"),
         QStringLiteral("Operation id {OpId} was journaled already with other content; written as {NewOpId}")},
    };
    // Id 8 reads index 6, BackupFailed. There is no range check: callers must pass an id from 2 to
    // 12.
    return definitions[id - 2];
}

// Writes one of the events of the table. Unlike WriteSync it does not ask IsEnabled, so the event
// reaches Log whatever its level.
void Write(const StoreLog::Logger& logger, int id, QVariantList values)
{
    if (!logger || logger->IsNull())
        return;
    const Definition& d = Def(id);
    LogEvent event;
    event.Level = d.Level;
    event.EventId = d.Id;
    event.EventName = d.Name;
    event.MessageTemplate = d.Template;
    event.Values = std::move(values);
    logger->Log(event);
}

// The sync client's own events, written with their level, id, name and template.
void WriteSync(const StoreLog::Logger& logger, LogLevel level, int id, const QString& name, const QString& text,
               QVariantList values)
{
    // The level is asked before the event is built, so a disabled level costs no event; the caller
    // has already made the values by then.
    if (!logger || logger->IsNull() || !logger->IsEnabled(level))
        return;
    LogEvent event;
    event.Level = level;
    event.EventId = id;
    event.EventName = name;
    event.MessageTemplate = text;
    event.Values = std::move(values);
    logger->Log(event);
}

// std::int64_t is long on some platforms, a type for which QVariant has no constructor of its own;
// naming qint64 settles the stored type.
QVariant Count(std::int64_t value)
{
    return QVariant::fromValue<qint64>(value);
}

QString Two(std::int64_t v) { return QStringLiteral("%1").arg(v, 2, 10, QChar(u'0')); }

} // namespace

// Gives "[-][d.]hh:mm:ss[.fffffff]", leaving out the days and the fraction when they are zero.
// 90,061,500 ms is 1 day, 1 hour, 1 minute and 1.5 seconds and becomes "1.01:01:01.5000000".
QString StoreLog::TimeSpanText(std::chrono::milliseconds span)
{
    std::int64_t ms = span.count();
    QString text;
    // The sign is written once and the rest works on the absolute value, since / and % of a
    // negative number would give negative parts: -1500 becomes "-00:00:01.5000000".
    if (ms < 0) {
        text += u'-';
        ms = -ms;
    }
    const std::int64_t days = ms / 86'400'000;
    ms %= 86'400'000;
    if (days > 0)
        text += QString::number(days) + u'.';
    text += Two(ms / 3'600'000) + u':' + Two(ms / 60'000 % 60) + u':' + Two(ms / 1000 % 60);
    // The fraction has seven digits, so milliseconds are scaled by 10,000 and padded on the left:
    // 50 ms becomes 500000 and is written as ".0500000".
    if (ms % 1000 != 0)
        text += u'.' + QStringLiteral("%1").arg(ms % 1000 * 10'000, 7, 10, QChar(u'0'));
    return text;
}

void StoreLog::DayChanged(const Logger& logger, const QString& day) { Write(logger, 2, {day}); }

void StoreLog::JournalCompacted(const Logger& logger, std::int32_t examined, std::int32_t deleted)
{
    Write(logger, 3, {examined, deleted});
}

void StoreLog::SyncStatus(const Logger& logger, const QString& status, const std::optional<QString>& errorCode,
                          std::int64_t pending)
{
    // Without an error code an empty QVariant takes its place; leaving it out would move the
    // pending count to the {ErrorCode} placeholder.
    Write(logger, 4, {status, errorCode ? QVariant(*errorCode) : QVariant(), QVariant::fromValue<qint64>(pending)});
}

void StoreLog::SyncDone(const Logger& logger, std::int32_t sent, std::int32_t received, std::int64_t milliseconds)
{
    Write(logger, 5, {sent, received, QVariant::fromValue<qint64>(milliseconds)});
}

void StoreLog::SyncRetry(const Logger& logger, std::int32_t failures, std::chrono::milliseconds wait)
{
    // The wait is passed as finished text, so 90 seconds are logged as "00:01:30".
    Write(logger, 6, {failures, TimeSpanText(wait)});
}

void StoreLog::BackupCreated(const Logger& logger, const QString& file) { Write(logger, 7, {file}); }

void StoreLog::BackupFailed(const Logger& logger, const QString& file, const QString& errorType)
{
    Write(logger, 8, {file, errorType});
}

void StoreLog::BackupOmitted(const Logger& logger, const QString& file, const QString& errorType)
{
    Write(logger, 9, {file, errorType});
}

void StoreLog::RestoreReplaced(const Logger& logger, const QString& file) { Write(logger, 10, {file}); }

void StoreLog::BeforeRestoreCreated(const Logger& logger, const QString& file) { Write(logger, 11, {file}); }

// Logs one operation that was set aside, together with the running total. The guard is the same as
// in WriteSync, with the level fixed to Warning.
void StoreLog::OperationSetAside(const Logger& logger, const QString& direction, const QString& opId,
                                 const QString& entityType, const QString& field, const QString& reason,
                                 std::int64_t total)
{
    if (!logger || logger->IsNull() || !logger->IsEnabled(LogLevel::Warning))
        return;
    LogEvent event;
    event.Level = LogLevel::Warning;
    event.EventId = 213;
    event.EventName = QStringLiteral("OperationSetAside");
    event.MessageTemplate = QStringLiteral(
        "Operation {OpId} ({EntityType} {Field}) set aside on {Direction}: {Reason}; {SetAside} set aside in all");
    // The direction is the first parameter but the fourth value, because the template names it
    // after the operation, entity type and field.
    event.Values = {opId, entityType, field, direction, reason, QVariant::fromValue<qint64>(total)};
    logger->Log(event);
}

void StoreLog::StampReissued(const Logger& logger, const QString& opId, const QString& newOpId)
{
    Write(logger, 12, {opId, newOpId});
}

void StoreLog::UploadBroke(const Logger& logger, qsizetype operations, std::int64_t bytes, const QString& how,
                           const QString& message)
{
    // The count with its noun, so that one reads "1 operation".
    const QString counted =
        QString::number(operations) + (operations == 1 ? QStringLiteral(" operation") : QStringLiteral(" operations"));
    WriteSync(logger, LogLevel::Warning, 214, QStringLiteral("UploadBroke"),
              QStringLiteral("Upload of {Operations} ({Bytes} bytes) {How}: {Message}"),
              {counted, Count(bytes), how, message});
}

// Logs an operation that is not being sent for now, with its size, the reason and how many are
// held back in total; HeldBackSent is the counterpart once it has gone through.
void StoreLog::OperationHeldBack(const Logger& logger, const QString& opId, std::int64_t bytes, const QString& reason,
                                 std::int64_t heldBack)
{
    WriteSync(logger, LogLevel::Warning, 215, QStringLiteral("OperationHeldBack"),
              QStringLiteral("Operation {OpId} ({Bytes} bytes) held back: {Reason}; {HeldBack} held back in all"),
              {opId, Count(bytes), reason, Count(heldBack)});
}

void StoreLog::HeldBackSent(const Logger& logger, const QString& opId, std::int64_t bytes, std::int64_t stillHeld)
{
    // Information rather than Warning, as this reports the end of the condition that
    // OperationHeldBack warns about.
    WriteSync(logger, LogLevel::Information, 216, QStringLiteral("HeldBackSent"),
              QStringLiteral("Held-back operation {OpId} ({Bytes} bytes) went through; {HeldBack} still held back"),
              {opId, Count(bytes), Count(stillHeld)});
}

// Covers the pushes as a whole, whereas OperationHeldBack is about a single operation.
// PushesResumed reports the end of the wait, at Information level.
void StoreLog::PushesWaiting(const Logger& logger, const QString& reason, std::int64_t pending)
{
    WriteSync(logger, LogLevel::Warning, 217, QStringLiteral("PushesWaiting"),
              QStringLiteral("Pushes wait: {Reason}; {Pending} pending"), {reason, Count(pending)});
}

void StoreLog::PushesResumed(const Logger& logger, std::int64_t pending)
{
    WriteSync(logger, LogLevel::Information, 218, QStringLiteral("PushesResumed"),
              QStringLiteral("The server takes this device's changes again; {Pending} pending"), {Count(pending)});
}

} // namespace Quillmere::Tasks::Sync::Client
