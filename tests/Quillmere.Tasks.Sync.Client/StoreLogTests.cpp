/*
 * Pins down what the StoreLog functions write: the id, name and level of each event and the text
 * it renders to. The tests log into a CapturingLogger, which keeps the raw events in order, and
 * then run template and values through FormatLogTemplate, so a wrong placeholder and a wrong value
 * order both show. The remaining tests cover logging without a receiver, the text form of time
 * spans, and the wording of a broken upload for different counts.
 */
#include "Quillmere.Foundation/Logging.h"
#include "Quillmere.Tasks.Sync.Client/StoreLog.h"

#include "tests/Quillmere.Tasks.Sync.Client/StoreTestSupport.h"
#include "tests/common/TestSupport.h"

using namespace Quillmere::Tasks::Sync::Client;
using Quillmere::Foundation::FormatLogTemplate;
using Quillmere::Foundation::LogEvent;
using Quillmere::Foundation::LogLevel;
using Quillmere::Foundation::NullLogger;
using Quillmere::Testing::CapturingLogger;

TEST(StoreLog, EveryEventHasItsIdNameLevelAndText)
{
    // The calls below and the rows of the expected table are matched by position, so a new call
    // needs its row at the same place.
    auto logger = std::make_shared<CapturingLogger>();
    StoreLog::DayChanged(logger, u"2024-05-01"_qs);
    StoreLog::JournalCompacted(logger, 2000, 17);
    StoreLog::SyncStatus(logger, u"Error"_qs, u"rate_limited"_qs, 42);
    // An absent error code still fills its placeholder: the text reads "error (null)", so the
    // sentence keeps its shape.
    StoreLog::SyncStatus(logger, u"Idle"_qs, std::nullopt, 0);
    StoreLog::SyncDone(logger, 3, 4, 1234567890123LL);
    // 90'500 ms is one minute and 30.5 seconds, which the text shows as 00:01:30.5000000 with
    // seven fraction digits.
    StoreLog::SyncRetry(logger, 2, std::chrono::milliseconds(90'500));
    StoreLog::BackupCreated(logger, u"tasks-2024-05-01.db"_qs);
    StoreLog::BackupFailed(logger, u"tasks-2024-05-01.db"_qs, u"IOException"_qs);
    StoreLog::BackupOmitted(logger, u"tasks-x.db"_qs, u"InvalidDate"_qs);
    StoreLog::RestoreReplaced(logger, u"tasks.db"_qs);
    StoreLog::BeforeRestoreCreated(logger, u"before-restore.db"_qs);
    StoreLog::StampReissued(logger, u"000000000000005-000000-d:title"_qs, u"000000000000005-000001-d:title"_qs);

    struct Expected {
        int id;
        const char16_t* name;
        LogLevel level;
        QString text;
    };
    const Expected expected[] = {
        {2, u"DayChanged", LogLevel::Information, u"Day changed to 2024-05-01"_qs},
        {3, u"JournalCompacted", LogLevel::Information, u"Journal compacted: 2000 examined, 17 deleted"_qs},
        {4, u"SyncStatus", LogLevel::Information, u"Sync Error, error rate_limited, 42 pending"_qs},
        {4, u"SyncStatus", LogLevel::Information, u"Sync Idle, error (null), 0 pending"_qs},
        {5, u"SyncDone", LogLevel::Information, u"Sync done: 3 sent, 4 received in 1234567890123 ms"_qs},
        {6, u"SyncRetry", LogLevel::Information, u"Sync failed 2 in a row; next attempt in 00:01:30.5000000"_qs},
        {7, u"BackupCreated", LogLevel::Information, u"Backup tasks-2024-05-01.db created"_qs},
        {8, u"BackupFailed", LogLevel::Warning, u"Backup tasks-2024-05-01.db failed: IOException"_qs},
        {9, u"BackupOmitted", LogLevel::Warning, u"Backup tasks-x.db omitted: InvalidDate"_qs},
        {10, u"RestoreReplaced", LogLevel::Information, u"Restore replaced tasks.db"_qs},
        {11, u"BeforeRestoreCreated", LogLevel::Information, u"Before-restore backup before-restore.db created"_qs},
        {12, u"StampReissued", LogLevel::Warning,
         u"Operation id 000000000000005-000000-d:title was journaled already with other content; written as "
         u"000000000000005-000001-d:title"_qs},
    };
    // This has to be an ASSERT: the loop runs over the events but indexes the array, so a surplus
    // event would read past its end.
    ASSERT_EQ(logger->events.size(), std::size(expected));
    for (qsizetype i = 0; i < logger->events.size(); ++i) {
        const LogEvent& e = logger->events[i];
        EXPECT_EQ(e.EventId, expected[i].id);
        EXPECT_EQ(e.EventName, QString::fromUtf16(expected[i].name));
        EXPECT_EQ(e.Level, expected[i].level);
        EXPECT_EQ(FormatLogTemplate(e.MessageTemplate, e.Values), expected[i].text);
        // Even BackupFailed carries its cause as a text value and not as an attached error.
        EXPECT_FALSE(e.Error);
    }
    // the day travels as text, not as a date
    EXPECT_EQ(logger->events[0].Values.front().typeId(), QMetaType::QString);
}

TEST(StoreLog, TheNullLoggerGetsNothing)
{
    // Logging to the null logger (or to none) must do nothing and never fail.
    StoreLog::BackupFailed(NullLogger::Instance(), u"x"_qs, u"y"_qs);
    // A null pointer is accepted as well as the null logger, so callers need no check of their
    // own.
    StoreLog::DayChanged(nullptr, u"2024-01-01"_qs);
    auto capture = std::make_shared<CapturingLogger>();
    StoreLog::DayChanged(capture, u"2024-01-01"_qs);
    // The same call with a real logger does produce an event, which shows that the silence above
    // comes from the logger and not from the function.
    EXPECT_EQ(capture->events.size(), 1);
}

TEST(StoreLog, TimeSpanText)
{
    // Days appear only when there are some, and the fraction only when it is not zero. 90'061'000
    // ms is 86,400 + 3,600 + 60 + 1 seconds and gives 1.01:01:01; 61'001 ms leaves one
    // millisecond, written as .0010000. A negative span gets one leading minus.
    const std::pair<qint64, QString> cases[] = {
        {0, u"00:00:00"_qs},
        {1000, u"00:00:01"_qs},
        {61'001, u"00:01:01.0010000"_qs},
        {90'061'000, u"1.01:01:01"_qs},
        {-5'000, u"-00:00:05"_qs},
    };
    for (const auto& [ms, text] : cases)
        EXPECT_EQ(StoreLog::TimeSpanText(std::chrono::milliseconds(ms)), text) << ms;
}

TEST(StoreLog, ABrokenUploadCountsItsOperationsInTheSingularAndThePlural)
{
    auto logger = std::make_shared<CapturingLogger>();
    StoreLog::UploadBroke(logger, 1, 2048, u"stalled"_qs, u"nothing moved"_qs);
    StoreLog::UploadBroke(logger, 20, 40960, u"broke off"_qs, u"reset"_qs);
    // Zero takes the plural; of the three counts only 1 gives "operation".
    StoreLog::UploadBroke(logger, 0, 0, u"broke off"_qs, u"reset"_qs);
    ASSERT_EQ(logger->events.size(), 3);
    QStringList texts;
    for (const LogEvent& e : logger->events) {
        EXPECT_EQ(e.EventId, 214);
        EXPECT_EQ(e.EventName, u"UploadBroke"_qs);
        EXPECT_EQ(e.Level, LogLevel::Warning);
        texts.append(FormatLogTemplate(e.MessageTemplate, e.Values));
    }
    // The order is count, bytes, kind of failure and detail, as in the arguments of the call.
    EXPECT_EQ(texts, (QStringList{u"Upload of 1 operation (2048 bytes) stalled: nothing moved"_qs,
                                  u"Upload of 20 operations (40960 bytes) broke off: reset"_qs,
                                  u"Upload of 0 operations (0 bytes) broke off: reset"_qs}));
    // one template for the event, whatever the count
    EXPECT_EQ(logger->events[0].MessageTemplate, logger->events[1].MessageTemplate);
}
