// What the store benchmarks share: a store on a temporary file filled through the journal, the
// synthetic pulled operations, and the loop that reads one list per iteration. Each benchmark keeps
// its own recipe of what the store holds.
#pragma once

#include "Quillmere.Foundation/Date.h"
#include "Quillmere.Foundation/Instant.h"
#include "Quillmere.Foundation/TimeProvider.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Core/HlcStamp.h"
#include "Quillmere.Tasks.Sync.Core/Operation.h"

#include <benchmark/benchmark.h>

#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimeZone>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <memory>
#include <vector>

namespace Quillmere::Bench {

using Tasks::Sync::Client::LocalStore;
using Tasks::Sync::Core::Operation;

// The date every store benchmark calls today; its clock stands at noon of it in Berlin.
inline const Foundation::Date BenchToday = Foundation::Date::FromYmd(2024, 5, 1);

// A store on a fresh temporary file, filled by Put: operations of one device with increasing stamps,
// appended as local operations in batches of 5,000 (Flush appends the rest).
class StoreBuilder {
    QTemporaryDir m_dir; // first: the file outlives the store

public:
    StoreBuilder()
        : time(std::make_shared<Foundation::FakeTimeProvider>(Foundation::Instant::FromDateAndTime(BenchToday, 12, 0, 0),
                                                              QTimeZone("Europe/Berlin")))
    {
        store = LocalStore::Open(m_dir.filePath(QStringLiteral("bench.db")),
                                 Tasks::Sync::Client::ProjectionSchema::Default(), time, {});
    }

    void Put(const QString& type, const QString& id, const QString& field, const QString& json)
    {
        const QString hlc = QStringLiteral("%1-%2-benchdevice0")
                                .arg(1'700'000'000'000 + m_counter / 1000, 15, 10, QChar(u'0'))
                                .arg(m_counter % 1000, 6, 10, QChar(u'0'));
        ++m_counter;
        m_batch.append(Operation{hlc + u':' + field, QStringLiteral("benchdevice0"), hlc, type, id, field, json});
        if (m_batch.size() >= 5'000)
            Flush();
    }

    void Flush()
    {
        store->AppendLocalBatch(m_batch);
        m_batch.clear();
    }

    // An order key: the prefix and the number in six digits.
    static QString Rank(int i, QChar prefix = u'r') { return prefix + QStringLiteral("%1").arg(i, 6, 10, QChar(u'0')); }

    std::shared_ptr<Foundation::FakeTimeProvider> time;
    std::shared_ptr<LocalStore> store;

private:
    qint64 m_counter = 0;
    QList<Operation> m_batch;
};

// The i-th operation of a pulled mix over 20,000 to-dos from one remote device: titles, notes,
// status, dates, placements and tags in turn. notes is the JSON of every notes value.
inline Operation PulledOperation(int i, const QString& notes)
{
    static const QString device = QStringLiteral("remote000001");
    static const QStringList fields = {QStringLiteral("title"), QStringLiteral("notes"),
                                       QStringLiteral("status"), QStringLiteral("when_date"),
                                       QStringLiteral("placement"), QStringLiteral("tags")};
    const QString field = fields[i % fields.size()];
    QString value;
    switch (i % fields.size()) {
    case 0: value = QStringLiteral("\"Call the plumber about the sink %1\"").arg(i); break;
    case 1: value = notes; break;
    case 2: value = i % 12 == 2 ? QStringLiteral("\"completed\"") : QStringLiteral("\"open\""); break;
    case 3: value = QStringLiteral("\"2024-06-%1\"").arg(i % 28 + 1, 2, 10, QChar(u'0')); break;
    case 4:
        value = QStringLiteral("{\"project_id\":\"p%1\",\"heading_id\":null,\"area_id\":null,\"rank\":\"a%2\"}")
                    .arg(i % 50)
                    .arg(i % 997);
        break;
    default: value = QStringLiteral("[\"tag%1\",\"tag%2\"]").arg(i % 7).arg(i % 11); break;
    }
    const QString hlc = Tasks::Sync::Core::HlcStamp::Format(1'718'000'000'000 + i, 0, device);
    return Operation{hlc + u':' + field, device, hlc, QStringLiteral("todo"),
                     QStringLiteral("t%1").arg(i % 20'000, 5, 10, QChar(u'0')), field, value};
}

// The pulled operations first .. first + count - 1.
inline QList<Operation> PulledPage(int first, int count, const QString& notes)
{
    QList<Operation> page;
    page.reserve(count);
    for (int i = first; i < first + count; ++i)
        page.append(PulledOperation(i, notes));
    return page;
}

inline double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The median of per-iteration times: on a shared machine a burst of load moves the mean of a few
// iterations far more than their median.
inline double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// One read per iteration; the "rows" counter is the size of the last result.
template <typename Read>
void RunRead(benchmark::State& state, LocalStore& store, Read read)
{
    std::size_t rows = 0;
    for (auto _ : state) {
        auto result = read(store);
        rows = static_cast<std::size_t>(result.size());
        benchmark::DoNotOptimize(result);
    }
    state.counters["rows"] = static_cast<double>(rows);
}

} // namespace Quillmere::Bench
