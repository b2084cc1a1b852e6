#pragma once

#include "Quillmere.Foundation/Date.h"
#include "Quillmere.Tasks.Core/InstancePlan.h"
#include "Quillmere.Tasks.Core/SeriesState.h"
#include "Quillmere.Tasks.Sync.Client/Commands/RepeatCreation.h"
#include "Quillmere.Tasks.Sync.Client/TodoRow.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <cstdint>
#include <optional>

namespace Quillmere::Tasks::Sync::Client {
class DeviceClock;
class LocalStore;
} // namespace Quillmere::Tasks::Sync::Client

namespace Quillmere::Tasks::Sync::Client::Commands {

// The repeat engine over the store. A series is its template (series id + "#0", occurrence 0: the
// rule, the paused flag and the content every copy gets) and its instances (occurrence 1, 2, ...;
// instance 1 is the to-do the rule was first set on). A new instance is made only while none is
// open, once the newest one is finished. Copies follow from the series id and the occurrence, so two
// devices that make the same copy write the same entities and their writes merge per field.
//
// Writes run on the store writer thread; neither store nor clock is owned.
class RepeatInstances {
public:
    // A missing store or clock: ArgumentNullException ("store", "clock"). Without a zone, the local
    // zone of the store's time provider.
    RepeatInstances(LocalStore* store, DeviceClock* clock, std::optional<QTimeZone> zone = std::nullopt);

    // The series id for occurrence 1, otherwise series id + "#" + occurrence.
    static QString InstanceId(const QString& seriesId, std::int64_t occurrence);
    // The instance with the greatest occurrence above 0 (the first of equals), or none.
    static std::optional<TodoRow> Newest(const QList<TodoRow>& instances);

    // Normalises the templates, then makes the due copy of every series, each in its own
    // transaction with its creation proof, and expires the proofs of completions no longer pending.
    // Answers the ids of the copies made. A failure stops the run; copies made before it stay.
    QStringList CreateDue(Foundation::Date today);

    // The series as the scheduler sees it, from its instances: none without an instance, without a
    // live template, with a paused template (unless allowed) or with an unreadable rule. A missing
    // list: ArgumentNullException ("instances").
    std::optional<Tasks::Core::SeriesState> State(const QList<TodoRow>* instances, bool allowPaused);

    // The copy that is due now for one series (paused series make none), or none.
    std::optional<RepeatCreation> Plan(const QString& seriesId, const QList<TodoRow>& instances,
                                       Foundation::Date today);
    // Writes the planned copy with its creation proof in one transaction; answers its id, or none.
    std::optional<QString> Create(const QString& seriesId, const QList<TodoRow>& instances, Foundation::Date today);

    // The writes of the copy the plan asks for. A series without state even when paused ones are
    // allowed fails with ArgumentException "Expected live series".
    RepeatCreation BuildCopy(const QString& seriesId, const Tasks::Core::InstancePlan& plan);

    // The local date (in the engine's zone) of a completion text; none when absent or unreadable.
    std::optional<Foundation::Date> CompletedOn(const std::optional<QString>& completion) const;

    const QTimeZone& Zone() const { return m_zone; }

private:
    static QString Iso(Foundation::Date date);
    static std::optional<Foundation::Date> ParseIso(const std::optional<QString>& text);

    LocalStore& m_store;
    DeviceClock& m_clock;
    QTimeZone m_zone;
};

} // namespace Quillmere::Tasks::Sync::Client::Commands
