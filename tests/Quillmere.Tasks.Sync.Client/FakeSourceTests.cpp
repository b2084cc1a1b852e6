/*
 * Checks FakeSource, a task source that answers from a JSON file on disk, and the time parser
 * behind it. The fixture writes a document to a temporary path, builds a FakeSource over that path
 * and the fake clock, and turns each call's result into an Outcome that can be compared.
 * Connecting, listing areas and fetching items share the same reading and validation of the whole
 * document; connecting alone also requires a usable account. Credentials are passed along in each
 * call but must stay unused.
 */
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sources.Abstractions/SourceException.h"
#include "Quillmere.Tasks.Sync.Client/FakeSource.h"

#include "tests/Quillmere.Tasks.Sync.Client/SourceTestSupport.h"

#include <QDir>
#include <QFile>

#include <functional>

using namespace Quillmere::Tasks::Sync::Client;
using Quillmere::Foundation::ArgumentNullException;
using Quillmere::Foundation::Date;
using Quillmere::Foundation::FakeTimeProvider;
using Quillmere::Foundation::Instant;
using Quillmere::Foundation::OffsetInstant;
using Quillmere::Foundation::OperationCanceledException;
using Quillmere::Tasks::Sources::Abstractions::ISourceCredentials;
using Quillmere::Tasks::Sources::Abstractions::SourceArea;
using Quillmere::Tasks::Sources::Abstractions::SourceConnection;
using Quillmere::Tasks::Sources::Abstractions::SourceException;
using Quillmere::Tasks::Sources::Abstractions::SourceItem;

namespace {

// Credentials that fail the test when the stub touches them.
class UntouchedCredentials final : public ISourceCredentials {
public:
    QFuture<std::optional<QByteArray>> LoadAsync(std::stop_token) override
    {
        return Touched<std::optional<QByteArray>>();
    }
    QFuture<void> SaveAsync(const QByteArray&, std::stop_token) override { return Touched<void>(); }
    QFuture<void> DeleteAsync(std::stop_token) override { return Touched<void>(); }

private:
    // Returning a failed future as well as recording the failure keeps a caller that waits on it
    // from hanging. The runtime_error is not a SourceException, so OutcomeOf does not turn it into
    // an ordinary outcome.
    template <typename T> QFuture<T> Touched()
    {
        ADD_FAILURE() << "the stub used its credentials";
        return QtFuture::makeExceptionalFuture<T>(std::make_exception_ptr(std::runtime_error("touched")));
    }
};

// Code and message are compared together, so a right code with the wrong text still fails.
struct Outcome {
    QString code; // empty when the call succeeded
    QString message;
    bool operator==(const Outcome&) const = default;
};

// GoogleTest finds this function through the argument's namespace and uses it to show a readable
// outcome when EXPECT_EQ fails.
void PrintTo(const Outcome& o, std::ostream* out)
{
    *out << o.code.toStdString() << ": " << o.message.toStdString();
}

// Waits for the future, which rethrows a stored exception, and drops the value of a successful
// call. Only SourceException is translated; a cancellation or any other exception leaves this
// function and fails the test that called it.
template <typename T> Outcome OutcomeOf(QFuture<T> future)
{
    try {
        future.waitForFinished();
        return {};
    } catch (const SourceException& e) {
        return {e.Code(), e.Message()};
    }
}

const Outcome Ok{};
const Outcome Unavailable{u"unreachable"_qs, u"Source stub is unavailable."_qs};
const Outcome InvalidJson{u"other"_qs, u"Invalid source stub JSON."_qs};
const Outcome Empty{u"other"_qs, u"Empty source stub."_qs};
const Outcome InvalidAccount{u"other"_qs, u"Invalid source stub account."_qs};
// The message is fixed whatever the code, so the code is the only part that tells reported errors
// apart.
Outcome Reported(const char* code)
{
    return {QString::fromLatin1(code), u"Source stub reports an error."_qs};
}

// A complete, plain item for tests that are not about item parsing. Of its members only url is
// indispensable: other tests read items without title, status or changedAt.
const char* const ValidItem =
    R"({"areaId":"work","id":"1","title":"Write","url":"https://tasks.example/1","status":"open","changedAt":"2024-05-01T10:00:00Z"})";

// The extra text goes in right after the items value and before the closing brace, so it must
// bring its own leading comma. Passing just a comma gives the trailing comma case.
QByteArray Document(const QByteArray& items = QByteArray("[") + ValidItem + "]", const QByteArray& extra = {})
{
    return R"({"accountId":"acc-1","accountName":"me@example.com","areas":[{"id":"work","name":"Work"},{"id":"home","name":"Home"}],"items":)" +
           items + extra + "}";
}

// The path names a file that does not exist until Write is called, which the failure test uses for
// its first case. The members depend on their order: folder has to be declared before path, since
// path is initialised from it.
class FakeSourceTest : public ::testing::Test {
protected:
    // Each call builds a new source over the same path and clock, so a test sees the file as it
    // was last written.
    FakeSource Source() { return FakeSource(path, time); }
    // Truncating stops a shorter document from leaving the tail of a longer one behind. The file
    // is closed when it goes out of scope, so the bytes are flushed before the next read. A failed
    // open ends only this helper, not the test that called it.
    void Write(const QByteArray& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    Outcome Connect() { return OutcomeOf(Source().ConnectAsync(0, credentials, {})); }
    Outcome List() { return OutcomeOf(Source().ListAreasAsync(credentials, {})); }
    Outcome Fetch() { return OutcomeOf(Source().FetchAsync(SourceArea{u"work"_qs, u"Work"_qs}, credentials, {})); }
    // The area name is left null because items are matched by area id alone. Errors are not
    // translated here: result() rethrows them into the test.
    QList<SourceItem> Items(const QString& areaId)
    {
        return Source().FetchAsync(SourceArea{areaId, QString()}, credentials, {}).result();
    }
    void ExpectAll(const Outcome& expected, const char* what)
    {
        EXPECT_EQ(Connect(), expected) << what;
        EXPECT_EQ(List(), expected) << what;
        EXPECT_EQ(Fetch(), expected) << what;
    }

    Quillmere::Testing::TempFolder folder;
    QString path = folder.File(u"stub.json"_qs);
    std::shared_ptr<FakeTimeProvider> time = Quillmere::Testing::MakeFakeTime();
    std::shared_ptr<ISourceCredentials> credentials = std::make_shared<UntouchedCredentials>();
};

} // namespace

TEST_F(FakeSourceTest, ServesTheAccountAreasAndItems)
{
    Write(Document());
    const SourceConnection connection = Source().ConnectAsync(0, credentials, {}).result();
    EXPECT_EQ(connection.AccountId, u"acc-1"_qs);
    EXPECT_EQ(connection.AccountName, u"me@example.com"_qs);
    ASSERT_TRUE(connection.Areas);
    const QList<SourceArea> areas{{u"work"_qs, u"Work"_qs}, {u"home"_qs, u"Home"_qs}};
    EXPECT_EQ(*connection.Areas, areas);
    EXPECT_EQ(Source().ListAreasAsync(credentials, {}).result(), areas);

    const QList<SourceItem> items = Items(u"work"_qs);
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].Title, u"Write"_qs);
    EXPECT_EQ(items[0].Url, QUrl(u"https://tasks.example/1"_qs));
    EXPECT_EQ(items[0].ChangedAt, (OffsetInstant{Instant::FromDateAndTime(Date::FromYmd(2024, 5, 1), 10, 0, 0), 0}));
    // Optional members that the document leaves out stay unset instead of turning into empty
    // values.
    EXPECT_FALSE(items[0].Key || items[0].Due || items[0].Group || items[0].Description || items[0].StatusName ||
                 items[0].Category);
}

// Fills in each optional member and adds an unknown one with nested values, which must be skipped
// without an error. The due date is a leap day, valid in 2024; the failure table has the same day
// in 2023 as invalid.
TEST_F(FakeSourceTest, ReadsEveryItemMember)
{
    Write(Document(R"([{"areaId":"work","id":"7","title":"T","url":"http://tasks.example/7","key":"K-7",
        "status":"open","due":"2024-02-29","group":"G","changedAt":"2024-05-01T10:00:00.5+02:00",
        "description":"D","statusName":"Started","category":"in_progress","unknown":[1,{}]}])"));
    SourceItem expected;
    expected.AreaId = u"work"_qs;
    expected.Id = u"7"_qs;
    expected.Title = u"T"_qs;
    expected.Url = QUrl(u"http://tasks.example/7"_qs);
    expected.Key = u"K-7"_qs;
    expected.Status = u"open"_qs;
    expected.Due = Date::FromYmd(2024, 2, 29);
    expected.Group = u"G"_qs;
    // 10:00:00.5 at +02:00 is 08:00:00.5 in UTC, so the half second has to survive the conversion.
    expected.ChangedAt = *OffsetInstant::Parse(u"2024-05-01T08:00:00.5Z"_qs);
    expected.Description = u"D"_qs;
    expected.StatusName = u"Started"_qs;
    expected.Category = u"in_progress"_qs;
    const QList<SourceItem> items = Items(u"work"_qs);
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0], expected);
    // The expected item was written with a UTC time and still compared equal, so the offset the
    // file gave needs a check of its own: +02:00 is 120 minutes.
    EXPECT_EQ(items[0].ChangedAt.OffsetMinutes, 120);
}

// The table fixes which failure wins when several apply. An unreadable file comes first, then JSON
// and member types, then a null document, then errorCode, and last the account. A broken item
// therefore hides a valid errorCode, and an errorCode hides an empty account name.
TEST_F(FakeSourceTest, FailuresInTheOrderTheyAreChecked)
{
    ExpectAll(Unavailable, "no file");
    // Connecting has its own expectation because it alone checks the account: with an empty name
    // or a missing id it fails, while listing and fetching succeed.
    struct Case {
        const char* name;
        QByteArray text;
        Outcome connect;
        Outcome listAndFetch;
    };
    // Member names are matched by exact case. With AccountId and ErrorCode both are ignored as
    // unknown, so connecting finds no account id and listing succeeds. Error codes are case
    // sensitive too: Forbidden is reported as other. An errorCode of null counts as no error.
    const Case cases[] = {
        {"broken JSON", "{\"accountId\":", InvalidJson, InvalidJson},
        {"trailing comma", Document("[]", ","), InvalidJson, InvalidJson},
        {"comment", "// stub\n" + Document(), InvalidJson, InvalidJson},
        {"repeated member", Document("[]", R"(,"items":[])"), InvalidJson, InvalidJson},
        {"invalid UTF-8", "{\"accountId\":\"\xC3\x28\"}", InvalidJson, InvalidJson},
        {"not an object", "[]", InvalidJson, InvalidJson},
        {"number for a string", R"({"accountId":5})", InvalidJson, InvalidJson},
        {"object for an array", R"({"areas":{}})", InvalidJson, InvalidJson},
        {"area of the wrong kind", R"({"areas":["work"]})", InvalidJson, InvalidJson},
        {"area name number", R"({"areas":[{"id":"w","name":1}]})", InvalidJson, InvalidJson},
        {"item title number", Document(R"([{"url":"https://x.example/","title":2}])"), InvalidJson, InvalidJson},
        {"due not yyyy-MM-dd", Document(R"([{"url":"https://x.example/","due":"2024-5-1"}])"), InvalidJson,
         InvalidJson},
        {"due not a date", Document(R"([{"url":"https://x.example/","due":"2023-02-29"}])"), InvalidJson, InvalidJson},
        {"due with a time", Document(R"([{"url":"https://x.example/","due":"2024-05-01T00:00:00Z"}])"), InvalidJson,
         InvalidJson},
        {"changedAt null", Document(R"([{"url":"https://x.example/","changedAt":null}])"), InvalidJson, InvalidJson},
        {"changedAt not a time", Document(R"([{"url":"https://x.example/","changedAt":"May 1"}])"), InvalidJson,
         InvalidJson},
        {"errorCode number", Document("[]", R"(,"errorCode":1)"), InvalidJson, InvalidJson},
        {"broken item before errorCode", Document(R"([{"title":1}])", R"(,"errorCode":"forbidden")"), InvalidJson,
         InvalidJson},
        {"null document", "null", Empty, Empty},
        {"null document with BOM and blanks", "\xEF\xBB\xBF null \n", Empty, Empty},
        {"errorCode forbidden", Document("[]", R"(,"errorCode":"forbidden")"), Reported("forbidden"),
         Reported("forbidden")},
        {"errorCode unauthorized", Document("[]", R"(,"errorCode":"unauthorized")"), Reported("unauthorized"),
         Reported("unauthorized")},
        {"errorCode unreachable", Document("[]", R"(,"errorCode":"unreachable")"), Reported("unreachable"),
         Reported("unreachable")},
        {"errorCode not_found", Document("[]", R"(,"errorCode":"not_found")"), Reported("not_found"),
         Reported("not_found")},
        {"errorCode other", Document("[]", R"(,"errorCode":"other")"), Reported("other"), Reported("other")},
        {"errorCode empty", Document("[]", R"(,"errorCode":"")"), Reported("other"), Reported("other")},
        {"errorCode in other case", Document("[]", R"(,"errorCode":"Forbidden")"), Reported("other"),
         Reported("other")},
        {"errorCode before the account", R"({"accountName":"","errorCode":"forbidden"})", Reported("forbidden"),
         Reported("forbidden")},
        {"errorCode null", Document("[]", R"(,"errorCode":null)"), Ok, Ok},
        {"empty account name", R"({"accountId":"acc","accountName":""})", InvalidAccount, Ok},
        {"account id left out", R"({"accountName":"me"})", InvalidAccount, Ok},
        {"account id null", R"({"accountId":null,"accountName":"me"})", InvalidAccount, Ok},
        {"member names in other case", R"({"AccountId":"acc","accountName":"me","ErrorCode":"forbidden"})",
         InvalidAccount, Ok},
        {"BOM", "\xEF\xBB\xBF" + Document(), Ok, Ok},
    };
    for (const Case& c : cases) {
        Write(c.text);
        EXPECT_EQ(Connect(), c.connect) << c.name;
        EXPECT_EQ(List(), c.listAndFetch) << c.name;
        EXPECT_EQ(Fetch(), c.listAndFetch) << c.name;
    }
    // The file has to go first, since a folder cannot be created where a file of that name exists.
    // The path then exists but cannot be read as a file, which must look the same as a missing
    // file.
    QFile::remove(path);
    ASSERT_TRUE(QDir().mkpath(path));
    ExpectAll(Unavailable, "a folder");
}

// Accepted are http and https addresses with a host, in any letter case. Relative paths, other
// schemes, missing hosts and raw spaces are refused, as is an item with no url at all.
TEST_F(FakeSourceTest, AnItemUrlMustBeAnAbsoluteWebAddress)
{
    // The javascript entry needs the longer raw string delimiter because its text contains a
    // closing parenthesis followed by a quote, which would end a plain raw string early.
    const std::pair<const char*, bool> cases[] = {
        {R"("url":"/tasks/1")", false},
        {R"("url":"tasks.example/1")", false},
        {R"("url":"ftp://tasks.example/1")", false},
        {R"("url":"file:///etc/passwd")", false},
        {R"x("url":"javascript:alert(1)")x", false},
        {R"("url":"quillmere://open")", false},
        {R"("url":"https://")", false},
        {R"("url":"http:///path")", false},
        {R"("url":"https://tasks.example/a b")", false},
        {R"("url":"")", false},
        {R"("url":null)", false},
        {R"("nourl":1)", false},
        {R"("url":"http://tasks.example/1")", true},
        {R"("url":"HTTPS://Tasks.Example/1?x=%20#y")", true},
    };
    for (const auto& [member, accepted] : cases) {
        // The item belongs to the area that Fetch asks for, so an accepted address also passes
        // through the area filter.
        Write(Document("[{\"areaId\":\"work\"," + QByteArray(member) + "}]"));
        EXPECT_EQ(Fetch(), accepted ? Ok : InvalidJson) << member;
        // Listing areas returns no items, yet one bad item address fails it too, because the
        // document is validated as a whole.
        EXPECT_EQ(List(), accepted ? Ok : InvalidJson) << member;
    }
}

// Area ids are compared exactly, so Work does not match work. Items 1 and 4 remain and keep their
// order in the file. An area without items gives an empty list, not an error.
TEST_F(FakeSourceTest, FetchTakesTheAreasItemsExactlyInFileOrder)
{
    Write(Document(R"([
        {"areaId":"work","id":"1","url":"https://t.example/1"},
        {"areaId":"home","id":"2","url":"https://t.example/2"},
        {"areaId":"Work","id":"3","url":"https://t.example/3"},
        {"areaId":"work","id":"4","url":"https://t.example/4"},
        {"areaId":"elsewhere","id":"5","url":"https://t.example/5"}])"));
    QStringList ids;
    for (const SourceItem& item : Items(u"work"_qs))
        ids.append(item.Id);
    EXPECT_EQ(ids, (QStringList{u"1"_qs, u"4"_qs}));
    EXPECT_TRUE(Items(u"nothing"_qs).isEmpty());
    EXPECT_EQ(Items(u"work"_qs)[0].ChangedAt.Utc, Instant::MinValue()); // left out: the smallest instant
    // There is no wait here: a missing area is refused by the call itself, before a future is
    // returned.
    EXPECT_THROW(Source().FetchAsync(std::nullopt, credentials, {}), ArgumentNullException);
}

TEST_F(FakeSourceTest, AnEditBetweenTwoReadsIsSeen)
{
    Write(Document());
    const FakeSource source = Source();
    EXPECT_EQ(Items(u"work"_qs).size(), 1);
    // The same item twice counts as two, so the read does not merge items with equal ids.
    Write(Document(QByteArray("[") + ValidItem + "," + ValidItem + "]"));
    EXPECT_EQ(Items(u"work"_qs).size(), 2);
    // Members for areas and items may be left out entirely. Both then read as empty lists, and the
    // connection still carries an area list instead of none.
    Write(R"({"accountId":"acc","accountName":"me"})");
    const SourceConnection bare = Source().ConnectAsync(0, credentials, {}).result();
    ASSERT_TRUE(bare.Areas);
    EXPECT_TRUE(bare.Areas->isEmpty());
    EXPECT_TRUE(Source().ListAreasAsync(credentials, {}).result().isEmpty());
    EXPECT_TRUE(Items(u"work"_qs).isEmpty());
}

// The stop is requested before the calls and the document is valid, so cancellation is the only
// reason to fail. It must arrive as its own exception type and not as a SourceException, which
// callers would take for a source failure.
TEST_F(FakeSourceTest, ACanceledReadFailsWithTheCancellationError)
{
    Write(Document());
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(Source().ConnectAsync(0, credentials, stop.get_token()).waitForFinished(), OperationCanceledException);
    EXPECT_THROW(Source().FetchAsync(SourceArea{}, credentials, stop.get_token()).waitForFinished(),
                 OperationCanceledException);
}

// Matching is exact, without trimming or case folding: a leading blank or a capital letter is
// enough to turn a code into other.
TEST(FakeSourceKnownCodeTest, KeepsOnlyTheFourSpecificCodes)
{
    for (const char* code : {"unauthorized", "unreachable", "forbidden", "not_found"})
        EXPECT_EQ(FakeSource::KnownCode(QString::fromLatin1(code)), QString::fromLatin1(code));
    for (const char* code : {"other", "", "Forbidden", " forbidden", "unknown"})
        EXPECT_EQ(FakeSource::KnownCode(QString::fromLatin1(code)), u"other"_qs) << code;
}

TEST(SourceStubTimeTest, ParsesIsoTimesWithOrWithoutOffset)
{
    // The offsets expected below come from this zone's rules. The assertion stops the test early
    // where the system has no data for the zone, instead of letting each local case fail.
    const QTimeZone berlin("Europe/Berlin");
    ASSERT_TRUE(berlin.isValid());
    struct Case {
        const char* text;
        const char* utc; // none: refused
        int offset;
    };
    // A time without an offset is read in the given zone: 10:00 on 1 May is summer time, +120
    // minutes, so 08:00 UTC. A bare date means local midnight, which in January is 23:00 UTC the
    // day before. An explicit offset ignores the zone: 10:00 at -03:30 is 13:30 UTC. Seven
    // fraction digits are accepted and eight refused. The year 1 case is refused because its UTC
    // time would fall before year 1.
    const Case cases[] = {
        {"2024-05-01T10:00:00Z", "2024-05-01T10:00:00Z", 0},
        {"2024-05-01T10:00:00.1234567-03:30", "2024-05-01T13:30:00.1234567Z", -210},
        {"2024-05-01T10:00", "2024-05-01T08:00:00Z", 120},       // local summer time
        {"2024-01-15T10:00:00.5", "2024-01-15T09:00:00.5Z", 60}, // local winter time
        {"2024-01-15", "2024-01-14T23:00:00Z", 60},
        {"2024-03-31T02:30:00", "2024-03-31T01:30:00Z", 60}, // in the spring gap: standard offset
        {"2024-10-27T02:30:00", "2024-10-27T01:30:00Z", 60}, // in the autumn overlap: standard offset
        {"2024-05-01T10:00:00.12345678Z", nullptr, 0},
        {"2024-05-01T24:00:00Z", nullptr, 0},
        {"2024-05-01 10:00:00Z", nullptr, 0},
        {"2024-05-01Z", nullptr, 0},
        {"2024-05-01T10:00:00+15:00", nullptr, 0},
        {"2024-05-01T10Z", nullptr, 0},
        {"0001-01-01T00:00:00+01:00", nullptr, 0},
        {"", nullptr, 0},
    };
    for (const Case& c : cases) {
        const auto parsed = SourceStubDocument::ParseTime(QString::fromLatin1(c.text), berlin);
        // Refused cases stop here, because there is no value to read in the checks below.
        if (!c.utc) {
            EXPECT_FALSE(parsed.has_value()) << c.text;
            continue;
        }
        ASSERT_TRUE(parsed.has_value()) << c.text;
        // Instant and offset are checked separately, since the table gives the instant in UTC
        // while the offset is the one in force at the source.
        EXPECT_EQ(parsed->Utc, OffsetInstant::Parse(QString::fromLatin1(c.utc))->Utc) << c.text;
        EXPECT_EQ(parsed->OffsetMinutes, c.offset) << c.text;
    }
}

// Shows that the zone for times without an offset comes from the time provider and not from the
// machine running the test.
TEST_F(FakeSourceTest, LocalTimesUseTheTimeProvidersZone)
{
    // The sources built later share this provider, so the zone must be set before Items reads the
    // document. Tokyo is 9 hours ahead, 540 minutes, which makes 09:00 local exactly midnight UTC.
    time->SetLocalTimeZone(QTimeZone("Asia/Tokyo"));
    Write(Document(R"([{"areaId":"work","url":"https://t.example/1","changedAt":"2024-05-01T09:00:00"}])"));
    const SourceItem item = Items(u"work"_qs).front();
    EXPECT_EQ(item.ChangedAt.OffsetMinutes, 540);
    EXPECT_EQ(item.ChangedAt.Utc, Instant::FromDateAndTime(Date::FromYmd(2024, 5, 1), 0, 0, 0));
}
