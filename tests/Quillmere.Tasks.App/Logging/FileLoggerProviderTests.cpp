/*
 * Checks the log from the typed AppLog calls down to the bytes on disk. A logger made for a
 * category hands its events to a FileLoggerProvider, which keeps some focus events in a ring in
 * memory and queues the others for a pump that writes them through LogFiles. Flush or Dispose has
 * to come before a file is read, because the logging calls do not wait for the disk. A fake clock
 * fixed at noon makes the file name and timestamps predictable. Several tests put a plain file, a
 * pipe or a device in place of the folder or today's part to bring about failures.
 */
#include "Quillmere.Tasks.App/Logging/AppLog.h"
#include "Quillmere.Tasks.App/Logging/FileLoggerProvider.h"
#include "Quillmere.Tasks.App/Logging/LogFiles.h"

#include "Quillmere.Foundation/Errors.h"

#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <thread>

#include <sys/stat.h>
#include <unistd.h>

using Quillmere::Foundation::ArgumentNullException;
using Quillmere::Foundation::ArgumentOutOfRangeException;
using Quillmere::Foundation::Date;
using Quillmere::Foundation::FakeTimeProvider;
using Quillmere::Foundation::FormatLogTemplate;
using Quillmere::Foundation::ILogger;
using Quillmere::Foundation::Instant;
using Quillmere::Foundation::InvalidOperationException;
using Quillmere::Foundation::IOException;
using Quillmere::Foundation::LogEvent;
using Quillmere::Foundation::LogExceptionText;
using Quillmere::Foundation::LogLevel;
using Quillmere::Foundation::NullLogger;
using namespace Quillmere::Tasks::App::Logging;
using Quillmere::Tasks::App::Logging::AppLog;
using Quillmere::Testing::TempFolder;

namespace {

// The expected file name quillmere-2024-05-01.log and the timestamps in the tests all follow from
// this day.
const Date Day = Date::FromYmd(2024, 5, 1);

Instant Noon()
{
    return Instant::FromDateAndTime(Day, 12, 0, 0, 0);
}

// Lines end in a carriage return and line feed, so splitting leaves an empty last piece, which is
// removed. A file that cannot be opened gives an empty list, the same as an empty file.
QStringList LinesOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(u"\r\n"_qs);
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    return lines;
}

// The provider gets a raw pointer to the clock, so a test declares its clock first and thereby
// destroys it last. The result is shared because CreateLogger takes the shared pointer.
std::shared_ptr<FileLoggerProvider> MakeProvider(const QString& folder, FakeTimeProvider& time)
{
    return std::make_shared<FileLoggerProvider>(std::make_unique<LogFiles>(folder, LogFiles::DefaultSizeLimit), &time);
}

} // namespace

TEST(FileLoggerProvider, WritesFileEventsAndKeepsFocusEventsInTheRing)
{
    TempFolder temp;
    FakeTimeProvider time(Noon());
    auto provider = MakeProvider(temp.Path(), time);
    auto focus = FileLoggerProvider::CreateLogger(provider, u"Focus"_qs);
    AppLog::FocusActivation(focus, u"activated"_qs);            // 460: ring only
    AppLog::FocusHistoryExport(focus, u"saved"_qs);             // 461: file
    AppLog::PaneTransition(focus, u"accepted"_qs, true, false); // 468: file
    AppLog::CardCloseGeometry(FileLoggerProvider::CreateLogger(provider, u"Card"_qs), u"s"_qs, 1, true, true, 1, 2, 3,
                              4); // Debug: nowhere
    // The queue has to be written out before the file is read. The ring needs no flush.
    provider->Flush();
    EXPECT_EQ(
        LinesOf(temp.File(u"quillmere-2024-05-01.log"_qs)),
        (QStringList{u"2024-05-01T12:00:00.000Z INF Focus Focus history export saved"_qs,
                     u"2024-05-01T12:00:00.000Z INF Focus Pane transition accepted: open True, requested False"_qs}));
    EXPECT_EQ(provider->FocusHistory(),
              QStringList{u"2024-05-01T12:00:00.000Z INF Focus Window activation activated"_qs});
}

TEST(FileLoggerProvider, RingKeepsTheLast500Lines)
{
    TempFolder temp;
    FakeTimeProvider time(Noon());
    auto provider = MakeProvider(temp.Path(), time);
    auto focus = FileLoggerProvider::CreateLogger(provider, u"Focus"_qs);
    // 460 and 461 lines stay below the limit, so row 0 is still the first. With 501 lines row 0 is
    // pushed out, and the ring runs from row 1 to row 500.
    for (const int count : {460, 461, 501}) {
        // A new provider for each count, so that its ring starts empty.
        auto fresh = MakeProvider(temp.Path(), time);
        auto logger = FileLoggerProvider::CreateLogger(fresh, u"Focus"_qs);
        for (int i = 0; i < count; ++i)
            AppLog::FocusSelection(logger, i, 1);
        const QStringList ring = fresh->FocusHistory();
        ASSERT_EQ(ring.size(), std::min(count, 500)) << count;
        EXPECT_TRUE(ring.front().endsWith(u"row %1, count 1"_qs.arg(std::max(0, count - 500)))) << count;
        EXPECT_TRUE(ring.back().endsWith(u"row %1, count 1"_qs.arg(count - 1))) << count;
    }
    // the ring still takes lines after the files are closed
    provider->Dispose();
    AppLog::FocusPopup(focus, u"menu"_qs, u"opened"_qs, u"flyout"_qs);
    // The first provider had no line until now, so the one made after Dispose is all it holds.
    EXPECT_EQ(provider->FocusHistory().size(), 1);
}

TEST(FileLoggerProvider, FlushWritesEverythingInOrderFromManyThreads)
{
    TempFolder temp;
    FakeTimeProvider time(Noon());
    auto provider = MakeProvider(temp.Path(), time);
    std::vector<std::thread> threads;
    // Together the threads write 4 × 1000 lines, fewer than the 10,000 the queue can hold, so none
    // may be dropped even if the pump lags behind.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            auto logger = FileLoggerProvider::CreateLogger(provider, u"Sync"_qs);
            for (int i = 0; i < 1000; ++i)
                AppLog::RowDrag(logger, u"t%1"_qs.arg(t), i, true, u"r"_qs);
        });
    for (std::thread& thread : threads)
        thread.join();
    // Writes what is still queued before it returns, so the file is complete when it is read.
    provider->Dispose();
    const QStringList lines = LinesOf(temp.File(u"quillmere-2024-05-01.log"_qs));
    ASSERT_EQ(lines.size(), 4000);
    // each thread's lines keep their order
    for (int t = 0; t < 4; ++t) {
        int next = 0;
        for (const QString& line : lines) {
            if (line.contains(u"Row drag t%1: "_qs.arg(t))) {
                // The comma closes the number: without it, count 1 would also match count 10.
                // Lines of different threads may mix, but within one thread the counts must run
                // from 0 to 999 without a gap.
                EXPECT_TRUE(line.contains(u"count %1,"_qs.arg(next))) << line.toStdString();
                ++next;
            }
        }
        EXPECT_EQ(next, 1000);
    }
}

TEST(FileLoggerProvider, GoesOnAfterItsFolderVanishedAndCameBack)
{
    TempFolder temp;
    const QString folder = temp.File(u"logs"_qs);
    FakeTimeProvider time(Noon());
    auto provider = MakeProvider(folder, time);
    auto logger = FileLoggerProvider::CreateLogger(provider, u"App"_qs);
    AppLog::CleanExit(logger, u"one.db"_qs);
    provider->Flush();

    // the folder goes away: the next line opens its part again and the folder with it
    ASSERT_TRUE(QDir(folder).removeRecursively());
    AppLog::CleanExit(logger, u"two.db"_qs);
    provider->Flush();
    // The category is padded to five characters, so App is followed by three spaces and Focus by
    // one. The line with one.db went away with the folder.
    EXPECT_EQ(LinesOf(folder + u"/quillmere-2024-05-01.log"_qs),
              QStringList{u"2024-05-01T12:00:00.000Z INF App   Clean exit, data two.db"_qs});

    // a file where the folder should be: writes fail, the lines are dropped, nothing throws
    ASSERT_TRUE(QDir(folder).removeRecursively());
    {
        QFile blocker(folder);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    AppLog::CleanExit(logger, u"lost.db"_qs);
    provider->Flush();
    EXPECT_GE(provider->DroppedLines(), 1u);

    // the folder can be made again: the pump has not given up
    ASSERT_TRUE(QFile::remove(folder));
    AppLog::CleanExit(logger, u"three.db"_qs);
    // Polls for up to 5 seconds, 500 rounds of 10 ms, until the pump has made the folder and file
    // again. Dispose then writes out whatever is left before the file is read.
    for (int i = 0; i < 500 && !QFileInfo::exists(folder + u"/quillmere-2024-05-01.log"_qs); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    provider->Dispose();
    // The dropped line lost.db is not written later, so the new file starts with three.db.
    EXPECT_EQ(LinesOf(folder + u"/quillmere-2024-05-01.log"_qs),
              QStringList{u"2024-05-01T12:00:00.000Z INF App   Clean exit, data three.db"_qs});
}

TEST(FileLoggerProvider, AFullQueueDropsItsOldestLinesWhileThePumpIsStuck)
{
    TempFolder temp;
    // a named pipe as today's file: the pump blocks opening it until someone reads
    const QString path = temp.File(u"quillmere-2024-05-01.log"_qs);
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    FakeTimeProvider time(Noon());
    auto provider = MakeProvider(temp.Path(), time);
    auto logger = FileLoggerProvider::CreateLogger(provider, u"App"_qs);
    // This line is for the pump to take out of the queue before it blocks, so it does not count
    // towards the queue's limit.
    AppLog::WebLinkRoute(logger, u"first"_qs);
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the pump takes it and blocks
    for (int i = 0; i < 10'050; ++i)
        AppLog::WebLinkRoute(logger, QString::number(i)); // never blocks
    // 10,050 lines meet a queue of 10,000, so the oldest 50, numbers 0 to 49, make room for the
    // newer ones.
    EXPECT_EQ(provider->DroppedLines(), 50u);

    QByteArray read;
    // Opening the pipe for reading releases the pump. This needs its own thread because Dispose,
    // called next, waits for the pump to finish.
    std::thread reader([&] {
        QFile pipe(path);
        if (pipe.open(QIODevice::ReadOnly))
            read = pipe.readAll();
    });
    provider->Dispose();
    // Reading ends when the writing side closes the pipe, so the join comes after Dispose.
    reader.join();
    QStringList lines = QString::fromUtf8(read).split(u"\r\n"_qs, Qt::SkipEmptyParts);
    // The line first, which the pump already held, and the 10,000 lines left in the queue, numbers
    // 50 to 10049.
    ASSERT_EQ(lines.size(), 10'001);
    EXPECT_TRUE(lines[0].endsWith(u"route: first"_qs));
    EXPECT_TRUE(lines[1].endsWith(u"route: 50"_qs));
    EXPECT_TRUE(lines.back().endsWith(u"route: 10049"_qs));
}

TEST(FileLoggerProvider, WriteFailuresStayInThePump)
{
    TempFolder temp;
    const QString folder = temp.File(u"logs"_qs);
    { // a file where the folder should be: no part can be opened
        QFile blocker(folder);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    FakeTimeProvider time(Noon());
    auto provider = MakeProvider(folder, time);
    auto logger = FileLoggerProvider::CreateLogger(provider, u"App"_qs);
    for (int i = 0; i < 100; ++i)
        AppLog::WebLinkRoute(logger, QString::number(i));
    provider->Flush();
    provider->Dispose();
    // Checked after Dispose, when no line is on its way any more, so the number can be exact: each
    // of the 100 lines was lost.
    EXPECT_EQ(provider->DroppedLines(), 100u);
    AppLog::WebLinkRoute(logger, u"after"_qs); // dropped silently once disposed
    // A line logged after Dispose is not counted as dropped, so the number stays where it was.
    EXPECT_EQ(provider->DroppedLines(), 100u);
}

TEST(FileLoggerProvider, TellsAWriteRefusedForWantOfSpaceFromOtherFailures)
{
    TempFolder temp;
    const QString folder = temp.File(u"logs"_qs);
    const QString part = folder + u"/quillmere-2024-05-01.log"_qs;
    FakeTimeProvider time(Noon());
    auto provider = MakeProvider(folder, time);
    auto logger = FileLoggerProvider::CreateLogger(provider, u"App"_qs);

    // a file where the folder should be: the writes fail, but not for want of space
    {
        QFile blocker(folder);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    AppLog::CleanExit(logger, u"blocked.db"_qs);
    provider->Flush();
    EXPECT_GE(provider->DroppedLines(), 1u);
    // A line was lost, but the cause is the blocked folder, so the flag must stay off.
    EXPECT_FALSE(provider->OutOfSpace());

    // today's part is the device that is always full: every write is refused with ENOSPC
    ASSERT_TRUE(QFile::remove(folder));
    ASSERT_TRUE(QDir().mkpath(folder));
    // The link opens like a normal file, so it is the write that fails and not the opening. The
    // folder has to exist first to hold the link.
    ASSERT_EQ(::symlink("/dev/full", QFile::encodeName(part).constData()), 0);
    AppLog::CleanExit(logger, u"full.db"_qs);
    provider->Flush();
    EXPECT_TRUE(provider->OutOfSpace());

    // room again: the next write that goes through clears it
    ASSERT_TRUE(QFile::remove(part));
    AppLog::CleanExit(logger, u"room.db"_qs);
    provider->Flush();
    EXPECT_FALSE(provider->OutOfSpace());
    provider->Dispose();
    // Neither blocked.db nor full.db turns up: lines refused earlier are not tried again once
    // there is room.
    EXPECT_EQ(LinesOf(part), QStringList{u"2024-05-01T12:00:00.000Z INF App   Clean exit, data room.db"_qs});
}

TEST(FileLoggerProvider, MissingFilesAreAnArgumentError)
{
    // Caught by hand because the parameter name is checked as well as the type. Without an
    // exception the line after the constructor reports the failure.
    try {
        FileLoggerProvider provider(nullptr);
        ADD_FAILURE() << "expected an argument error";
    } catch (const ArgumentNullException& e) {
        EXPECT_EQ(e.ParamName(), u"files"_qs);
    }
}

TEST(AppLog, StartsOnceAndLoggersObtainedBeforeStayNull)
{
    // The log is shared by the whole process, so a start left over from another test has to be
    // undone first.
    AppLog::ResetForTesting();
    TempFolder temp;
    const QString folder = temp.File(u"logs"_qs);
    QDir().mkpath(folder);
    // With today at 1 May, the 14 days are 18 to 30 April, which is 13, and 1 May itself. The file
    // of 17 April is one day too old, and notes.txt is not named like a log, so pruning leaves it
    // alone.
    for (const char16_t* name : {u"quillmere-2024-04-17.log", u"quillmere-2024-04-18.log", u"notes.txt"}) {
        QFile file(folder + u'/' + QString::fromUtf16(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    FakeTimeProvider time(Noon());

    // Obtained before the start, so it stays a logger that takes nothing, not even Critical
    // events. Code that keeps a logger has to get it after Start.
    const Logger early = AppLog::For(u"Settings"_qs);
    EXPECT_FALSE(early->IsEnabled(LogLevel::Critical));
    AppLog::Flush(); // nothing to do before the start

    const auto provider = AppLog::Start(folder, &time);
    // A second start returns the running provider and ignores the other folder.
    EXPECT_EQ(AppLog::Start(temp.File(u"elsewhere"_qs)), provider);
    EXPECT_EQ(AppLog::Provider(), provider);
    // pruning kept the 14 days up to today
    EXPECT_FALSE(QFileInfo::exists(folder + u"/quillmere-2024-04-17.log"_qs));
    EXPECT_TRUE(QFileInfo::exists(folder + u"/quillmere-2024-04-18.log"_qs));
    EXPECT_TRUE(QFileInfo::exists(folder + u"/notes.txt"_qs));

    // Goes nowhere even though the log is running by now, which is why early.json is missing from
    // the expected lines.
    AppLog::SettingsUnreadable(early, u"early.json"_qs);
    AppLog::SettingsUnreadable(AppLog::For(u"Settings"_qs), u"settings.json"_qs);
    // A missing name is written as (null) in the text, so the warning still appears.
    AppLog::SettingsUnreadable(AppLog::For(u"Settings"_qs), std::nullopt);
    AppLog::Flush();
    EXPECT_EQ(
        LinesOf(folder + u"/quillmere-2024-05-01.log"_qs),
        (QStringList{u"2024-05-01T12:00:00.000Z WRN Settings Settings settings.json unreadable; using defaults"_qs,
                     u"2024-05-01T12:00:00.000Z WRN Settings Settings (null) unreadable; using defaults"_qs}));
    // After the reset, new loggers take nothing again, and later tests do not write to this
    // folder.
    AppLog::ResetForTesting();
    EXPECT_FALSE(AppLog::For(u"App"_qs)->IsEnabled(LogLevel::Warning));
}
