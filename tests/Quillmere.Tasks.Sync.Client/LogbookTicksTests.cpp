/*
 * Checks how LogbookPolicy turns the stored text of a completion time into ticks, first by direct
 * call and then through the SQL function it registers on a connection. A readable text gives the
 * tick count of its moment in UTC, while anything else gives no value in C++ and NULL in SQL. Both
 * tests build the expected counts from calendar parts, so the expectation does not depend on the
 * parser under test.
 */
#include "Quillmere.Foundation/Instant.h"
#include "Quillmere.Foundation/Sqlite.h"
#include "Quillmere.Tasks.Sync.Client/LogbookPolicy.h"

#include "tests/common/TestSupport.h"

using namespace Quillmere::Tasks::Sync::Client;
using Quillmere::Foundation::Date;
using Quillmere::Foundation::Instant;
using Quillmere::Foundation::SqliteConnection;
using Quillmere::Foundation::SqliteValue;

namespace {

// The fraction counts ten-millionths of a second, which is one tick each: .5 in a text is 5000000
// here, and .1234567 is 1234567.
std::int64_t Ticks(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, std::int64_t fraction = 0)
{
    return Instant::FromDateAndTime(Date::FromYmd(y, mo, d), h, mi, s, fraction).Ticks();
}

} // namespace

TEST(LogbookTicks, CompletionTicksReadsTheStoredForms)
{
    // Offsets are taken off to reach UTC: 12:00 at +02:00 and 05:30 at -04:30 both give 10:00, and
    // a text without offset is read as UTC already. An offset may also push a valid local time out
    // of range: 0001-01-01T00:00:00+00:01 would lie a minute before tick 0, so it has no ticks.
    const std::pair<QString, std::optional<std::int64_t>> cases[] = {
        {u"2024-05-01T10:00:00Z"_qs, Ticks(2024, 5, 1, 10)},
        {u"2024-05-01T10:00:00.1234567Z"_qs, Ticks(2024, 5, 1, 10, 0, 0, 1234567)},
        {u"2024-05-01T10:00:00.5Z"_qs, Ticks(2024, 5, 1, 10, 0, 0, 5000000)},
        {u"2024-05-01T12:00:00.0000000+02:00"_qs, Ticks(2024, 5, 1, 10)},
        {u"2024-05-01T05:30:00-04:30"_qs, Ticks(2024, 5, 1, 10)},
        {u"2024-05-01T10:00:00"_qs, Ticks(2024, 5, 1, 10)},
        {u"2024-05-01 10:00"_qs, Ticks(2024, 5, 1, 10)},
        {u"2024-05-01"_qs, Ticks(2024, 5, 1)},
        {u"  2024-05-01T10:00:00Z "_qs, Ticks(2024, 5, 1, 10)},
        {u"0001-01-01T00:00:00Z"_qs, 0},
        {u"0001-01-01T00:00:00+00:01"_qs, std::nullopt},
        {u"9999-12-31T23:59:59.9999999Z"_qs, Instant::MaxTicks},
        {u"9999-12-31T23:59:59-00:01"_qs, std::nullopt},
        {u"2024-05-01T24:00:00Z"_qs, std::nullopt},
        {u"2024-05-01T10:60:00Z"_qs, std::nullopt},
        {u"2024-05-01T10:00:00.Z"_qs, std::nullopt},
        {u"2024-05-01T10:00:00.12345678Z"_qs, std::nullopt},
        {u"2024-05-01T10:00:00+15:00"_qs, std::nullopt},
        {u"2024-05-01T10:00:00ZZ"_qs, std::nullopt},
        {u"2024-05-01T10"_qs, std::nullopt},
        {u"2024-02-30T10:00:00Z"_qs, std::nullopt},
        {u"yesterday"_qs, std::nullopt},
        {u""_qs, std::nullopt},
    };
    for (const auto& [text, ticks] : cases)
        EXPECT_EQ(LogbookPolicy::CompletionTicks(QStringView(text)), ticks) << text.toStdString();
    EXPECT_EQ(LogbookPolicy::CompletionTicks(std::optional<QString>()), std::nullopt);
}

TEST(LogbookTicks, TheSqlFunctionAnswersTicksOrNull)
{
    Quillmere::Testing::TempFolder folder;
    SqliteConnection db(folder.File(u"ticks.db"_qs));
    // SQLite looks functions up per connection when it prepares a statement, so this must come
    // before the first query that names logbook_ticks.
    LogbookPolicy::Register(db);
    EXPECT_EQ(db.Scalar(u"SELECT logbook_ticks('2024-05-01T10:00:00Z')"_qs), SqliteValue(Ticks(2024, 5, 1, 10)));
    EXPECT_EQ(db.Scalar(u"SELECT logbook_ticks(CAST('2024-05-01' AS BLOB))"_qs), SqliteValue(Ticks(2024, 5, 1)));
    // The last two arguments are unquoted and so reach the function as an integer and a real;
    // 20240501 is not taken for a date.
    for (const QString& argument : {u"NULL"_qs, u"'soon'"_qs, u"20240501"_qs, u"1.5"_qs})
        EXPECT_TRUE(db.Scalar(u"SELECT logbook_ticks("_qs + argument + u")"_qs).IsNull()) << argument.toStdString();
    // registered as deterministic, so it may stand in an index expression
    EXPECT_NO_THROW(db.Execute(u"CREATE TABLE x (c TEXT)"_qs));
    EXPECT_NO_THROW(db.Execute(u"CREATE INDEX x_ticks ON x (logbook_ticks(c))"_qs));
}
