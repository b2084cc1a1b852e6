#pragma once

#include "Quillmere.Foundation/Instant.h"
#include "Quillmere.Foundation/Sqlite.h"
#include "Quillmere.Foundation/TimeProvider.h"
#include "Quillmere.Tasks.Sync.Client/StatementCache.h"

#include <QString>
#include <QStringView>

#include <cstdint>
#include <memory>
#include <optional>

namespace Quillmere::Tasks::Sync::Client {

// When finished to-dos move to the Logbook. Completion instants are compared as ticks: 100-ns
// intervals since 0001-01-01T00:00:00 UTC, the unit of "logbook_ticks" and completion_moments.
//
// The record is immutable: Mode is "Immediately", "Daily" or "Manually" (any other text acts as
// "Daily"); LoggedThrough is the instant through which every completion has been logged. A finished
// to-do is pending (still shown in the working lists) while it is not yet logged.
class LogbookPolicy {
public:
    // The mode as every operation reads it, the logged-through ticks (-1 when none) and the start of
    // the local day in ticks, as of one time provider reading.
    struct Snapshot {
        QString Mode;
        std::int64_t Through = -1;
        std::int64_t Day = 0;
        bool operator==(const Snapshot&) const = default;
    };

    explicit LogbookPolicy(QString mode = QStringLiteral("Immediately"),
                           std::optional<Foundation::OffsetInstant> loggedThrough = std::nullopt);

    const QString& Mode() const { return m_mode; }
    const std::optional<Foundation::OffsetInstant>& LoggedThrough() const { return m_loggedThrough; }

    // Same mode (ordinal) and both without LoggedThrough or both at the same instant (offsets aside).
    bool operator==(const LogbookPolicy& other) const;
    // "LogbookPolicy { Mode = ..., LoggedThrough = ... }", the instant empty when absent.
    QString ToString() const;

    // A time provider absent: ArgumentNullException ("time").
    Snapshot Take(const std::shared_ptr<Foundation::TimeProvider>& time) const;
    // The UTC ticks of the first existing local minute of the date in the zone (a daylight-saving gap
    // moves it forward; an ambiguous time takes the greatest offset).
    static std::int64_t DayStartTicks(Foundation::Date localDate, const QTimeZone& zone);

    // Whether a to-do with this status and completion is finished but not yet logged. A time provider
    // absent: ArgumentNullException ("time").
    bool IsPending(const QString& status, const std::optional<QString>& completedAt,
                   const std::shared_ptr<Foundation::TimeProvider>& time) const;
    // A policy in the given mode that keeps logged what is logged now. A null mode or an absent time
    // provider: ArgumentNullException ("mode", "time"). The mode text is not checked.
    LogbookPolicy ChangeMode(const QString& mode, const std::shared_ptr<Foundation::TimeProvider>& time) const;
    // Prepares a read of the store: a text that names "$logbook_mode" is rewritten for "Immediately"
    // or gets the four policy parameters otherwise; any other text is left alone.
    void Bind(QString& sql, SqlParameters& parameters, const std::shared_ptr<Foundation::TimeProvider>& time) const;

    // The clause every working-list query carries (to-dos aliased t), the same followed by the trash
    // tests, its pending sub-select ("t.id IN (...)"), and what replaces the working clause with its
    // trash tests when only open to-dos are wanted.
    static const QString& WorkingClause();
    static const QString& WorkingWithTrashTests();
    static const QString& PendingSubSelect();
    static const QString& OpenOnlyClause();

    // The ticks of a completion text, or none when it is absent or cannot be read. Read are a date
    // "yyyy-MM-dd", optionally followed by "T" or a blank and a time "HH:mm", "HH:mm:ss" or
    // "HH:mm:ss.f" (one to seven fraction digits), optionally followed by "Z" or an offset
    // "+hh:mm"/"-hh:mm"; blanks around the text are ignored; a text without offset is UTC.
    static std::optional<std::int64_t> CompletionTicks(QStringView completion);
    static std::optional<std::int64_t> CompletionTicks(const std::optional<QString>& completion);

    // Registers the deterministic scalar function "logbook_ticks" (one argument; the ticks of its
    // text, or NULL) on the connection.
    static void Register(Foundation::SqliteConnection& connection);

private:
    QString m_mode;
    std::optional<Foundation::OffsetInstant> m_loggedThrough;
};

} // namespace Quillmere::Tasks::Sync::Client
