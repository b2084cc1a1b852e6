/*
 * Checks how log files are named, listed, pruned and filled, using real files in a temporary
 * folder. The static functions map a day and part to a name and back, and Newest and Prune depend
 * on that mapping to tell log files from foreign ones. A LogFiles object picks the file from the
 * day of the entry and the part from the size limit. Tests flush it before they read the result
 * from disk through separate handles.
 */
#include "Quillmere.Tasks.App/Logging/LogFiles.h"

#include "Quillmere.Foundation/Errors.h"

#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace Quillmere::Foundation;
using Quillmere::Tasks::App::Logging::LogFiles;
using Quillmere::Testing::TempFolder;

namespace {

// Setting the length through resize avoids building the content in memory, which matters for the
// cases near 10 MB. A failed ASSERT_TRUE leaves only this helper, not the calling test.
void MakeFile(const QString& path, qint64 size = 0)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    if (size > 0) {
        ASSERT_TRUE(file.resize(size));
    }
}

// A file that cannot be opened gives the same empty array as an empty file, so a missing log shows
// up as a content mismatch.
QByteArray Content(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

Instant At(const Date& day, int h, int m, int s, int ms)
{
    return Instant::FromDateAndTime(day, h, m, s, std::int64_t(ms) * Instant::TicksPerMillisecond);
}

QStringList Names(const QStringList& paths)
{
    QStringList names;
    for (const QString& p : paths)
        names.append(QFileInfo(p).fileName());
    return names;
}

} // namespace

TEST(LogFiles, NamesDayAndPart)
{
    const Date day = Date::FromYmd(2024, 5, 1);
    EXPECT_EQ(LogFiles::FileName(day, 0), u"quillmere-2024-05-01.log"_qs);
    EXPECT_EQ(LogFiles::FileName(day, 1), u"quillmere-2024-05-01.1.log"_qs);
    // The year is padded to four digits, 987 to 0987, while the part number is written as it is.
    EXPECT_EQ(LogFiles::FileName(Date::FromYmd(987, 1, 2), 12), u"quillmere-0987-01-02.12.log"_qs);

    // An empty optional means that the name is not a log file name. Prefix and extension are
    // matched with case, the date must have its full width and exist in the calendar, and a
    // leading folder is ignored.
    const std::pair<QString, std::optional<Date>> days[] = {
        {u"quillmere-2024-05-01.log"_qs, day},
        {u"/var/log/x/quillmere-2024-05-01.3.log"_qs, day},
        {u"quillmere-2024-5-1.log"_qs, std::nullopt}, // no leading zeros
        {u"quillmere-2024-5-01.log"_qs, std::nullopt},
        {u"quillmere-2024-02-30.log"_qs, std::nullopt}, // no such day
        {u"quillmere-2024-05-01.txt"_qs, std::nullopt}, // another extension
        {u"quillmere-2024-05-01.LOG"_qs, std::nullopt},
        {u"Quillmere-2024-05-01.log"_qs, std::nullopt}, // another prefix
        {u"tasks-2024-05-01.log"_qs, std::nullopt},
        {u"quillmere-2024-05-0.log"_qs, std::nullopt}, // too short
        {u"quillmere-2024/05/01.log"_qs, std::nullopt},
        {u"quillmere-+024-05-01.log"_qs, std::nullopt},
    };
    for (const auto& [path, expected] : days)
        EXPECT_EQ(LogFiles::DayOf(path), expected) << path.toStdString();
    try {
        LogFiles::DayOf(QString());
        ADD_FAILURE() << "expected an argument error";
    } catch (const ArgumentNullException& e) {
        EXPECT_EQ(e.ParamName(), u"fileName"_qs);
    }

    // The part is the number between the date and the extension, or 0 if there is none or it does
    // not parse. Spaces around it and a plus sign are accepted, and points in the folder do not
    // count.
    const std::pair<QString, int> parts[] = {
        {u"quillmere-2024-05-01.log"_qs, 0},
        {u"quillmere-2024-05-01.1.log"_qs, 1},
        {u"/a.b/quillmere-2024-05-01.17.log"_qs, 17},
        {u"quillmere-2024-05-01.x.log"_qs, 0},
        {u"quillmere-2024-05-01. 7 .log"_qs, 7},
        {u"quillmere-2024-05-01.+3.log"_qs, 3},
        {u"a.5.log"_qs, 0}, // the point lies at index 10 or before
    };
    for (const auto& [path, expected] : parts)
        EXPECT_EQ(LogFiles::Part(path), expected) << path.toStdString();
}

TEST(LogFiles, NewestListsLogFilesByDayThenPartAndPruneKeepsFourteenDays)
{
    TempFolder temp;
    const QString names[] = {
        u"quillmere-2024-05-15.log"_qs,
        u"quillmere-2024-05-15.2.log"_qs,
        u"quillmere-2024-05-15.10.log"_qs,
        u"quillmere-2024-05-02.log"_qs,
        u"quillmere-2024-05-01.log"_qs,
        u"quillmere-2024-05-01.1.log"_qs,
        u"quillmere-2023-12-31.log"_qs,
        // foreign names: never listed, never deleted
        u"quillmere-2020-1-1.log"_qs,
        u"other-2020-01-01.log"_qs,
        u"quillmere-2020-01-01.txt"_qs,
        u"QUILLMERE-2020-01-01.log"_qs,
    };
    for (const QString& name : names)
        MakeFile(temp.File(name));
    QDir(temp.Path()).mkdir(u"quillmere-2020-01-02.log"_qs); // a folder is not a file

    // The newest day comes first, and within a day the highest part. Parts compare as numbers, so
    // 10 comes before 2 and the unnumbered part 0 comes last, which sorting the names as text
    // would not give.
    EXPECT_EQ(
        Names(LogFiles::Newest(temp.Path())),
        (QStringList{u"quillmere-2024-05-15.10.log"_qs, u"quillmere-2024-05-15.2.log"_qs,
                     u"quillmere-2024-05-15.log"_qs, u"quillmere-2024-05-02.log"_qs, u"quillmere-2024-05-01.1.log"_qs,
                     u"quillmere-2024-05-01.log"_qs, u"quillmere-2023-12-31.log"_qs}));

    // The fourteen days include the given one: 2 May to 15 May stay, so both parts of 1 May go,
    // and so does 2023-12-31.
    LogFiles::Prune(temp.Path(), Date::FromYmd(2024, 5, 15));
    EXPECT_EQ(Names(LogFiles::Newest(temp.Path())),
              (QStringList{u"quillmere-2024-05-15.10.log"_qs, u"quillmere-2024-05-15.2.log"_qs,
                           u"quillmere-2024-05-15.log"_qs, u"quillmere-2024-05-02.log"_qs}));
    for (const char16_t* foreign :
         {u"quillmere-2020-1-1.log", u"other-2020-01-01.log", u"quillmere-2020-01-01.txt", u"QUILLMERE-2020-01-01.log"})
        EXPECT_TRUE(QFileInfo::exists(temp.File(QString::fromUtf16(foreign))));

    EXPECT_TRUE(LogFiles::Newest(temp.File(u"missing"_qs)).isEmpty());
    LogFiles::Prune(temp.File(u"missing"_qs), Date::FromYmd(2024, 5, 15)); // nothing to do, no failure
}

TEST(LogFiles, DirectoryIsLogsBesideTheDataFile)
{
    EXPECT_EQ(LogFiles::DirectoryFor(u"/home/u/.local/share/Quillmere/Tasks/tasks.db"_qs),
              u"/home/u/.local/share/Quillmere/Tasks/logs"_qs);
    // A bare file name has no folder of its own and is resolved against the current directory.
    EXPECT_EQ(LogFiles::DirectoryFor(u"tasks.db"_qs), QDir::current().filePath(u"logs"_qs));
    try {
        LogFiles files(QString(), 10);
        ADD_FAILURE() << "expected an argument error";
    } catch (const ArgumentException& e) {
        EXPECT_EQ(e.ParamName(), u"directory"_qs);
    }
}

TEST(LogFiles, WritesIntoTheFileOfTheEntrysDay)
{
    TempFolder temp;
    const QString folder = temp.File(u"logs"_qs); // created on the first write
    const Date day = Date::FromYmd(2024, 5, 1);
    LogFiles files(folder, LogFiles::DefaultSizeLimit);
    files.Write(At(day, 23, 59, 59, 999), u"late \u00e9"_qs);
    files.Write(At(day.AddDays(1), 0, 0, 0, 0), u"next day"_qs);
    // an entry keeps its own day even when it arrives after newer ones were written
    files.Write(At(day, 23, 59, 59, 999), u"straggler"_qs);
    files.FlushToSystem();
    // The text is stored as UTF-8, so the accented letter takes two bytes, and a line ends in CR
    // LF.
    EXPECT_EQ(Content(folder + u"/quillmere-2024-05-01.log"_qs), QByteArray("late \xc3\xa9\r\nstraggler\r\n"));
    EXPECT_EQ(Content(folder + u"/quillmere-2024-05-02.log"_qs), QByteArray("next day\r\n"));
    // The count runs across files: two lines for the first day and one for the second.
    EXPECT_EQ(files.LinesWritten(), 3);
}

TEST(LogFiles, MovesToTheNextPartPastTheSizeLimit)
{
    const Date day = Date::FromYmd(2024, 5, 1);
    const qint64 limit = LogFiles::DefaultSizeLimit;
    // The limit is inclusive and counts the line end: 10,485,700 + 60 = 10,485,760 still fits,
    // while 61 bytes pass it by one and open part 1. A line larger than the limit is written
    // whole, into the current part if that is empty and otherwise into the next.
    struct Case {
        qint64 existing;
        qsizetype lineBytes; // with its line end
        QStringList sizes;   // part sizes after the write
    } cases[] = {
        {10'485'700, 100, {u"10485700"_qs, u"100"_qs}},
        {10'485'700, 60, {u"10485760"_qs}},
        {10'485'700, 61, {u"10485700"_qs, u"61"_qs}},
        {0, 11 * 1024 * 1024, {QString::number(11 * 1024 * 1024)}},            // alone in the empty part
        {10, 11 * 1024 * 1024, {u"10"_qs, QString::number(11 * 1024 * 1024)}}, // never split
    };
    for (const Case& c : cases) {
        TempFolder temp;
        if (c.existing > 0)
            MakeFile(temp.File(LogFiles::FileName(day, 0)), c.existing);
        {
            // The inner scope ends the writer's life before the sizes are read from disk.
            LogFiles files(temp.Path(), limit);
            // Two characters fewer, because the writer adds CR LF; each x is one byte in UTF-8.
            files.Write(At(day, 12, 0, 0, 0), QString(c.lineBytes - 2, u'x'));
            files.FlushToSystem();
        }
        QStringList sizes;
        for (int part = 0; QFileInfo::exists(temp.File(LogFiles::FileName(day, part))); ++part)
            sizes.append(QString::number(QFileInfo(temp.File(LogFiles::FileName(day, part))).size()));
        EXPECT_EQ(sizes, c.sizes) << c.existing << " + " << c.lineBytes;
    }
}

TEST(LogFiles, SkipsPartsThatAreAlreadyFull)
{
    TempFolder temp;
    const Date day = Date::FromYmd(2024, 5, 1);
    MakeFile(temp.File(LogFiles::FileName(day, 0)), 100);
    MakeFile(temp.File(LogFiles::FileName(day, 1)), 95);
    LogFiles files(temp.Path(), 100);
    files.Write(At(day, 1, 0, 0, 0), u"abcdef"_qs); // 8 bytes
    files.Write(At(day, 1, 0, 0, 1), u"abcdef"_qs);
    files.FlushToSystem();
    // Part 0 is at the limit and part 1 would grow to 95 + 8 = 103, so the first line opens part
    // 2. The second brings that to 16 bytes and stays there.
    EXPECT_EQ(files.CurrentPart(), 2);
    EXPECT_EQ(Content(temp.File(LogFiles::FileName(day, 2))), QByteArray("abcdef\r\nabcdef\r\n"));
    EXPECT_EQ(QFileInfo(temp.File(LogFiles::FileName(day, 1))).size(), 95);
}
