/*
 * Checks how a Windows crash event, given as XML text, is parsed into a NativeCrashEvent, how one
 * event is picked out of several, and how a find or a failed read reaches the log. The builders
 * below write event XML around one fixed previous session and one fixed upper time bound, so a
 * test can change a single field and see what the parse makes of it. The selection tests pass such
 * XML to Observe and then ask for Result. The last test puts a scripted reader in the place of the
 * platform's one to control what Recover gets.
 */
#include "Quillmere.Tasks.App/Host/NativeCrashDiagnostics.h"
#include "Quillmere.Tasks.App/Host/NativeCrashEvent.h"
#include "Quillmere.Tasks.App/Host/NativeCrashSelection.h"
#include "Quillmere.Tasks.App/Host/WindowsCrashEvents.h"

#include "Quillmere.Foundation/Errors.h"

#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

using namespace Quillmere::Foundation;
using namespace Quillmere::Tasks::App;

namespace {

// The fraction counts units of 100 ns, so 1'234'567 is the .1234567 of a time text with seven
// decimals.
Instant At(int h, int m, int s, std::int64_t fraction = 0)
{
    return Instant::FromDateAndTime(Date::FromYmd(2024, 5, 1), h, m, s, fraction);
}

// The values are, in order, that the session ended unexpectedly, when it started and its process
// id. The start is the lower end of the time window for events.
const PreviousSession Crashed{true, At(9, 0, 0), 4242};
// The upper end of that window, itself still inside it.
const Instant Bound = At(11, 0, 0);

struct Field {
    QString name;
    QString value;
};

// The values go into the XML unescaped, which lets a case pass in references such as &#x1; or
// &app; for the parser to meet. The three texts are filled in by one arg call, so a percent sign
// inside the data is not taken for a placeholder.
QString EventXml(const QString& id, const QString& time, const QList<Field>& fields)
{
    QString data;
    // A null name writes a Data element without the Name attribute.
    for (const Field& f : fields)
        data +=
            f.name.isNull() ? u"<Data>%1</Data>"_qs.arg(f.value) : u"<Data Name='%1'>%2</Data>"_qs.arg(f.name, f.value);
    return u"<Event xmlns='http://schemas.microsoft.com/win/2004/08/events/event'><System>"
           u"<Provider Name='Application Error'/><EventID Qualifiers='0'>%1</EventID>"
           u"<TimeCreated SystemTime='%2'/></System><EventData>%3</EventData></Event>"_qs.arg(id, time, data);
}

// The default process id 0x1092 is 4242 in decimal, the id of the Crashed session. ProcessId has
// to stay the last entry, because a test drops it with removeLast.
QList<Field> AppError(const QString& pid = u"0x1092"_qs)
{
    return {{u"AppName"_qs, u"Quillmere.Tasks.App.exe"_qs},
            {u"AppVersion"_qs, u"1.4.0.0"_qs},
            {u"ModuleName"_qs, u"ucrtbase.dll"_qs},
            {u"ModuleVersion"_qs, u"10.0.22621.2506"_qs},
            {u"ExceptionCode"_qs, u"C0000409"_qs},
            {u"FaultingOffset"_qs, u"0x000000000007F61E"_qs},
            {u"ProcessId"_qs, pid}};
}

// Describes the same crash as AppError under the numbered names of a report, which has no process
// id. The spelling differs on purpose: upper-case EXE, a lower-case code and an offset without
// prefix or padding.
QList<Field> Report(const QString& eventName = u"APPCRASH"_qs)
{
    return {{u"EventName"_qs, eventName},   {u"P1"_qs, u"quillmere.tasks.app.EXE"_qs}, {u"P2"_qs, u"1.4.0.0"_qs},
            {u"P4"_qs, u"ucrtbase.dll"_qs}, {u"P5"_qs, u"10.0.22621.2506"_qs},         {u"P7"_qs, u"c0000409"_qs},
            {u"P8"_qs, u"7f61e"_qs}};
}

// Works on its own copy of the list and returns it. A name that is not in the list changes
// nothing, so a misspelt one would leave the event valid.
QList<Field> With(QList<Field> fields, const QString& name, const QString& value)
{
    for (Field& f : fields)
        if (f.name == name)
            f.value = value;
    return fields;
}

const QString Time = u"2024-05-01T10:00:00.1234567Z"_qs;

// Keeps each message with its values filled in, so the test compares the finished text and not the
// template.
class Recorder final : public ILogger {
public:
    void Log(const LogEvent& e) override { lines.append(FormatLogTemplate(e.MessageTemplate, e.Values)); }
    QStringList lines;
};

} // namespace

TEST(NativeCrashEvent, ReadsApplicationErrorsAndReports)
{
    // The parse normalises the hex fields: C0000409 gains its 0x prefix and lower-case digits, and
    // the offset becomes lower case but keeps its leading zeros.
    const auto error = NativeCrashEvent::ParseCandidate(EventXml(u"1000"_qs, Time, AppError()), Crashed, Bound);
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, (NativeCrashEvent{At(10, 0, 0, 1'234'567), u"0xc0000409"_qs, u"ucrtbase.dll"_qs,
                                        u"10.0.22621.2506"_qs, u"0x000000000007f61e"_qs, u"1.4.0.0"_qs, true, 0x1092}));
    // The offset 7f61e only gains the prefix here, so its text differs from the padded
    // 0x000000000007f61e above although the number is the same.
    const auto report = NativeCrashEvent::ParseCandidate(EventXml(u"1001"_qs, Time, Report()), Crashed, Bound);
    ASSERT_TRUE(report);
    EXPECT_EQ(*report, (NativeCrashEvent{At(10, 0, 0, 1'234'567), u"0xc0000409"_qs, u"ucrtbase.dll"_qs,
                                         u"10.0.22621.2506"_qs, u"0x7f61e"_qs, u"1.4.0.0"_qs, false, std::nullopt}));
    // a 1000 event without a process id is taken without one
    QList<Field> noPid = AppError();
    noPid.removeLast();
    EXPECT_EQ(NativeCrashEvent::ParseCandidate(EventXml(u"1000"_qs, Time, noPid), Crashed, Bound)->ProcessId,
              std::nullopt);
}

TEST(NativeCrashEvent, RejectsWhatDoesNotFit)
{
    // The valid event that some cases damage by editing its text. The padded variant further down
    // shows that it is accepted when left whole.
    const QString big = EventXml(u"1000"_qs, Time, AppError());
    // Each case departs from an accepted event in one respect, so a result other than nullopt
    // points to the check that let it through. The name is printed with the failure.
    struct Case {
        const char* name;
        QString xml;
    } cases[] = {
        {"report that is no APPCRASH", EventXml(u"1001"_qs, Time, Report(u"BEX64"_qs))},
        {"another executable", EventXml(u"1000"_qs, Time, With(AppError(), u"AppName"_qs, u"other.exe"_qs))},
        {"another event id", EventXml(u"1002"_qs, Time, AppError())},
        {"bad process id", EventXml(u"1000"_qs, Time, AppError(u"12x"_qs))},
        {"zero process id", EventXml(u"1000"_qs, Time, AppError(u"0"_qs))},
        {"empty process id", EventXml(u"1000"_qs, Time, AppError(u""_qs))},
        {"7-digit code", EventXml(u"1000"_qs, Time, With(AppError(), u"ExceptionCode"_qs, u"C000040"_qs))},
        {"9-digit code", EventXml(u"1000"_qs, Time, With(AppError(), u"ExceptionCode"_qs, u"0xC00004091"_qs))},
        {"offset letter", EventXml(u"1000"_qs, Time, With(AppError(), u"FaultingOffset"_qs, u"0x7g"_qs))},
        {"offset too long", EventXml(u"1000"_qs, Time, With(AppError(), u"FaultingOffset"_qs, QString(17, u'1')))},
        {"module path", EventXml(u"1000"_qs, Time, With(AppError(), u"ModuleName"_qs, u"C:\\x\\ucrtbase.dll"_qs))},
        {"module slash", EventXml(u"1000"_qs, Time, With(AppError(), u"ModuleName"_qs, u"a/b.dll"_qs))},
        {"module control", EventXml(u"1000"_qs, Time, With(AppError(), u"ModuleName"_qs, u"a&#x1;b.dll"_qs))},
        {"module tab", EventXml(u"1000"_qs, Time, With(AppError(), u"ModuleName"_qs, u"a&#9;b.dll"_qs))},
        {"module space at end", EventXml(u"1000"_qs, Time, With(AppError(), u"ModuleName"_qs, u"a.dll "_qs))},
        {"module empty", EventXml(u"1000"_qs, Time, With(AppError(), u"ModuleName"_qs, u""_qs))},
        {"version of one part", EventXml(u"1000"_qs, Time, With(AppError(), u"ModuleVersion"_qs, u"10"_qs))},
        {"version of five parts", EventXml(u"1000"_qs, Time, With(AppError(), u"AppVersion"_qs, u"1.2.3.4.5"_qs))},
        {"version with letter", EventXml(u"1000"_qs, Time, With(AppError(), u"AppVersion"_qs, u"1.2b"_qs))},
        {"duplicate Data name", EventXml(u"1000"_qs, Time, AppError() + QList<Field>{{u"AppName"_qs, u"x"_qs}})},
        {"a DTD", u"<!DOCTYPE Event [<!ENTITY x 'Quillmere.Tasks.App.exe'>]>"_qs + big},
        {"before the start", EventXml(u"1000"_qs, u"2024-05-01T08:59:59.9999999Z"_qs, AppError())},
        {"after the bound", EventXml(u"1000"_qs, u"2024-05-01T11:00:00.0000001Z"_qs, AppError())},
        {"time with offset", EventXml(u"1000"_qs, u"2024-05-01T10:00:00+00:00"_qs, AppError())},
        {"time not a time", EventXml(u"1000"_qs, u"yesterdayZ"_qs, AppError())},
        {"wrong namespace", QString(big).replace(u"2004/08"_qs, u"2004/09"_qs)},
        {"other root", QString(big).replace(u"<Event "_qs, u"<Evt "_qs).replace(u"</Event>"_qs, u"</Evt>"_qs)},
        {"malformed", big.left(big.size() - 3)},
        {"undeclared entity", EventXml(u"1000"_qs, Time, With(AppError(), u"AppName"_qs, u"&app;"_qs))},
        {"65,537 characters", big + u"<!--"_qs + QString(65'537 - big.size() - 7, u'x') + u"-->"_qs},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NativeCrashEvent::ParseCandidate(c.xml, Crashed, Bound), std::nullopt) << c.name;
    // Guards the arithmetic of the last case, which must therefore stay last: the comment marks
    // take 4 + 3 = 7 characters, and the filler is shortened by that and by the size of the event.
    EXPECT_EQ(cases[std::size(cases) - 1].xml.size(), 65'537);

    // both ends of the window count; 65,536 characters are accepted
    EXPECT_TRUE(
        NativeCrashEvent::ParseCandidate(EventXml(u"1000"_qs, u"2024-05-01T09:00:00Z"_qs, AppError()), Crashed, Bound));
    EXPECT_TRUE(NativeCrashEvent::ParseCandidate(EventXml(u"1000"_qs, u"2024-05-01T11:00:00.0000000Z"_qs, AppError()),
                                                 Crashed, Bound));
    // Padded in the same way as the rejected case but one character shorter, so length is the sole
    // difference between the two.
    const QString largest = big + u"<!--"_qs + QString(65'536 - big.size() - 7, u'x') + u"-->"_qs;
    EXPECT_TRUE(NativeCrashEvent::ParseCandidate(largest, Crashed, Bound));
    // only for a session that ended unexpectedly with a known start
    EXPECT_FALSE(NativeCrashEvent::ParseCandidate(big, PreviousSession{}, Bound));
    // A known process id does not make up for the missing start, without which the window has no
    // lower end.
    EXPECT_FALSE(NativeCrashEvent::ParseCandidate(big, PreviousSession{true, std::nullopt, 4242}, Bound));
}

TEST(NativeCrashEvent, FieldChecks)
{
    // The two numbers are the least and the greatest count of digits. The prefix is not counted:
    // 0XABCDEF01 has exactly eight, and the X becomes lower case too.
    EXPECT_EQ(NativeCrashEvent::Hex(u"0XABCDEF01"_qs, 8, 8), u"0xabcdef01"_qs);
    // The prefix alone leaves zero digits, fewer than the one required.
    EXPECT_EQ(NativeCrashEvent::Hex(u"0x"_qs, 1, 16), std::nullopt);
    EXPECT_EQ(NativeCrashEvent::Hex(u"\uff11"_qs, 1, 16), std::nullopt); // a full-width digit
    // The 0x prefix selects base 16; the next line, without it, is read as decimal.
    EXPECT_EQ(NativeCrashEvent::ProcessNumber(u"0x10"_qs), 16);
    EXPECT_EQ(NativeCrashEvent::ProcessNumber(u"4242"_qs), 4242);
    // The id must fit a positive 32-bit signed integer. This value would wrap to -1, and
    // 2147483648 on the next line is one above the maximum.
    EXPECT_EQ(NativeCrashEvent::ProcessNumber(u"0xFFFFFFFF"_qs), std::nullopt);
    EXPECT_EQ(NativeCrashEvent::ProcessNumber(u"2147483648"_qs), std::nullopt);
    EXPECT_EQ(NativeCrashEvent::ProcessNumber(u"-1"_qs), std::nullopt);
    EXPECT_EQ(NativeCrashEvent::ProcessNumber(u" 5"_qs), std::nullopt);
    EXPECT_TRUE(NativeCrashEvent::SafeModule(u"My Module.dll"_qs));
    EXPECT_FALSE(NativeCrashEvent::SafeModule(QString(129, u'a')));
    EXPECT_TRUE(NativeCrashEvent::Version(u"1.0"_qs));
    EXPECT_FALSE(NativeCrashEvent::Version(u"1..0"_qs));
    // The text has the two-part form of 1.0, but 33 digits, a dot and 31 digits make 65
    // characters, so it is the length that is refused.
    EXPECT_FALSE(NativeCrashEvent::Version(QString(33, u'1') + u'.' + QString(31, u'1')));
}

TEST(NativeCrashSelection, PrefersThisProcessAndSkipsOtherProcessesSignatures)
{
    // By time the four events are: this process at 10:00, the other report at 10:20, process 77 at
    // 10:30 and the report with the same signature at 10:31.
    const QString mine = EventXml(u"1000"_qs, Time, AppError(u"4242"_qs));
    const QString otherProcess = EventXml(u"1000"_qs, u"2024-05-01T10:30:00Z"_qs, AppError(u"77"_qs));
    const QString sameSignatureReport = EventXml(u"1001"_qs, u"2024-05-01T10:31:00Z"_qs, Report());
    const QString otherReport =
        EventXml(u"1001"_qs, u"2024-05-01T10:20:00Z"_qs, With(Report(), u"P8"_qs, u"0x00000000000abc"_qs));

    { // the newest event of another process is not taken, nor a report with its signature
        // The 10:31 report arrives before the process 77 event that rules it out, so the exclusion
        // cannot depend on the order of Observe calls. It applies although the two offsets differ
        // in leading zeros. What remains is the 10:20 report with offset abc.
        NativeCrashSelection selection(Crashed, Bound);
        for (const QString& xml : {sameSignatureReport, otherProcess, otherReport})
            selection.Observe(xml);
        const auto result = selection.Result();
        ASSERT_TRUE(result);
        EXPECT_EQ(result->FaultingOffset, u"0x00000000000abc"_qs);
    }
    { // an application error of this process wins over reports, the newest one first
        // The report at 10:20 is newer than the winner at 10:00, so kind goes before time. The
        // 09:30 event is observed last and must not replace the newer one.
        NativeCrashSelection selection(Crashed, Bound);
        const QString older = EventXml(u"1000"_qs, u"2024-05-01T09:30:00Z"_qs, AppError(u"4242"_qs));
        for (const QString& xml : {otherReport, mine, older})
            selection.Observe(xml);
        EXPECT_EQ(selection.Result()->Time, At(10, 0, 0, 1'234'567));
    }
    { // reports only: the newest report; nothing at all: none
        // Without the process 77 event nothing rules out the 10:31 report, so it wins here. Result
        // can be asked before and between observations.
        NativeCrashSelection selection(Crashed, Bound);
        EXPECT_EQ(selection.Result(), std::nullopt);
        selection.Observe(sameSignatureReport);
        selection.Observe(otherReport);
        EXPECT_EQ(selection.Result()->FaultingOffset, u"0x7f61e"_qs);
        // Text that cannot be parsed must be ignored; an exception out of Observe would fail the
        // test.
        selection.Observe(u"<not xml"_qs);
    }
    { // without a process id in the previous session every application error counts as its own
        NativeCrashSelection selection(PreviousSession{true, At(9, 0, 0), std::nullopt}, Bound);
        selection.Observe(otherProcess);
        EXPECT_EQ(selection.Result()->ProcessId, 77);
    }
}

namespace {

// Answers with whatever the test has put in, which must be set before the first Read because
// calling an empty std::function throws. The count shows whether Recover asked at all.
class ScriptedReader final : public Platform::ICrashEventReader {
public:
    std::function<std::optional<NativeCrashEvent>()> answer;
    int calls = 0;
    std::optional<NativeCrashEvent> Read(const PreviousSession&, Instant, const std::shared_ptr<ILogger>&) override
    {
        ++calls;
        return answer();
    }
};

} // namespace

TEST(NativeCrashDiagnostics, RecordsAFoundCrashAndLogsAFailedRead)
{
    auto log = std::make_shared<Recorder>();
    ScriptedReader reader;
    reader.answer = [] {
        return NativeCrashEvent{At(10, 0, 0, 1'234'567),
                                u"0xc0000409"_qs,
                                u"ucrtbase.dll"_qs,
                                u"10.0.1.2"_qs,
                                u"0x7f61e"_qs,
                                u"1.4.0.0"_qs,
                                true,
                                4242};
    };
    // Of these three calls just the first may reach the reader; the other two sessions are turned
    // away beforehand, which the call count of 1 confirms.
    NativeCrashDiagnostics::Recover(log, Crashed, Bound, &reader);
    NativeCrashDiagnostics::Recover(log, PreviousSession{}, Bound, &reader);                      // ended cleanly
    NativeCrashDiagnostics::Recover(log, PreviousSession{true, std::nullopt, 1}, Bound, &reader); // start unknown
    EXPECT_EQ(reader.calls, 1);

    reader.answer = []() -> std::optional<NativeCrashEvent> {
        // The number given here comes back as the code in the log line, next to the type name
        // without its namespace.
        throw Platform::CrashEventsError(u"query failed"_qs, 15007);
    };
    NativeCrashDiagnostics::Recover(log, Crashed, Bound, &reader);
    reader.answer = []() -> std::optional<NativeCrashEvent> {
        throw InvalidOperationException(u"Invalid Windows event handle count."_qs);
    };
    NativeCrashDiagnostics::Recover(log, Crashed, Bound, &reader);
    NativeCrashDiagnostics::Recover(log, Crashed, Bound); // this platform's reader finds nothing
    // Three lines for five calls: one find and two failures. The two skipped sessions and the read
    // that found nothing leave no trace in the log.
    EXPECT_EQ(log->lines,
              (QStringList{u"Previous native crash: event 2024-05-01T10:00:00.1234567+00:00, code 0xc0000409, module "
                           u"ucrtbase.dll 10.0.1.2, offset 0x7f61e, app 1.4.0.0"_qs,
                           u"Native crash event read failed: CrashEventsError, code 15007"_qs,
                           u"Native crash event read failed: InvalidOperationException, code -2146233079"_qs}));

    // Running out of memory is not treated as a failed read: it must pass through Recover to the
    // caller instead of becoming a log line.
    reader.answer = []() -> std::optional<NativeCrashEvent> { throw std::bad_alloc(); };
    EXPECT_THROW(NativeCrashDiagnostics::Recover(log, Crashed, Bound, &reader), std::bad_alloc);
}
