/*
 * Checks that the calls of AppLog, SyncLog, SourceLog and UpdateLog give the expected id, level,
 * text and exception. A call reaches Recorder::Log as a LogEvent, which is rendered to one string
 * and stored with its exception, and the tests read both lists by call order. One test walks the
 * catalogue of definitions instead and logs nothing. The expected strings pin ids, levels and
 * wording exactly, so a changed template has to be changed here too.
 */
#include "Quillmere.Tasks.App/Logging/AppLog.h"
#include "Quillmere.Tasks.App/Logging/LogEvents.h"
#include "Quillmere.Tasks.App/Logging/SourceLog.h"
#include "Quillmere.Tasks.App/Logging/SyncLog.h"
#include "Quillmere.Tasks.App/Logging/UpdateLog.h"

#include "Quillmere.Foundation/Errors.h"

#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <set>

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
using namespace std::chrono_literals;

namespace {

// Keeps each event as "id level message".
class Recorder final : public ILogger {
public:
    // Only Log is overridden, so which levels are enabled is left to ILogger's own default; the
    // last test depends on that.
    void Log(const LogEvent& e) override
    {
        lines.append(
            u"%1 %2 %3"_qs.arg(e.EventId).arg(int(e.Level)).arg(FormatLogTemplate(e.MessageTemplate, e.Values)));
        // Appended even when the event has no exception, so that errors[i] belongs to lines[i].
        errors.append(e.Error);
    }
    QStringList lines;
    QList<std::exception_ptr> errors;
};

} // namespace

TEST(LogEvents, EventsRenderTheirTemplatesInvariantly)
{
    auto log = std::make_shared<Recorder>();
    const Instant t = Instant::FromDateAndTime(Date::FromYmd(2024, 5, 1), 10, 0, 0, 1'234'567);
    // The signed HRESULT prints as its 32-bit pattern: -2147024891 + 4294967296 = 2147942405 =
    // 0x80070005. CR and LF each become one space, hence the two spaces in the expected text.
    AppLog::PaneToggleFailed(log, -2147024891, u"Access\r\ndenied"_qs, std::nullopt, u"open"_qs);
    AppLog::WriterBehind(log, 2500ms);
    SyncLog::StopTimedOut(log, 3s);
    // 50 hours carry into days, giving 2 days and 2 hours, and the millisecond brings a
    // seven-digit fraction; the whole 3 s above prints none.
    SyncLog::StopTimedOut(log, std::chrono::hours(50) + 1ms);
    // The absent theme renders as nothing here, unlike the (null) that absent values give in other
    // events.
    AppLog::Started(log, u"1.2.0"_qs, u"Debian GNU/Linux 12"_qs, 150, std::nullopt, u"de-DE"_qs, 4242, u"tasks.db"_qs);
    AppLog::SettingsUnreadable(log, std::nullopt);
    SourceLog::CheckResult(log, u"todo"_qs, 3, 12.5, u"ok"_qs);
    SourceLog::CheckResult(log, u"todo"_qs, 0, 2000.0, u"ok"_qs);
    AppLog::CardClosingDeadline(log, 7, t);
    AppLog::QuickEntryActivated(log, u"alt"_qs, true);
    SyncLog::SignInFailed(log, u"InvalidCredentials"_qs, std::nullopt);
    SyncLog::Started(log, u"signed in"_qs, false);
    AppLog::NativeCrashReadFailed(log, u"CrashEventsError"_qs, 15007);
    AppLog::FocusChange(log, u"got"_qs, u"list\nrow"_qs, u"List"_qs, u"17"_qs);
    const QStringList expected = {
        u"467 3 Pane toggle failed: HRESULT=0x80070005; Message=Access  denied; RestrictedErrorInfo=(null); open"_qs,
        u"107 3 The store's writer did not finish within 00:00:02.5000000 as the window closed"_qs,
        u"204 3 The sync did not stop within 00:00:03 as the window closed"_qs,
        u"204 3 The sync did not stop within 2.02:00:00.0010000 as the window closed"_qs,
        u"100 2 Start: Tasks 1.2.0, Debian GNU/Linux 12, scale 150 %, theme , language de-DE, pid 4242, data tasks.db"_qs,
        u"120 3 Settings (null) unreadable; using defaults"_qs,
        u"406 2 Source todo: 3 incoming in 12.5 ms, ok"_qs,
        u"406 2 Source todo: 0 incoming in 2000 ms, ok"_qs,
        u"473 2 Card closing-deadline: generation 7, UTC 2024-05-01T10:00:00.1234567Z"_qs,
        u"402 2 Quick Entry activation layer alt, title focus True"_qs,
        u"203 3 Sign-in or registration refused: InvalidCredentials ((null))"_qs,
        u"205 2 Sync signed in: server False"_qs,
        u"112 3 Native crash event read failed: CrashEventsError, code 15007"_qs,
        u"462 2 Focus got: list row, owner List, correlation 17"_qs,
    };
    EXPECT_EQ(log->lines, expected);
}

TEST(LogEvents, ALoggedTextCannotForgeALine)
{
    auto log = std::make_shared<Recorder>();
    const QString forged = u"x\r\n2024-05-01T10:00:00.000Z INF App   Clean exit, data tasks.db"_qs;
    AppLog::RowDrag(log, forged, 1, true, forged);
    // The line break sits in the exception's message, which Recorder does not render. It would
    // only surface through LogExceptionText, so that text is checked separately below.
    AppLog::StoreFailed(log, u"tasks.db"_qs, std::make_exception_ptr(IOException(forged)));
    ASSERT_EQ(log->lines.size(), 2);
    EXPECT_FALSE(log->lines[0].contains(u'\n') || log->lines[0].contains(u'\r'));
    const QString error = LogExceptionText(log->errors[1]);
    EXPECT_FALSE(error.contains(u'\n') || error.contains(u'\r')) << error.toStdString();
}

TEST(LogEvents, EventsWithAnExceptionPassIt)
{
    auto log = std::make_shared<Recorder>();
    // Two exception_ptr values are equal only if they refer to the same exception object, so
    // sharing one shows that it is passed through and not rebuilt.
    const auto error = std::make_exception_ptr(InvalidOperationException(u"bad"_qs));
    AppLog::Crashed(log, u"XAML"_qs, error);
    AppLog::ThrownBefore(log, error);
    AppLog::UnobservedTask(log, error);
    AppLog::StoreFailed(log, u"tasks.db"_qs, error);
    SyncLog::ReconnectFailed(log, error);
    UpdateLog::CheckFailed(log, error);
    AppLog::CleanExit(log, u"tasks.db"_qs);
    ASSERT_EQ(log->errors.size(), 7);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(log->errors[i], error) << log->lines[i].toStdString();
    // CleanExit, the seventh call, carries no exception and must leave a null pointer.
    EXPECT_FALSE(log->errors[6]);
    EXPECT_EQ(log->lines[0], u"104 5 Unhandled exception (XAML)"_qs);
    EXPECT_EQ(log->lines[5], u"301 2 Checking for updates failed"_qs);
}

TEST(LogEvents, CatalogueHasUniqueIdsKnownCategoriesAndTheRingOfTheMask)
{
    const std::set<QString> categories = {u"App"_qs,      u"Arrow"_qs, u"Card"_qs,     u"Day"_qs,
                                          u"DragDrop"_qs, u"Focus"_qs, u"Settings"_qs, u"Shell"_qs,
                                          u"Source"_qs,   u"Store"_qs, u"Sync"_qs,     u"Update"_qs};
    std::set<int> ids;
    std::set<int> ring;
    for (const LogEventDefinition& d : LogEvents::All()) {
        // The second member is false when the id was already in the set, which is how a duplicate
        // shows up.
        EXPECT_TRUE(ids.insert(d.Id).second) << d.Id;
        EXPECT_TRUE(categories.count(d.Category.toString())) << d.Id;
        if (d.Ring)
            ring.insert(d.Id);
        EXPECT_EQ(LogEvents::Get(d.Id).Name, d.Name);
    }
    std::set<int> mask;
    // Bit n of the mask stands for id 452 + n. 0x7D07 has bits 0 to 2, 8 and 10 to 14 set, giving
    // 452 to 454, 460 and 462 to 466.
    for (int bit = 0; bit < 15; ++bit)
        if (0x7D07 & (1 << bit))
            mask.insert(452 + bit);
    EXPECT_EQ(ring, mask);
    EXPECT_EQ(LogEvents::Get(471).Level, LogLevel::Debug);
    EXPECT_EQ(LogEvents::Get(472).Level, LogLevel::Debug);
    // Get throws for an unknown id, while IsRing just answers false.
    EXPECT_THROW(LogEvents::Get(1), ArgumentOutOfRangeException);
    EXPECT_FALSE(LogEvents::IsRing(999));
}

TEST(LogEvents, NothingReachesTheNullLoggerOrDisabledLevels)
{
    AppLog::CleanExit(NullLogger::Instance(), u"tasks.db"_qs);
    AppLog::CleanExit(nullptr, u"tasks.db"_qs);
    auto log = std::make_shared<Recorder>();
    // Neither event may reach Recorder::Log under the default levels; a single recorded line fails
    // the test.
    AppLog::CardSizeStep(log, u"measure"_qs, true, false, 3, true, false, true, 10.5, 11);
    AppLog::CardCloseGeometry(log, u"close"_qs, 2, true, true, 1, 2, 3, 4);
    EXPECT_TRUE(log->lines.isEmpty());
}
