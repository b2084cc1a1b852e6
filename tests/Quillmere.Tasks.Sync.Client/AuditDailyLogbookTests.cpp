#include "Quillmere.Tasks.Sync.Client/LocalStore.h"

#include "tests/Quillmere.Tasks.Sync.Client/WorkingListTestSupport.h"
#include "tests/common/TestSupport.h"

#include <algorithm>

using namespace Quillmere::Tasks::Sync::Client;
using Quillmere::Foundation::Date;
using Quillmere::Foundation::Instant;
using Quillmere::Foundation::OffsetInstant;
using Quillmere::Testing::QueryStore;

namespace {

Instant Utc(const char* text)
{
    const auto parsed = OffsetInstant::Parse(QString::fromLatin1(text));
    EXPECT_TRUE(parsed.has_value()) << text;
    return parsed ? parsed->Utc : Instant::MinValue();
}

QStringList Sorted(QStringList ids)
{
    ids.sort();
    return ids;
}

} // namespace

// Under "Daily" a completion stays in Today until the local day it was made on is over. The day
// begins at its first existing local minute, and where midnight happens twice, at the earlier one;
// a completion a minute before that start belongs to the day before and is in the Logbook.
TEST(AuditDailyLogbookTest, TodayKeepsCompletionsFromTheFirstMinuteOfTheLocalDay)
{
    struct Case {
        const char* zone;
        Date day;
        const char* now;
        const char* justBefore; // the last minute of the day before
        const char* atStart;    // the first instant of the day
        const char* later;      // still the same local day
    };
    const Case cases[] = {
        // The clocks spring forward at 02:00: midnight exists, at +01.
        {"Europe/Berlin", Date::FromYmd(2024, 3, 31), "2024-03-31T12:00:00Z", "2024-03-30T22:59:00Z",
         "2024-03-30T23:00:00Z", "2024-03-31T01:30:00Z"},
        // Midnight is skipped: the day starts at 01:00 -03.
        {"America/Santiago", Date::FromYmd(2023, 9, 3), "2023-09-03T15:00:00Z", "2023-09-03T03:59:00Z",
         "2023-09-03T04:00:00Z", "2023-09-03T04:30:00Z"},
        // Midnight happens twice: the day starts at the first one, 00:00 -04.
        {"America/Havana", Date::FromYmd(2023, 11, 5), "2023-11-05T15:00:00Z", "2023-11-05T03:59:00Z",
         "2023-11-05T04:00:00Z", "2023-11-05T04:30:00Z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone);
        QueryStore q(c.zone);
        q.SetNow(Utc(c.now));
        ASSERT_EQ(q.store->LocalToday(), c.day);
        const QString dayJson = u"\""_qs + c.day.ToIso() + u"\""_qs;
        const std::pair<const char*, const char*> finished[] = {
            {"before", c.justBefore}, {"start", c.atStart}, {"later", c.later}};
        for (const auto& [id, at] : finished) {
            q.Todo(QString::fromLatin1(id), QString::fromLatin1(id), QString::fromLatin1(id));
            q.Field(QString::fromLatin1(id), u"when_date"_qs, dayJson);
            q.Finish(QString::fromLatin1(id), Utc(at));
        }
        q.UseMode(u"Daily"_qs);

        EXPECT_EQ(Sorted(QueryStore::Ids(q.store->Today(c.day))), (QStringList{u"later"_qs, u"start"_qs}));
        EXPECT_EQ(QueryStore::Ids(q.store->Logbook(10, 0)), QStringList{u"before"_qs});

        // Under "Immediately" the same completions are all logged.
        q.UseMode(u"Immediately"_qs);
        EXPECT_TRUE(q.store->Today(c.day).isEmpty());
        EXPECT_EQ(Sorted(QueryStore::Ids(q.store->Logbook(10, 0))),
                  (QStringList{u"before"_qs, u"later"_qs, u"start"_qs}));
    }
}
