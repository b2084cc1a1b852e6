/*
 * Checks how the log of earlier runs tells whether the last session on a data file ended cleanly.
 * Helpers build start and exit lines in the log's layout; ReadMark gets them as a list, and Read
 * gets them as files in a temporary folder. The answer has three forms: no value when no line
 * decides, a default PreviousSession after a clean exit, and one marked true, with the start time
 * and pid where they can be read, when a start has no exit after it.
 */
#include "Quillmere.Tasks.App/Host/LastSession.h"

#include "Quillmere.Foundation/Errors.h"

#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace Quillmere::Foundation;
using Quillmere::Tasks::App::LastSession;
using Quillmere::Tasks::App::PreviousSession;
using Quillmere::Testing::TempFolder;

namespace {

// The category column is five characters and a space, which is why "App" is followed by three
// spaces and "Store" by one. The pid is passed as text so that cases can put in values that aren't
// numbers.
QString StartLine(const char16_t* time, const QString& pid, const QString& data)
{
    return QString::fromUtf16(time) +
           u" INF App   Start: Tasks 1.0, Linux, scale 100 %, theme dark, language en-US, pid "_qs + pid +
           u", data "_qs + data;
}

QString ExitLine(const char16_t* time, const QString& data)
{
    return QString::fromUtf16(time) + u" INF App   Clean exit, data "_qs + data;
}

// Ends each line with CR LF, the last one too. The file closes when the helper returns, so the
// bytes are on disk before a test calls Read. A failed ASSERT leaves just this helper, not the
// calling test.
void WriteLog(const QString& path, const QStringList& lines)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write((lines.join(u"\r\n"_qs) + u"\r\n"_qs).toUtf8());
}

// A moment on 2024-05-01, the day used in most of the lines, with the milliseconds passed on as
// ticks.
Instant At(int h, int m, int s, int ms)
{
    return Instant::FromDateAndTime(Date::FromYmd(2024, 5, 1), h, m, s,
                                    std::int64_t(ms) * Instant::TicksPerMillisecond);
}

} // namespace

// Position decides, not time: in the first case the exit carries 11:00 but stands before the start
// of 10:00, and the session still counts as crashed. Lines of other data files and other messages
// are passed over on the way back from the end.
TEST(LastSession, TheNewestDecidingLineForTheDataFileDecides)
{
    const QString start = StartLine(u"2024-05-01T10:00:00.123Z", u"4242"_qs, u"tasks.db"_qs);
    const QString exit = ExitLine(u"2024-05-01T11:00:00.000Z", u"tasks.db"_qs);
    const QString other = StartLine(u"2024-05-01T12:00:00.000Z", u"7"_qs, u"other.db"_qs);
    const QString storeLine = u"2024-05-01T10:00:01.000Z INF Store Backup tasks.db created, data tasks.db"_qs;
    const PreviousSession crashed{true, At(10, 0, 0, 123), 4242};
    // A clean exit is a default value, which is not the same as no value: the latter means that
    // the log says nothing about this data file.
    const PreviousSession clean{};
    // A start line with an unreadable part still counts; just that part is left without a value.
    // So "12a", "0" and "+5" drop the pid, and a blank in place of the T drops the time but keeps
    // pid 9.
    struct Case {
        const char* name;
        QStringList lines;
        std::optional<PreviousSession> expected;
    } cases[] = {
        {"start without exit", {exit, start, storeLine}, crashed},
        {"exit after start", {start, exit}, clean},
        {"exit newer than older starts", {start, start, exit, other}, clean},
        {"only another data file", {other}, std::nullopt},
        {"nothing", {}, std::nullopt},
        {"pid not a number",
         {StartLine(u"2024-05-01T10:00:00.123Z", u"12a"_qs, u"tasks.db"_qs)},
         PreviousSession{true, At(10, 0, 0, 123), std::nullopt}},
        {"pid zero",
         {StartLine(u"2024-05-01T10:00:00.123Z", u"0"_qs, u"tasks.db"_qs)},
         PreviousSession{true, At(10, 0, 0, 123), std::nullopt}},
        {"pid with sign",
         {StartLine(u"2024-05-01T10:00:00.123Z", u"+5"_qs, u"tasks.db"_qs)},
         PreviousSession{true, At(10, 0, 0, 123), std::nullopt}},
        {"pid empty",
         {StartLine(u"2024-05-01T10:00:00.123Z", u""_qs, u"tasks.db"_qs)},
         PreviousSession{true, At(10, 0, 0, 123), std::nullopt}},
        {"bad time",
         {StartLine(u"2024-05-01 10:00:00.123Z", u"9"_qs, u"tasks.db"_qs)},
         PreviousSession{true, std::nullopt, 9}},
        {"another data file ending in the same name",
         {StartLine(u"2024-05-01T10:00:00.123Z", u"9"_qs, u"old-tasks.db"_qs)},
         std::nullopt},
        {"longer category", {u"2024-05-01T10:00:00.123Z INF Apps  Clean exit, data tasks.db"_qs}, std::nullopt},
        {"category in other letters",
         {u"2024-05-01T10:00:00.123Z INF app   Clean exit, data tasks.db"_qs},
         std::nullopt},
        {"other message with the suffix",
         {start, u"2024-05-01T10:00:00.123Z INF App   Moved, data tasks.db"_qs},
         crashed},
        {"short line", {u"2024-05-01T10:00:00.123Z INF App   "_qs}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LastSession::ReadMark(c.lines, u"tasks.db"_qs), c.expected) << c.name;
}

TEST(LastSession, MessageOfTakesAppLinesOnly)
{
    EXPECT_EQ(LastSession::MessageOf(u"2024-05-01T10:00:00.123Z INF App   x"_qs), std::optional<QStringView>(u"x"));
    // The message begins at offset 35 here as in the line above: 24 characters of time, then 11
    // for level and category. The name may be shifted within its column.
    EXPECT_EQ(LastSession::MessageOf(u"2024-05-01T10:00:00.123Z INF  App  x"_qs), std::optional<QStringView>(u"x"));
    // This line is 34 characters long, so it ends before a message could begin.
    EXPECT_EQ(LastSession::MessageOf(u"2024-05-01T10:00:00.123Z INF App  "_qs), std::nullopt);
    EXPECT_EQ(LastSession::MessageOf(u"2024-05-01T10:00:00.123Z INF Store x"_qs), std::nullopt);
    EXPECT_EQ(LastSession::MessageOf(u""_qs), std::nullopt);
}

TEST(LastSession, ReadsTheFilesNewestFirst)
{
    TempFolder temp;
    // newest file: only another data file; the part before it decides
    WriteLog(temp.File(u"quillmere-2024-05-02.log"_qs), {StartLine(u"2024-05-02T08:00:00.000Z", u"1"_qs, u"b.db"_qs)});
    // Part 1 of a day is newer than the file without a number. A plain sort by name would put them
    // the other way round, since '1' comes before 'l', and the older exit would then give a clean
    // answer.
    WriteLog(temp.File(u"quillmere-2024-05-01.1.log"_qs),
             {StartLine(u"2024-05-01T10:00:00.123Z", u"4242"_qs, u"tasks.db"_qs)});
    WriteLog(temp.File(u"quillmere-2024-05-01.log"_qs), {ExitLine(u"2024-05-01T09:00:00.000Z", u"tasks.db"_qs)});
    EXPECT_EQ(LastSession::Read(temp.Path(), u"tasks.db"_qs), (PreviousSession{true, At(10, 0, 0, 123), 4242}));
    EXPECT_EQ(LastSession::Read(temp.Path(), u"b.db"_qs),
              (PreviousSession{true, Instant::FromDateAndTime(Date::FromYmd(2024, 5, 2), 8, 0, 0), 1}));
    EXPECT_EQ(LastSession::Read(temp.Path(), u"none.db"_qs), std::nullopt);
    EXPECT_EQ(LastSession::Read(temp.File(u"missing"_qs), u"tasks.db"_qs), std::nullopt);

    // a newest file that cannot be read as text is skipped
    ASSERT_TRUE(QFile::remove(temp.File(u"quillmere-2024-05-02.log"_qs)));
    // A folder with a log's name appears in the directory but can't be opened as a file, so the
    // search has to go on to the files of 05-01.
    ASSERT_TRUE(QDir(temp.Path()).mkdir(u"quillmere-2024-05-03.log"_qs));
    EXPECT_EQ(LastSession::Read(temp.Path(), u"tasks.db"_qs), (PreviousSession{true, At(10, 0, 0, 123), 4242}));

    // ADD_FAILURE is reached when nothing is thrown; an exception of another type leaves the test
    // and fails it as well.
    try {
        LastSession::Read(QString(), u"tasks.db"_qs);
        ADD_FAILURE() << "expected an argument error";
    } catch (const ArgumentException& e) {
        EXPECT_EQ(e.ParamName(), u"directory"_qs);
    }
    try {
        LastSession::Read(temp.Path(), QString());
        ADD_FAILURE() << "expected an argument error";
    } catch (const ArgumentException& e) {
        EXPECT_EQ(e.ParamName(), u"dataFile"_qs);
    }
}

TEST(LastSession, SplitsLinesAtEveryLineEnd)
{
    // CR LF counts as one line end, a lone CR or LF as one each. The end after the last line adds
    // no empty line, so "a" with two CR LF gives two entries, not three.
    EXPECT_EQ(LastSession::SplitLines(u"a\r\nb\nc\rd"_qs), (QStringList{u"a"_qs, u"b"_qs, u"c"_qs, u"d"_qs}));
    EXPECT_EQ(LastSession::SplitLines(u"a\r\n\r\n"_qs), (QStringList{u"a"_qs, u""_qs}));
    EXPECT_TRUE(LastSession::SplitLines(QString()).isEmpty());
}
