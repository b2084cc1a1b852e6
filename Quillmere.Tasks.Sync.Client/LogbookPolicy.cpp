/*
 * Decides which finished to-dos still belong in the working lists, in C++ for a single to-do and
 * as SQL text for whole queries. Both ways start from a snapshot that turns the mode, the
 * logged-through mark and the local clock into ticks. Bind fits a query to that snapshot, either
 * by rewriting the shared clause texts or by adding parameters. The SQL calls logbook_ticks, so
 * Register has to run on a connection before such a query is prepared there. Bind finds the
 * clauses character for character, so queries must embed them unchanged.
 */
#include "Quillmere.Tasks.Sync.Client/LogbookPolicy.h"

#include "Quillmere.Foundation/Date.h"
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/Instant.h"
#include "Quillmere.Tasks.Sync.Client/RecordText.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

#include <algorithm>
#include <set>

namespace Quillmere::Tasks::Sync::Client {

using Foundation::Instant;

namespace {

// Reads count digits at pos; -1 when any is not a digit or the text is too short.
int Digits(QStringView text, qsizetype pos, int count)
{
    // The length test comes first, so a result of 0 or more also proves that the whole range lies
    // inside the text; CompletionTicks relies on that before it indexes a separator.
    if (pos + count > text.size())
        return -1;
    int value = 0;
    for (qsizetype i = pos; i < pos + count; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

constexpr QLatin1String ModeImmediately("Immediately");
constexpr QLatin1String ModeDaily("Daily");
constexpr QLatin1String ModeManually("Manually");

// The largest offset CompletionTicks accepts. A completion text can show a local time up to 14
// hours behind its UTC instant, so a lower bound on the text has to be moved back by this much.
constexpr std::int64_t FloorMargin = 14 * Instant::TicksPerHour;

std::int64_t ToMilliseconds(std::int64_t ticks)
{
    // Rounds down on both sides of 1970. One tick before the epoch gives -((1 + 9999) / 10000) =
    // -1 ms, where plain division would give 0 and land after the instant.
    const std::int64_t relative = ticks - Instant::UnixEpochTicks;
    return relative >= 0 ? relative / Instant::TicksPerMillisecond
                         : -((-relative + Instant::TicksPerMillisecond - 1) / Instant::TicksPerMillisecond);
}

// The zone's offset (seconds) at a UTC instant given in ticks.
int OffsetAt(const QTimeZone& zone, std::int64_t ticks)
{
    return zone.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(ToMilliseconds(ticks), QTimeZone::utc()));
}

} // namespace

// ---- the record ----

LogbookPolicy::LogbookPolicy(QString mode, std::optional<Foundation::OffsetInstant> loggedThrough)
    : m_mode(std::move(mode)), m_loggedThrough(loggedThrough)
{
}

bool LogbookPolicy::operator==(const LogbookPolicy& other) const
{
    // Compares the stored text, not the mode it acts as: "Daily" and an unknown text behave alike
    // in Take but are unequal here.
    if (QString::compare(m_mode, other.m_mode, Qt::CaseSensitive) != 0)
        return false;
    if (m_loggedThrough.has_value() != other.m_loggedThrough.has_value())
        return false;
    return !m_loggedThrough || m_loggedThrough->Utc == other.m_loggedThrough->Utc;
}

QString LogbookPolicy::ToString() const
{
    return RecordText(u"LogbookPolicy")
        .Add(u"Mode", m_mode)
        .Add(u"LoggedThrough",
             m_loggedThrough ? std::optional<QString>(m_loggedThrough->ToTrimmedText()) : std::nullopt)
        .Text();
}

// ---- the clauses ----

const QString& LogbookPolicy::PendingSubSelect()
{
    static const QString text = QStringLiteral(
        "t.id IN (SELECT recent.id FROM todos recent INDEXED BY todos_completed_at WHERE recent.status IN "
        "('completed', 'canceled') AND recent.trashed = 0 AND recent.deleted = 0 AND recent.completed_at >= "
        "$logbook_floor AND logbook_ticks(recent.completed_at) > $logbook_through AND ($logbook_mode = 'Manually' "
        "OR logbook_ticks(recent.completed_at) >= $logbook_day))");
    return text;
}

const QString& LogbookPolicy::WorkingClause()
{
    // A NULL occurrence counts as 1 and passes. The sub-select is the last operand of the OR, so
    // replacing it with 0 leaves a valid clause that accepts open to-dos only.
    static const QString text = QStringLiteral("COALESCE(t.occurrence, 1) <> 0 AND t.status IN ('open', 'completed', "
                                               "'canceled') AND (t.status = 'open' OR ")
        + PendingSubSelect() + QStringLiteral(")");
    return text;
}

const QString& LogbookPolicy::WorkingWithTrashTests()
{
    static const QString text = WorkingClause() + QStringLiteral(" AND t.trashed = 0 AND t.deleted = 0");
    return text;
}

const QString& LogbookPolicy::OpenOnlyClause()
{
    // Carries its own trash tests because it replaces the working clause together with them;
    // without them, trashed to-dos would return in "Immediately" mode.
    static const QString text =
        QStringLiteral("COALESCE(t.occurrence, 1) <> 0 AND t.status = 'open' AND t.trashed = 0 AND t.deleted = 0");
    return text;
}

// ---- the rule ----

std::int64_t LogbookPolicy::DayStartTicks(Foundation::Date localDate, const QTimeZone& zone)
{
    // Every offset the zone has near the date; a local time exists with offset o when the zone's
    // offset at (local - o) is o.
    const std::int64_t midnight = std::int64_t{localDate.DayNumber()} * Instant::TicksPerDay;
    // Offsets worth trying. Sampling five days around the date finds those in force for a day or
    // longer, and the transitions below add any that lasts for less.
    std::set<int> candidates;
    // The clamp keeps samples for the first and last representable dates inside the tick range.
    for (int day = -2; day <= 2; ++day)
        candidates.insert(OffsetAt(zone, std::clamp<std::int64_t>(midnight + day * Instant::TicksPerDay, 0,
                                                                  Instant::MaxTicks)));
    if (zone.hasTransitions()) {
        const auto from = QDateTime::fromMSecsSinceEpoch(ToMilliseconds(std::max<std::int64_t>(
                                                             midnight - 2 * Instant::TicksPerDay, 0)),
                                                         QTimeZone::utc());
        const auto to = QDateTime::fromMSecsSinceEpoch(
            ToMilliseconds(std::min<std::int64_t>(midnight + 3 * Instant::TicksPerDay, Instant::MaxTicks)),
            QTimeZone::utc());
        for (const auto& transition : zone.transitions(from, to))
            candidates.insert(transition.offsetFromUtc);
    }
    // A gap never lasts a day; stop well before that in any case.
    for (std::int64_t local = midnight; local < midnight + Instant::TicksPerDay; local += Instant::TicksPerMinute) {
        // A candidate counts only if the zone really has that offset at the resulting UTC instant.
        // If clocks jump from -03:00 to -02:00 at midnight, 00:00 fails for both offsets (03:00
        // UTC is already -02:00, 02:00 UTC is still -03:00). The first match is 01:00 at -02:00,
        // giving 03:00 UTC.
        std::optional<int> best;
        for (const int offset : candidates) {
            const std::int64_t utc = local - offset * Instant::TicksPerSecond;
            if (utc < 0 || utc > Instant::MaxTicks)
                continue;
            // The greatest offset yields the earliest instant. If clocks fall back from +01:00 to
            // +00:00 at 01:00, midnight occurs at 23:00 and 00:00 UTC, and 23:00 is taken, so the
            // day includes both passes.
            if (OffsetAt(zone, utc) == offset && (!best || offset > *best))
                best = offset;
        }
        if (best)
            return std::clamp<std::int64_t>(local - *best * Instant::TicksPerSecond, 0, Instant::MaxTicks);
    }
    // Reached only when no minute of the day matched a candidate; the offset at midnight read as
    // UTC then stands in.
    return std::clamp<std::int64_t>(midnight - OffsetAt(zone, midnight) * Instant::TicksPerSecond, 0,
                                    Instant::MaxTicks);
}

LogbookPolicy::Snapshot LogbookPolicy::Take(const std::shared_ptr<Foundation::TimeProvider>& time) const
{
    if (!time)
        throw Foundation::ArgumentNullException(QStringLiteral("time"));
    Snapshot snapshot;
    // The one place where an unknown mode becomes "Daily"; the other methods test the snapshot's
    // mode, not m_mode.
    snapshot.Mode = m_mode == ModeImmediately || m_mode == ModeManually ? m_mode : QString(ModeDaily);
    // Readable completions are 0 or more, so -1 lets each of them pass the "later than Through"
    // test.
    snapshot.Through = m_loggedThrough ? m_loggedThrough->Utc.Ticks() : -1;
    const QTimeZone zone = time->LocalTimeZone();
    const Instant now = time->UtcNow();
    // The date has to be taken in the local zone: at 23:30 UTC a +02:00 zone is already in the
    // next day.
    const QDate local = QDateTime::fromMSecsSinceEpoch(ToMilliseconds(now.Ticks()), QTimeZone::utc())
                            .toTimeZone(zone)
                            .date();
    const auto today = Foundation::Date::FromQDate(local);
    snapshot.Day = DayStartTicks(today.value_or(now.UtcDate()), zone);
    return snapshot;
}

// Applies the same time rule as PendingSubSelect, so a change to one must be made in the other.
// Trash and deletion are tested only in the SQL.
bool LogbookPolicy::IsPending(const QString& status, const std::optional<QString>& completedAt,
                              const std::shared_ptr<Foundation::TimeProvider>& time) const
{
    if (!time)
        throw Foundation::ArgumentNullException(QStringLiteral("time"));
    if (status != QLatin1String("completed") && status != QLatin1String("canceled"))
        return false;
    const auto completion = CompletionTicks(completedAt);
    if (!completion)
        return false;
    const Snapshot snapshot = Take(time);
    // A completion exactly at the mark is logged, while one exactly at the day start is still
    // pending under "Daily". With Through = 100 and Day = 500, completions at 100 and 499 are
    // logged and one at 500 is pending.
    if (snapshot.Mode == ModeImmediately || *completion <= snapshot.Through)
        return false;
    if (snapshot.Mode == ModeManually)
        return true;
    return *completion >= snapshot.Day;
}

LogbookPolicy LogbookPolicy::ChangeMode(const QString& mode, const std::shared_ptr<Foundation::TimeProvider>& time) const
{
    if (mode.isNull())
        throw Foundation::ArgumentNullException(QStringLiteral("mode"));
    if (!time)
        throw Foundation::ArgumentNullException(QStringLiteral("time"));
    const Snapshot snapshot = Take(time);
    const std::int64_t now = time->UtcNow().Ticks();
    // Without an earlier mark, the present moment is the base, so the new policy always has a
    // mark.
    const std::int64_t base = m_loggedThrough ? m_loggedThrough->Utc.Ticks() : now;
    // The cut comes from the mode being left, not the new one. Leaving "Daily" with a mark of 100
    // and a day start of 500 gives 500; leaving "Manually" keeps 100. The maximum below prevents
    // the mark from moving back.
    const std::int64_t cut = snapshot.Mode == ModeImmediately ? now : snapshot.Mode == ModeDaily ? snapshot.Day : base;
    return LogbookPolicy(mode, Foundation::OffsetInstant{Instant::FromTicks(std::max(base, cut)), 0});
}

void LogbookPolicy::Bind(QString& sql, SqlParameters& parameters,
                         const std::shared_ptr<Foundation::TimeProvider>& time) const
{
    if (!sql.contains(QLatin1String("$logbook_mode"), Qt::CaseSensitive))
        return;
    const Snapshot snapshot = Take(time);
    if (snapshot.Mode == ModeImmediately) {
        // The longer text goes first because it contains the sub-select; in the other order it
        // would no longer be found. The second replacement serves queries that use the sub-select
        // or the working clause without these trash tests. No parameters are added on this path.
        sql.replace(WorkingWithTrashTests(), OpenOnlyClause(), Qt::CaseSensitive);
        sql.replace(PendingSubSelect(), QStringLiteral("0"), Qt::CaseSensitive);
        return;
    }
    // The earliest instant that can still be pending, used only for the floor; the exact tests get
    // the unmodified Through and Day.
    std::int64_t cut = snapshot.Mode == ModeDaily ? std::max(snapshot.Through, snapshot.Day) : snapshot.Through;
    cut = std::max<std::int64_t>(cut, 0);
    // A cut of 2024-05-10T00:00Z gives 2024-05-09T10:00Z, bound as "2024-05-09". The text
    // "2024-05-09T12:00-14:00", which is 02:00Z on the 10th, therefore stays in range. A cut
    // smaller than the margin is kept, as subtracting would go below tick 0.
    const std::int64_t floor = cut < FloorMargin ? cut : cut - FloorMargin;
    parameters.append({QStringLiteral("$logbook_mode"), snapshot.Mode});
    parameters.append({QStringLiteral("$logbook_through"), snapshot.Through});
    parameters.append({QStringLiteral("$logbook_day"), snapshot.Day});
    parameters.append({QStringLiteral("$logbook_floor"), Instant::FromTicks(floor).UtcDate().ToIso()});
}

// ---- ticks ----

std::optional<std::int64_t> LogbookPolicy::CompletionTicks(QStringView completion)
{
    const QStringView text = completion.trimmed();
    if (text.size() < 10)
        return std::nullopt;
    const auto date = Foundation::Date::ParseIso(text.left(10));
    if (!date)
        return std::nullopt;
    std::int64_t local = std::int64_t{date->DayNumber()} * Instant::TicksPerDay;
    qsizetype pos = 10;
    if (pos < text.size() && (text[pos] == u'T' || text[pos] == u' ')) {
        const int hour = Digits(text, pos + 1, 2);
        const int minute = Digits(text, pos + 4, 2);
        // The separator is tested last: a valid minute proves that text[pos + 3] exists.
        if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || text[pos + 3] != u':')
            return std::nullopt;
        local += hour * Instant::TicksPerHour + minute * Instant::TicksPerMinute;
        pos += 6;
        if (pos < text.size() && text[pos] == u':') {
            const int second = Digits(text, pos + 1, 2);
            if (second < 0 || second > 59)
                return std::nullopt;
            local += second * Instant::TicksPerSecond;
            pos += 3;
            if (pos < text.size() && text[pos] == u'.') {
                ++pos;
                std::int64_t fraction = 0;
                int count = 0;
                while (pos < text.size() && text[pos] >= u'0' && text[pos] <= u'9') {
                    // An eighth digit would be finer than a tick, so the text is rejected rather
                    // than rounded.
                    if (++count > 7)
                        return std::nullopt;
                    fraction = fraction * 10 + (text[pos].unicode() - u'0');
                    ++pos;
                }
                if (count == 0)
                    return std::nullopt;
                // Scales the fraction to seven digits: ".5" becomes 5000000 ticks, half a second.
                for (int k = count; k < 7; ++k)
                    fraction *= 10;
                local += fraction;
            }
        }
    }
    std::int64_t offsetMinutes = 0;
    if (pos < text.size()) {
        // Z or an offset must end the text; anything left over makes it unreadable.
        if (text[pos] == u'Z' && pos + 1 == text.size()) {
            pos += 1;
        } else if ((text[pos] == u'+' || text[pos] == u'-') && pos + 6 == text.size() && text[pos + 3] == u':') {
            const int hours = Digits(text, pos + 1, 2);
            const int minutes = Digits(text, pos + 4, 2);
            // This limit and FloorMargin belong together: accepting larger offsets without raising
            // the margin would let the floor drop pending to-dos.
            if (hours < 0 || minutes < 0 || minutes > 59 || hours * 60 + minutes > 14 * 60)
                return std::nullopt;
            offsetMinutes = (hours * 60 + minutes) * (text[pos] == u'-' ? -1 : 1);
            pos += 6;
        } else {
            return std::nullopt;
        }
    }
    // Local time minus offset: 01:00+02:00 on the 10th is 23:00 UTC on the 9th. Near the first
    // date this can fall below 0, which counts as unreadable.
    const std::int64_t utc = local - offsetMinutes * Instant::TicksPerMinute;
    if (utc < 0 || utc > Instant::MaxTicks)
        return std::nullopt;
    return utc;
}

std::optional<std::int64_t> LogbookPolicy::CompletionTicks(const std::optional<QString>& completion)
{
    return completion ? CompletionTicks(QStringView(*completion)) : std::nullopt;
}

void LogbookPolicy::Register(Foundation::SqliteConnection& connection)
{
    // The declared count of one argument is what makes arguments.front() valid.
    connection.RegisterFunction(QStringLiteral("logbook_ticks"), 1, true,
                                [](const QList<Foundation::SqliteValue>& arguments) -> Foundation::SqliteValue {
                                    const Foundation::SqliteValue& argument = arguments.front();
                                    std::optional<std::int64_t> ticks;
                                    if (argument.IsText())
                                        ticks = CompletionTicks(QStringView(argument.Text()));
                                    else if (argument.IsBlob())
                                        ticks = CompletionTicks(QStringView(QString::fromUtf8(argument.Blob())));
                                    // numbers read as their digits, which are never a date
                                    if (!ticks)
                                        return Foundation::SqliteValue();
                                    return Foundation::SqliteValue(*ticks);
                                });
}

} // namespace Quillmere::Tasks::Sync::Client
