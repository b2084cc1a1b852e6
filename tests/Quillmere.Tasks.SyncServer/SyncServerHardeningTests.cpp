// The server against values a device cannot apply, slow and hostile clients, password guessing from
// another address and a restart, with real sync clients where a device is involved.
#include "tests/Quillmere.Tasks.SyncServer/ServerTestSupport.h"
#include "tests/Quillmere.Tasks.SyncServer/SyncDeviceSupport.h"

#include "Quillmere.Tasks.SyncServer/HttpRequestGate.h"

#include "Quillmere.Tasks.Sync.Core/OperationValidation.h"

#include "tests/support/FieldFormCases.h"

#include "Quillmere.Foundation/Logging.h"

#include <QCoreApplication>
#include <QMutex>
#include <QTcpSocket>

#include <gtest/gtest.h>

using namespace Quillmere::Testing;
using Quillmere::Tasks::Sync::Core::HlcStamp;
using Quillmere::Tasks::Sync::Core::Operation;
using Quillmere::Tasks::Sync::Core::OperationValidation;

namespace {

// The second loopback address: a client "from elsewhere" on this machine.
Operation RemoteOp(const QString& type, const QString& id, const QString& field, const QString& value, int counter)
{
    // The device and the base time are fixed, so the counter alone sets one stamp apart from
    // another. Callers pass a rising counter, which gives each operation a later stamp and, since
    // the id is stamp, colon and field, an id of its own.
    const QString device = QStringLiteral("remote000001");
    const QString hlc = Stamp(1'700'000'000'000, counter, device);
    return Operation{hlc + u':' + field, device, hlc, type, id, field, value};
}

// Gives the raw bytes of a whole login request, for tests that send it over a socket bound to
// another source address.
QByteArray LoginRequest(const QString& email, const QString& password, const QString& device)
{
    const QByteArray body = SyncJsonContext::SerializeUtf8(
        Quillmere::Tasks::Sync::Core::LoginRequest{email, password, device, QStringLiteral("Elsewhere")});
    // The length counts the UTF-8 bytes of the serialized body, not characters, so an email or
    // password outside ASCII would still be framed correctly.
    return "POST /v1/auth/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// Keeps each log event as its finished text together with its level, so that a test can search the
// server's log by the start of a line. The lock lets the server log from its own threads while the
// test reads.
class CapturingLogger final : public Quillmere::Foundation::ILogger {
public:
    void Log(const Quillmere::Foundation::LogEvent& event) override
    {
        QMutexLocker lock(&mutex);
        // Text and level are appended under one lock, so both lists keep the same length and one
        // index names the same event in each. LevelsOf relies on this.
        lines.append(Quillmere::Foundation::FormatLogTemplate(event.MessageTemplate, event.Values));
        levels.append(event.Level);
    }
    QStringList Lines()
    {
        QMutexLocker lock(&mutex);
        // The list is returned by value while the lock is held, so the caller's copy does not
        // change when further events arrive.
        return lines;
    }
    // The level of each line that starts with the text.
    QList<Quillmere::Foundation::LogLevel> LevelsOf(const QString& start)
    {
        QMutexLocker lock(&mutex);
        QList<Quillmere::Foundation::LogLevel> found;
        for (qsizetype i = 0; i < lines.size(); ++i)
            if (lines[i].startsWith(start))
                found.append(levels[i]);
        return found;
    }
    // Guards both lists below; they are only to be read through the methods while a server may
    // still be logging.
    QMutex mutex;
    QStringList lines;
    QList<Quillmere::Foundation::LogLevel> levels;
};

// ---- the operation check shared with the devices ----

TEST(OperationValidationTests, KnowsExactlyTheFieldsTheProjectionWritesWithTheirColumns)
{
    // Walks the device's own projection schema and asks the shared check for the shape of each
    // field, so a field or column changed on one side alone fails here.
    const auto schema = Quillmere::Tasks::Sync::Client::ProjectionSchema::Default();
    qsizetype fields = 0;
    for (const auto& [type, table] : schema->Tables()) {
        for (const auto& field : table.Fields) {
            ++fields;
            const auto shape = OperationValidation::Shape(type, field.Field);
            ASSERT_TRUE(shape) << type.toStdString() << "." << field.Field.toStdString();
            EXPECT_EQ(shape->Columns, field.Columns) << field.Field.toStdString();
            EXPECT_EQ(shape->Composite, field.IsComposite()) << field.Field.toStdString();
            // The schema states whether a column may be null only inside its SQL type text, so the
            // check's list of such columns is compared with a search of that text, in both
            // directions: a column missing from the list fails as well as one too many.
            for (const QString& column : field.Columns)
                EXPECT_EQ(shape->NotNull.contains(column),
                          Quillmere::Tasks::Sync::Client::ProjectionSchema::ColumnType(column).contains(u"NOT NULL"))
                    << column.toStdString();
        }
    }
    // The loop shows that the check knows each field of the schema; equal counts then show that it
    // knows no further ones.
    EXPECT_EQ(OperationValidation::KnownFields().size(), fields);
    EXPECT_FALSE(OperationValidation::Shape(u"todo", u"no_such_field"));
}

// The check refuses whatever a device's store fails to apply, and beyond that the values that the
// store would take but that are not of their field's form (Failed: the device's store fails).
TEST(OperationValidationTests, RefusesWhatADeviceFailsToApplyAndValuesNotOfTheirFieldsForm)
{
    // Declared before the store, so it is destroyed after it and the database file is closed
    // before its folder goes.
    TempFolder folder;
    auto store = Quillmere::Tasks::Sync::Client::LocalStore::Open(
        folder.File(QStringLiteral("tasks.db")), Quillmere::Tasks::Sync::Client::ProjectionSchema::Default(),
        Quillmere::Foundation::TimeProvider::SystemShared(), Quillmere::Tasks::Sync::Client::StoreConnectionOptions{});
    // Failed is what the device's store does with the operation, and Refused what the check says
    // of it. The two may differ in one direction only: a value the store takes may still be
    // refused, but no row has a value the store fails on and the check lets through.
    struct Case {
        const char* Name;
        Operation Op;
        bool Failed;
        bool Refused;
    };
    // Numbers the operations, giving each an entity (e1, e2 and so on) and a stamp counter of its
    // own, so that no case competes with an earlier one for the same field.
    int n = 0;
    const auto op = [&n](const char* type, const char* field, const char* value) {
        ++n;
        return RemoteOp(QString::fromLatin1(type), QStringLiteral("e%1").arg(n), QString::fromLatin1(field),
                        QString::fromUtf8(value), n);
    };
    // Only the Device member is changed here. The stamp still ends in remote000001, so the two
    // disagree about who wrote the operation.
    Operation otherDevice = op("todo", "title", "\"x\"");
    otherDevice.Device = QStringLiteral("remote000002");
    Operation absentValue = op("todo", "title", "\"x\"");
    // A null string, meaning no value at all, which differs from the JSON text null used in the
    // cases below.
    absentValue.Value = QString();
    Operation badStamp = op("todo", "title", "\"x\"");
    badStamp.Hlc = QStringLiteral("not a stamp");
    // Of the rows that are neither failed nor refused, some look wrong on purpose. A type or field
    // the schema does not have is passed over, even when its value is not JSON, and so is an
    // unknown member of a placement. Of a repeated member the last one counts: a rank of 1e999
    // followed by "a0" is taken as "a0".
    const Case cases[] = {
        {"plain title", op("todo", "title", "\"Buy milk\""), false, false},
        {"escaped title", op("todo", "title", "\"a\\\"b\\u00E9\""), false, false},
        {"title 1e999", op("todo", "title", "1e999"), true, true},
        {"title -1e999", op("todo", "title", "-1e999"), true, true},
        {"title big integer as double", op("todo", "title", "123456789012345678901234567890"), false, true},
        {"title number", op("todo", "title", "12.5"), false, true},
        {"title object", op("todo", "title", "{\"a\":1e999}"), false, true},
        {"title not json", op("todo", "title", "{oops"), true, true},
        {"title raw control in string", op("todo", "title", "\"a\tb\""), true, true},
        {"trashed null", op("todo", "trashed", "null"), true, true},
        {"trashed true", op("todo", "trashed", "true"), false, false},
        {"status null", op("project", "status", "null"), true, true},
        {"status text", op("project", "status", "\"completed\""), false, false},
        {"occurrence 1e999", op("todo", "occurrence", "1e999"), true, true},
        {"placement null", op("todo", "placement", "null"), false, false},
        {"placement rank 1e999", op("todo", "placement", "{\"rank\":1e999}"), true, true},
        {"placement repeated rank, last fine", op("todo", "placement", "{\"rank\":1e999,\"rank\":\"a0\"}"), false,
         false},
        {"placement unknown member 1e999", op("todo", "placement", "{\"other\":1e999}"), false, false},
        {"placement array", op("checklist_item", "placement", "[1e999]"), false, true},
        {"entry created_hlc 1e999", op("journal_entry", "entry", "{\"created_hlc\":1e999}"), true, true},
        {"unknown field not json", op("todo", "no_column", "{oops"), false, false},
        {"unknown type 1e999", op("gadget", "title", "1e999"), false, false},
        {"stamp of another device", otherDevice, true, true},
        {"absent value", absentValue, true, true},
        {"unreadable stamp", badStamp, true, true},
    };
    // Raised before each page, so the first one is applied with cursor 1 and the cursor moves
    // forward even after a page that failed.
    std::int64_t cursor = 0;
    for (const Case& c : cases) {
        bool failed = false;
        // The store reports a failure by throwing. It is caught for each case, and the same store
        // goes on to the next one.
        try {
            store->ApplyRemotePage({c.Op}, ++cursor);
        } catch (const std::exception&) {
            failed = true;
        }
        EXPECT_EQ(failed, c.Failed) << c.Name << " (the device)";
        EXPECT_EQ(OperationValidation::Check(c.Op).has_value(), c.Refused) << c.Name << " (the check)";
    }
}

// ---- push refusals ----

class HardeningEndpointTests : public ServerFixture {};

// Puts the bad operation behind two good ones, so a server that stored operations as it checked
// them would leave the first two behind and change the stored state.
TEST_F(HardeningEndpointTests, APushWithAnOperationNoDeviceCanApplyIsRefusedWithItsIndexAndStoresNothing)
{
    Register(QStringLiteral("ada@example.org"));
    const QString token = Login(QStringLiteral("ada@example.org"), QStringLiteral("laptop"));
    const std::int64_t now = NowMs();
    // Taken after registering and signing in, so that whatever those two store is part of the
    // baseline.
    const QString before = StoredState();
    struct Case {
        const char* Name;
        QString Field;
        QString Value;
    };
    const Case cases[] = {
        {"title beyond a double", QStringLiteral("title"), QStringLiteral("1e999")},
        {"a flag cleared", QStringLiteral("trashed"), QStringLiteral("null")},
        {"a placement rank beyond a double", QStringLiteral("placement"), QStringLiteral("{\"rank\":-1e400}")},
        {"a status of another form", QStringLiteral("status"), QStringLiteral("5")},
        {"a flag as a string", QStringLiteral("trashed"), QStringLiteral("\"yes\"")},
        {"an object as a rank", QStringLiteral("placement"), QStringLiteral("{\"rank\":{\"a\":1}}")},
        {"a number as a date", QStringLiteral("when_date"), QStringLiteral("20240229")},
    };
    for (const Case& c : cases) {
        // The third operation's stamp is one millisecond later than the others. In the first case
        // its field is title, like that of the first operation, and with the same stamp the two
        // would share both stamp and field.
        QList<OperationDto> ops = {Op(QStringLiteral("laptop"), now, QStringLiteral("t1"), QStringLiteral("title"),
                                      QStringLiteral("\"fine\"")),
                                   Op(QStringLiteral("laptop"), now, QStringLiteral("t2"), QStringLiteral("notes"),
                                      QStringLiteral("\"fine\"")),
                                   Op(QStringLiteral("laptop"), now + 1, QStringLiteral("t3"), c.Field, c.Value)};
        const HttpResponse r = Push(token, ops);
        EXPECT_EQ(r.StatusCode, 400) << c.Name;
        const SyncError error = ErrorOf(r);
        EXPECT_EQ(error.Error, u"invalid_request") << c.Name;
        // The index counts from zero, so the third operation of the batch is named as 2. Only its
        // id is listed as rejected, not those of the good ones beside it.
        EXPECT_TRUE(error.Message.startsWith(u"Operation 2 of the batch")) << error.Message.toStdString();
        EXPECT_EQ(error.RejectedOpIds.value_or(QStringList()), QStringList{ops[2].OpId}) << c.Name;
    }
    // One comparison after all the batches is enough: a single "fine" value kept from one of them
    // would show here.
    EXPECT_EQ(StoredState(), before);
    // The counterpart that must pass: 1e300 is huge but still finite as a double, whose range ends
    // near 1.8e308, while the 1e400 above is not.
    EXPECT_EQ(Push(token, {Op(QStringLiteral("laptop"), now, QStringLiteral("t1"), QStringLiteral("placement"),
                              QStringLiteral("{\"rank\":\"a0\",\"weight\":1e300}"))})
                  .StatusCode,
              200);
}

// A stamp that reads but is not in the form its writer gives (a sign or blanks in a number) orders
// apart from its value as text, so the server takes none: the push is refused naming it, and nothing
// of the batch is stored.
TEST_F(HardeningEndpointTests, APushWithAStampNotInItsFixedFormIsRefusedNamingItAndStoresNothing)
{
    Register(QStringLiteral("ada@example.org"));
    const QString token = Login(QStringLiteral("ada@example.org"), QStringLiteral("laptop"));
    // The counter is 5, written as 000005, so that the last form below can replace its zeros with
    // blanks and keep the value.
    const QString fixed = Stamp(NowMs(), 5, QStringLiteral("laptop"));
    const QString before = StoredState();
    // 15 digits of milliseconds (two leading zeros today), "-", 6 of the counter, "-", the device.
    const QString forms[] = {
        u'+' + fixed.mid(1),                                                // a sign in the milliseconds
        fixed.left(16) + u'+' + fixed.mid(17),                              // a sign in the counter
        u' ' + fixed.mid(1, 15) + QStringLiteral("     5") + fixed.mid(22), // blanks in both
    };
    for (const QString& hlc : forms) {
        // The odd stamp must still parse to the same milliseconds. Otherwise the refusal below
        // would only show that an unreadable stamp is refused, which is another case.
        ASSERT_EQ(HlcStamp::Parse(hlc).Milliseconds, HlcStamp::Parse(fixed).Milliseconds) << hlc.toStdString();
        OperationDto odd =
            Op(QStringLiteral("laptop"), 0, QStringLiteral("t2"), QStringLiteral("title"), QStringLiteral("\"odd\""));
        // Replaces the stamp that Op made from time 0. The id is rebuilt from the same odd stamp,
        // so a mismatch between id and stamp cannot be the reason for the refusal.
        odd.Hlc = hlc;
        odd.OpId = hlc + QStringLiteral(":title");
        const QList<OperationDto> ops = {Op(QStringLiteral("laptop"), NowMs(), QStringLiteral("t1"),
                                            QStringLiteral("title"), QStringLiteral("\"fine\"")),
                                         odd};
        const HttpResponse r = Push(token, ops);
        EXPECT_EQ(r.StatusCode, 400) << hlc.toStdString();
        const SyncError error = ErrorOf(r);
        EXPECT_EQ(error.Error, u"invalid_request");
        EXPECT_EQ(error.RejectedOpIds.value_or(QStringList()), QStringList{odd.OpId}) << hlc.toStdString();
        // Compared in each round, so a failure names the form that got through.
        EXPECT_EQ(StoredState(), before) << hlc.toStdString();
    }
}

// Order keys and completion moments of the right JSON type but in a form a device cannot use are
// refused like wrong types, each field carrying one in turn; the good forms, boundaries included,
// are stored.
TEST_F(HardeningEndpointTests, APushWithAnOrderKeyOrInstantOfAnotherFormIsRefusedAndGoodFormsAreStored)
{
    using namespace Quillmere::Testing::FieldForms;
    Register(QStringLiteral("ada@example.org"));
    const QString token = Login(QStringLiteral("ada@example.org"), QStringLiteral("laptop"));
    const std::int64_t now = NowMs();
    // Numbers the pushes, to give each its own entity and stamp; stored counts the operations that
    // the server must hold at the end.
    int counter = 0;
    int stored = 0;
    // Sends one form case as the second operation of a batch, behind a plain title. The trace adds
    // the field and the case name to each failure inside, since all cases share these lines.
    const auto push = [&](const FormField& field, const FormCase& c) {
        SCOPED_TRACE(::testing::Message() << field.Type << "." << field.Field << ": " << c.Name);
        ++counter;
        OperationDto op = Op(QStringLiteral("laptop"), now, QStringLiteral("e%1").arg(counter),
                             QString::fromLatin1(field.Field), ValueFor(field, c.Json), counter);
        op.EntityType = QString::fromLatin1(field.Type);
        // All operations here share the same millisecond, so the counter has to tell them apart.
        // The first push uses 100001 for the title and 1 for the case, the second 100002 and 2,
        // and the two ranges do not meet while there are fewer than 100000 cases.
        const QList<OperationDto> ops = {Op(QStringLiteral("laptop"), now, QStringLiteral("t1"),
                                            QStringLiteral("title"), QStringLiteral("\"fine\""), 100'000 + counter),
                                         op};
        // Taken anew for each push, because the good cases between the bad ones do change what is
        // stored.
        const QString before = StoredState();
        const HttpResponse r = Push(token, ops);
        if (c.Good) {
            EXPECT_EQ(r.StatusCode, 200) << r.Body.toStdString();
            // A good batch stores the plain title as well as the case itself, hence two.
            stored += 2;
            return;
        }
        EXPECT_EQ(r.StatusCode, 400);
        const SyncError error = ErrorOf(r);
        EXPECT_EQ(error.Error, u"invalid_request");
        EXPECT_TRUE(error.Message.startsWith(u"Operation 1 of the batch cannot be applied"))
            << error.Message.toStdString();
        // The message has to name the field in quotes, so that whoever reads it need not look the
        // operation up by its id.
        EXPECT_TRUE(error.Message.contains(u'"' + op.Field + u'"')) << error.Message.toStdString();
        EXPECT_EQ(error.RejectedOpIds.value_or(QStringList()), QStringList{op.OpId});
        EXPECT_EQ(StoredState(), before);
    };
    // Deals the cases out to the fields in turn: with three fields, the fourth case would go back
    // to the first field. The index runs on from the rank cases into the instant cases, so the
    // latter need not begin with their first field.
    qsizetype i = 0;
    for (const FormCase& c : RankCases)
        push(RankFields[i++ % std::size(RankFields)], c);
    for (const FormCase& c : InstantCases)
        push(InstantFields[i++ % std::size(InstantFields)], c);
    const HttpResponse page = Pull(token, 0);
    ASSERT_EQ(page.StatusCode, 200);
    // Counts what the server hands out again, so a good value that was answered 200 but dropped,
    // or a bad one that was kept, makes the number differ.
    EXPECT_EQ(Read<Quillmere::Tasks::Sync::Core::PullResponse>(page).Operations->size(), stored);
}

// The bodies are put together as text, so that the version can be any JSON token, including ones
// that a serialized request would not contain.
TEST_F(HardeningEndpointTests, TheSchemaVersionMustBeAJsonInteger)
{
    Register(QStringLiteral("ada@example.org"));
    const QString token = Login(QStringLiteral("ada@example.org"), QStringLiteral("laptop"));
    const QByteArray op = SyncJsonContext::SerializeUtf8(
        Op(QStringLiteral("laptop"), NowMs(), QStringLiteral("t1"), QStringLiteral("title"), QStringLiteral("\"x\"")));
    // 1.0 and 1e0 equal 1 in value and are refused all the same: the way the number is written
    // counts, not only what it amounts to.
    for (const QByteArray& version : {QByteArray("\"1\""), QByteArray("1.0"), QByteArray("1e0"), QByteArray("null"),
                                     QByteArray("true")}) {
        const HttpResponse r =
            Post(QStringLiteral("/v1/sync/push"), "{\"schema_version\":" + version + ",\"operations\":[" + op + "]}",
                 token);
        EXPECT_EQ(r.StatusCode, 400) << version.toStdString();
    }
    // The same operation passes with a plain 1. The capitals in the member name also show that
    // names are matched without regard to case.
    EXPECT_EQ(Post(QStringLiteral("/v1/sync/push"), "{\"Schema_Version\":1,\"operations\":[" + op + "]}", token)
                  .StatusCode,
              200);
}

TEST_F(HardeningEndpointTests, ControlCharactersInEmailsDeviceIdsAndDeviceNamesAreRefused)
{
    Register(QStringLiteral("ada@example.org"));
    // Covers both control ranges: U+0000 and the line feed from the low one, U+007F, and U+0085
    // from the range above it. The literals know their length, so the text after an embedded
    // U+0000 is not cut off.
    for (const QString& email : {QStringLiteral("ev\u0000e@example.org"), QStringLiteral("eve@exa\nmple.org"),
                                 QStringLiteral("eve\u007F@example.org"), QStringLiteral("eve\u0085@example.org")}) {
        const HttpResponse r =
            Post(QStringLiteral("/v1/auth/register"),
                 SyncJsonContext::SerializeUtf8(
                     Quillmere::Tasks::Sync::Core::RegisterRequest{email, QStringLiteral("password1")}));
        EXPECT_EQ(r.StatusCode, 400) << email.toStdString();
        // A login with such an email is answered 400 and not 401, so the form of the email is
        // judged before the account and its password matter.
        EXPECT_EQ(LoginResponse(email, QStringLiteral("password1"), QStringLiteral("d")).StatusCode, 400);
    }
    for (const QString& device : {QStringLiteral("lap\u0000top"), QStringLiteral("lap\ttop")}) {
        const HttpResponse r = LoginResponse(QStringLiteral("ada@example.org"), QStringLiteral("password1"), device);
        EXPECT_EQ(r.StatusCode, 400);
        EXPECT_EQ(ErrorOf(r).Error, u"invalid_request");
    }
    // U+001B and U+009B can each begin a terminal control sequence, and a line feed or carriage
    // return would break a line of text in which the name is shown.
    for (const QString& name :
         {QStringLiteral("Ada\u0000s laptop"), QStringLiteral("Ada\u001B[31m"), QStringLiteral("Ada\nlaptop"),
          QStringLiteral("Ada\rlaptop"), QStringLiteral("Ada\u009Blaptop")}) {
        const HttpResponse r = LoginResponse(QStringLiteral("ada@example.org"), QStringLiteral("password1"),
                                             QStringLiteral("laptop"), name);
        EXPECT_EQ(r.StatusCode, 400) << name.toStdString();
        EXPECT_EQ(ErrorOf(r).Error, u"invalid_request");
    }
    // The password was right in the refused device logins, so this shows that the refusal comes
    // before a device is recorded.
    EXPECT_EQ(store->Devices(store->AccountIds().value(0)).size(), 0);
    // Blanks, an apostrophe and a letter outside ASCII are still accepted, in the id or in the
    // name; the rule is about control characters alone.
    EXPECT_EQ(LoginResponse(QStringLiteral("ada@example.org"), QStringLiteral("password1"), QStringLiteral("lap top"),
                            QStringLiteral("Ada's laptop \u00E9"))
                  .StatusCode,
              200);
}

TEST_F(HardeningEndpointTests, TheSnapshotWrittenPageByPageIsTheWholeMessage)
{
    const QString account = Register(QStringLiteral("ada@example.org"));
    const QString token = Login(QStringLiteral("ada@example.org"), QStringLiteral("laptop"));
    // Makes 2500 operations over 700 titles, so that many entities are written several times:
    // numbers 0, 700, 1400 and 2100 all set the title of t0.
    QList<Operation> ops;
    for (int i = 0; i < 2500; ++i)
        ops.append(Op(QStringLiteral("laptop"), 1'700'000'000'000 + i, QStringLiteral("t%1").arg(i % 700),
                      QStringLiteral("title"), QStringLiteral("\"v%1 \\u00E9\"").arg(i))
                       .ToOperation());
    // Goes straight to the store instead of through pushes, so the test depends on the snapshot
    // answer only.
    store->Append(account, ops, 0);
    // What the store reads back is the reference, rather than the list built above, so the
    // sequence numbers and the cursor are the ones the store gave.
    const auto all = store->ReadAll(account);
    Quillmere::Tasks::Sync::Core::SnapshotResponse expected;
    QList<Quillmere::Tasks::Sync::Core::StoredOperationDto> dtos;
    for (const auto& s : all.Operations)
        dtos.append({s.Seq, OperationDto::From(s.Operation)});
    expected.SchemaVersion = 1;
    expected.Operations = dtos;
    expected.Seq = all.Cursor.MaxSeq;
    expected.CompactedThrough = all.Cursor.CompactedThrough;
    const HttpResponse r = Get(QStringLiteral("/v1/sync/snapshot"), token);
    ASSERT_EQ(r.StatusCode, 200);
    // Compares the bytes of the whole body, so a comma missing or doubled between two pages, or
    // members in another order, fails here even where the JSON would still read.
    EXPECT_EQ(r.Body, SyncJsonContext::SerializeUtf8(expected));

    // An account without operations.
    Register(QStringLiteral("bob@example.org"));
    const HttpResponse empty =
        Get(QStringLiteral("/v1/sync/snapshot"), Login(QStringLiteral("bob@example.org"), QStringLiteral("phone")));
    // With nothing to write, the operations are an empty array and not null, and both cursor
    // numbers are zero.
    EXPECT_EQ(empty.Body, R"({"schema_version":1,"operations":[],"seq":0,"compacted_through":0})");
}

// ---- the listening socket ----

TEST_F(HardeningEndpointTests, SlowHeadsAndSlowBodiesAreAnswered408AndClosedAndEveryRefusalIsLogged)
{
    auto capture = std::make_shared<CapturingLogger>();
    // Set before Start, so that the server started there logs into it.
    logger = capture;
    SyncServerOptions options = SyncServerOptions::ForTests();
    // A head has 800 ms in all, however steadily its bytes arrive. A body gets 500 ms of grace and
    // must then keep up 200 bytes a second; the loop below sends one byte in each round of 100 to
    // 200 ms, which is ten a second at best.
    options.RequestHeadTimeout = std::chrono::milliseconds(800);
    options.BodyRateGrace = std::chrono::milliseconds(500);
    options.MinBodyBytesPerSecond = 200;
    Start(options);

    // A head dribbled one byte at a time: every byte would have kept the idle timer from running out.
    QTcpSocket head;
    head.connectToHost(QHostAddress::LocalHost, host->Port());
    ASSERT_TRUE(head.waitForConnected(5000));
    // A body far below the minimum rate after a whole head.
    QTcpSocket body;
    body.connectToHost(QHostAddress::LocalHost, host->Port());
    ASSERT_TRUE(body.waitForConnected(5000));
    body.write("POST /v1/auth/login HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: 900\r\n\r\n");
    // Holds no empty line, so the head would not be complete even when the text is sent through
    // and starts over. At the pace of the loop, only a few of its bytes go out before the limit,
    // less than the request line.
    const QByteArray line = "GET /v1/capabilities HTTP/1.1\r\nHost: x\r\n";
    QElapsedTimer timer;
    timer.start();
    qsizetype sent = 0;
    // Ends as soon as both connections are closed. The six seconds are only a guard for a server
    // that keeps one of them open, and the check after the loop then fails.
    while (timer.elapsed() < 6000 &&
           (head.state() == QAbstractSocket::ConnectedState || body.state() == QAbstractSocket::ConnectedState)) {
        if (head.state() == QAbstractSocket::ConnectedState)
            head.write(line.mid(sent++ % line.size(), 1));
        if (body.state() == QAbstractSocket::ConnectedState)
            body.write("{");
        // Besides waiting, these calls do the work of the sockets, as no event loop runs here:
        // they send what was written and notice when the server has closed.
        head.waitForReadyRead(100);
        body.waitForReadyRead(100);
    }
    EXPECT_LT(timer.elapsed(), 6000) << "both connections were closed";
    // Written below the HTTP parser, and still stating the server's time as every answer does.
    const QByteArray headAnswer = head.readAll();
    const QByteArray bodyAnswer = body.readAll();
    EXPECT_TRUE(headAnswer.startsWith("HTTP/1.1 408 "));
    EXPECT_TRUE(bodyAnswer.startsWith("HTTP/1.1 408 "));
    EXPECT_TRUE(StatesServerTime(headAnswer, NowMs(), 10'000)) << headAnswer.toStdString();
    EXPECT_TRUE(StatesServerTime(bodyAnswer, NowMs(), 10'000)) << bodyAnswer.toStdString();

    // The socket's own 413 is logged like the others.
    QTcpSocket large;
    large.connectToHost(QHostAddress::LocalHost, host->Port());
    ASSERT_TRUE(large.waitForConnected(5000));
    // Announces ten million bytes and sends none of them, so the 413 must come from the announced
    // length alone.
    large.write("POST /v1/auth/register HTTP/1.1\r\nHost: x\r\nContent-Length: 10000000\r\n\r\n");
    EXPECT_TRUE(large.waitForDisconnected(5000));
    const QByteArray largeAnswer = large.readAll();
    EXPECT_TRUE(largeAnswer.startsWith("HTTP/1.1 413 "));
    EXPECT_TRUE(StatesServerTime(largeAnswer, NowMs(), 10'000)) << largeAnswer.toStdString();

    // The refusals above must not have cost the server its ability to answer an ordinary request.
    EXPECT_EQ(Send("GET", QStringLiteral("/v1/capabilities")).StatusCode, 200);
    // A refusal of the core is logged with what was read too.
    EXPECT_EQ(Post(QStringLiteral("/v1/auth/login"), "{}").StatusCode, 400);
    // Copied only now that all the answers are in, so that a single list can be searched for each
    // refusal.
    const QStringList lines = capture->Lines();
    const auto has = [&](const QString& start) {
        return std::any_of(lines.begin(), lines.end(), [&](const QString& l) { return l.startsWith(start); });
    };
    // The dribbled head never got its request line through.
    EXPECT_TRUE(has(QStringLiteral("- - 408 "))) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(has(QStringLiteral("POST /v1/auth/login 408 "))) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(has(QStringLiteral("POST /v1/auth/register 413 "))) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(has(QStringLiteral("POST /v1/auth/login 400 "))) << lines.join(u'\n').toStdString();
    // Whatever the reason for a refusal, its line must end by telling how much was read.
    for (const QString& l : lines) {
        if (l.contains(u" 408 ") || l.contains(u" 413 ") || l.contains(u" 400 ")) {
            EXPECT_TRUE(l.endsWith(u" bytes read")) << l.toStdString();
        }
    }
}

// Fills the cap of one address, then checks that a further connection from it is turned away, that
// another address is still served, and that a freed place can be used again.
TEST_F(HardeningEndpointTests, ConnectionsOverTheCapOfAnAddressAre503WithRetryAfterWhileOthersAreServed)
{
    auto capture = std::make_shared<CapturingLogger>();
    logger = capture;
    SyncServerOptions options = SyncServerOptions::ForTests();
    options.MaxConnectionsPerAddress = 5;
    Start(options);
    // Held through pointers because sockets can be neither copied nor moved, which a growing
    // vector would need.
    std::vector<std::unique_ptr<QTcpSocket>> held;
    for (int i = 0; i < 5; ++i) {
        held.push_back(std::make_unique<QTcpSocket>());
        // Binding to port 0 sets only the source address and leaves the port to the system. It
        // makes the server count these connections under the other address instead of the one the
        // fixture uses.
        ASSERT_TRUE(held.back()->bind(OtherAddress, 0));
        held.back()->connectToHost(QHostAddress::LocalHost, host->Port());
        // This returns once the TCP handshake is done, which can be before the server has accepted
        // the connection; hence the pause after the loop.
        ASSERT_TRUE(held.back()->waitForConnected(5000));
    }
    // Accepted in order: the five above are in before the sixth comes.
    QThread::msleep(200);
    const QByteArray over = Exchange(OtherAddress, host->Port(), "GET /v1/capabilities HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(StatusOf(over), 503) << over.toStdString();
    EXPECT_TRUE(over.contains("\r\nRetry-After: ")) << over.toStdString();
    EXPECT_TRUE(StatesServerTime(over, NowMs(), 10'000)) << over.toStdString();
    // Another address is not held back by this one's connections.
    EXPECT_EQ(Send("GET", QStringLiteral("/v1/capabilities")).StatusCode, 200);
    // Once one of the five goes, the address is served again.
    held.front()->disconnectFromHost();
    // Destroys the first socket only. The four others stay connected, which leaves room for
    // exactly one more connection.
    held.erase(held.begin());
    // Tried again until it works, because the server learns of the closed connection a little
    // later and answers 503 until then. Each try itself takes the one free place and gives it
    // back.
    ASSERT_TRUE(WaitUntil(
        [&] {
            return StatusOf(Exchange(OtherAddress, host->Port(), "GET /v1/capabilities HTTP/1.1\r\nHost: x\r\n\r\n")) ==
                   200;
        },
        std::chrono::seconds(10)));
    const QStringList lines = capture->Lines();
    // Turned away before a request was read, so the log has dashes in place of the method and the
    // path.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString& l) { return l.startsWith(u"- - 503 0 "); }))
        << lines.join(u'\n').toStdString();
}

TEST(HttpRequestGateTests, BudgetsFollowTheRequestAndAnnouncedLengthsOverItAreRefusedAtOnce)
{
    using Quillmere::Tasks::SyncServer::HttpRequestGate;
    const HttpRequestGate::Limits limits{100, 1000, 200};
    struct Case {
        const char* Name;
        QByteArray Head;
        std::int64_t BodyBytes; // sent after the head
        bool Refused;
    };
    // The same length can pass or fail by request: 900 bytes are taken for a POST to the push
    // path, with or without a query, but not for a GET on it. The header name is matched in small
    // letters too, and with two blanks before its value.
    const Case cases[] = {
        {"small body within its limit", "POST /v1/auth/login HTTP/1.1\r\nContent-Length: 100\r\n\r\n", 100, false},
        {"small body announced over it", "POST /v1/auth/login HTTP/1.1\r\nContent-Length: 301\r\n\r\n", 0, true},
        {"push within the push limit", "POST /v1/sync/push HTTP/1.1\r\ncontent-length:  900\r\n\r\n", 900, false},
        {"push path with a query", "POST /v1/sync/push?x=1 HTTP/1.1\r\nContent-Length: 900\r\n\r\n", 900, false},
        {"push limit only for POST", "GET /v1/sync/push HTTP/1.1\r\nContent-Length: 900\r\n\r\n", 0, true},
        {"unannounced bytes past the budget", "POST /v1/auth/login HTTP/1.1\r\n\r\n", 400, true},
        {"a head past its limit", "GET / HTTP/1.1\r\nX: " + QByteArray(300, 'a') + "\r\n\r\n", 0, true},
    };
    for (const Case& c : cases) {
        HttpRequestGate gate(limits);
        HttpRequestGate::Verdict verdict = HttpRequestGate::Verdict::Reading;
        // Feeds the head seven bytes at a time, so line ends and header names are split between
        // calls, as a socket may deliver them. The last piece may be shorter: a head of 50 bytes
        // gives seven pieces of 7 and one of 1. Feeding stops at the first verdict other than
        // Reading.
        for (qsizetype i = 0; i < c.Head.size() && verdict == HttpRequestGate::Verdict::Reading; i += 7)
            verdict = gate.Feed(QByteArrayView(c.Head).sliced(i, std::min<qsizetype>(7, c.Head.size() - i)));
        // Body bytes are only counted, not passed in, and only when the head was not refused
        // already. This is what catches the 400 bytes that came without an announced length.
        if (verdict == HttpRequestGate::Verdict::Reading)
            verdict = gate.Count(c.BodyBytes);
        EXPECT_EQ(verdict == HttpRequestGate::Verdict::TooLarge, c.Refused) << c.Name;
        if (!c.Refused) {
            EXPECT_TRUE(gate.HeadComplete()) << c.Name;
            // Each case that passes sends exactly the bytes it announced, so its body must be
            // complete by now.
            EXPECT_EQ(gate.BodyComplete(), gate.ExpectsBody()) << c.Name;
            EXPECT_EQ(gate.BodyRead(), c.BodyBytes) << c.Name;
        }
    }
    // Splits the request in the middle of the path and leaves out the closing empty line. Method
    // and path must be known all the same, since a request can be refused, and logged, before its
    // head is complete.
    HttpRequestGate gate(limits);
    gate.Feed("POST /v1/auth/lo");
    gate.Feed("gin?secret=1 HTTP/1.1\r\nHost: x\r\n");
    EXPECT_FALSE(gate.HeadComplete());
    EXPECT_EQ(gate.Method(), "POST");
    EXPECT_EQ(gate.Path(), "/v1/auth/login") << "the log never sees a query";
}

// Each failure past the free ones doubles the pair's wait, which Retry-After tells; another address
// with the right password is never held up by it.
TEST(LoginThrottleTests, APairWaitsLongerAfterEachFailureAndOnlyThatPairWaits)
{
    // One failure is free, and the wait starts at two seconds, long enough to be seen and short
    // enough to sit out.
    SyncServerOptions options = SyncServerOptions::ForTests();
    options.FreeFailedLoginsPerPair = 1;
    options.LoginDelay = std::chrono::milliseconds(2000);
    // The core is called directly over a database in memory, with no socket, so the peer address
    // is plain text that each call chooses.
    SyncServerCore core(std::make_shared<Quillmere::Tasks::SyncServer::SqliteServerStore>(QStringLiteral(":memory:")),
                        options);
    const auto post = [&](const char* path, const QByteArray& body, const char* peer) {
        return core.Handle({"POST", path, {}, {}, body, QString::fromLatin1(peer)});
    };
    post("/v1/auth/register", R"({"email":"a@b.c","password":"password1"})", "10.0.0.9");
    const QByteArray wrong = R"({"email":"A@b.c","password":"wrong-one","device_id":"d"})";
    const QByteArray right = R"({"email":"a@b.c","password":"password1","device_id":"d"})";
    EXPECT_EQ(post("/v1/auth/login", wrong, "10.0.0.1").Status, 401);
    // The right password is refused too while the wait runs, so the answer does not reveal that it
    // was right.
    const auto first = post("/v1/auth/login", right, "10.0.0.1");
    EXPECT_EQ(first.Status, 429);
    EXPECT_EQ(first.RetryAfterSeconds, 2);
    EXPECT_EQ(post("/v1/auth/login", right, "10.0.0.2").Status, 200) << "another address";
    // A little more than the two seconds, so the next attempt is judged by its password again.
    QThread::msleep(2100);
    EXPECT_EQ(post("/v1/auth/login", wrong, "10.0.0.1").Status, 401) << "the wait is over";
    const auto second = post("/v1/auth/login", right, "10.0.0.1");
    EXPECT_EQ(second.Status, 429);
    EXPECT_EQ(second.RetryAfterSeconds, 4);
    EXPECT_EQ(post("/v1/auth/login", right, "10.0.0.2").Status, 200) << "another address";
}

// ---- with real devices ----

// The server over a file on a free loopback port with the given options; restartable on its port.
class HardeningServer {
public:
    HardeningServer(const QString& folder, SyncServerOptions options) : m_folder(folder), m_options(options)
    {
        // Port 0 lets the system choose a free port, which Port then tells.
        Start(0);
    }
    // Builds store, core and host in that order, each needing the one before. Before a restart on
    // the same port, Shut has to be called: an assignment builds the new host before it lets go of
    // the old one, which would still hold the port.
    void Start(quint16 port)
    {
        // The path is the same on each start, so accounts, sessions and operations stored before a
        // restart are found again.
        store = std::make_shared<Quillmere::Tasks::SyncServer::SqliteServerStore>(m_folder +
                                                                                 QStringLiteral("/server/sync.db"));
        core = std::make_shared<SyncServerCore>(store, m_options);
        host = std::make_unique<Quillmere::Tasks::SyncServer::SyncServerHost>(core, QHostAddress::LocalHost, port);
    }
    // Lets go in the opposite order of Start: first the host that takes requests, then the core it
    // passes them to, then the store.
    void Shut()
    {
        host.reset();
        core.reset();
        store.reset();
    }
    // Remembers the port while the host lives, so the address stays known between Shut and the
    // next Start, provided it was asked for at least once before.
    quint16 Port() const { return m_port = host ? host->Port() : m_port; }
    QUrl Address() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(Port())); }

    std::shared_ptr<Quillmere::Tasks::SyncServer::SqliteServerStore> store;
    std::shared_ptr<SyncServerCore> core;
    std::unique_ptr<Quillmere::Tasks::SyncServer::SyncServerHost> host;

private:
    QString m_folder;
    SyncServerOptions m_options;
    mutable quint16 m_port = 0;
};

const QString Email = QStringLiteral("pat@example.com");
const QString Password = QStringLiteral("correct horse");

TEST(SyncHardeningEndToEndTest, GuessingFromAnotherAddressDoesNotLockTheOwnerOut)
{
    TempFolder folder;
    // Runs with the unchanged test options, which the count of free failures further down is
    // compared with.
    HardeningServer server(folder.Path(), SyncServerOptions::ForTests());
    SyncDevice a(QStringLiteral("Laptop"), server.Address());
    // Only creates the account. The device signs in after the guessing, so that the login itself
    // is put to the test.
    a.Register(Email, Password);

    // Twenty wrong passwords from another address: its first few are answered 401, then it waits.
    int refused = 0;
    int limited = 0;
    for (int i = 0; i < 20; ++i) {
        const QByteArray answer =
            Exchange(OtherAddress, server.Port(), LoginRequest(Email, QStringLiteral("guess %1").arg(i), "x"));
        refused += StatusOf(answer) == 401 ? 1 : 0;
        if (StatusOf(answer) == 429) {
            ++limited;
            EXPECT_TRUE(answer.contains("\r\nRetry-After: ")) << answer.toStdString();
        }
    }
    // The guesses must follow each other quickly: if a wait ran out within the loop, one more
    // guess would be answered 401 and this count would be off. The next check makes sure that the
    // remaining answers were all 429.
    EXPECT_EQ(refused, SyncServerOptions::ForTests().FreeFailedLoginsPerPair);
    EXPECT_EQ(limited, 20 - refused);
    // Even the right password waits out the delay from that address.
    EXPECT_EQ(StatusOf(Exchange(OtherAddress, server.Port(), LoginRequest(Email, Password, "x"))), 429);

    // The owner's device, from its own address, signs in and syncs.
    a.SignIn(Email, Password);
    ASSERT_TRUE(a.client->IsSignedIn());
    SyncDevice b(QStringLiteral("Phone"), server.Address());
    b.SignIn(Email, Password);
    // The edit is made before either client runs, so it has to be kept on the first device and
    // sent once its client starts.
    a.SetTitle(QStringLiteral("t1"), QStringLiteral("still mine"));
    a.client->Start();
    b.client->Start();
    // A field holds its value as JSON text, so the expected title includes its quotes.
    EXPECT_TRUE(WaitUntil([&] { return b.Field(QStringLiteral("t1"), QStringLiteral("title")) == u"\"still mine\""; }));
}

TEST(SyncHardeningEndToEndTest, AfterARestartAnEditReachesTheOtherDeviceWithinSeconds)
{
    TempFolder folder;
    HardeningServer server(folder.Path(), SyncServerOptions::ForTests());
    SyncDevice a(QStringLiteral("Laptop"), server.Address());
    SyncDevice b(QStringLiteral("Phone"), server.Address());
    a.Register(Email, Password);
    a.SignIn(Email, Password);
    b.SignIn(Email, Password);
    a.client->Start();
    b.client->Start();
    // Both devices must have a pull waiting at the server. Otherwise the shutdown would not meet
    // held requests, which is the case that matters here.
    ASSERT_TRUE(WaitUntil([&] { return server.core->WaitingPulls() == 2; }));

    // A graceful stop as the program does it: the waiting pulls are answered 503, what is written is
    // flushed, then the process goes and a new one listens on the port. The devices drop their
    // connections after the 503; shutting down must not trip over them.
    const quint16 port = server.Port();
    // Both are static because the handler below must be a plain function pointer, so its lambda
    // can capture nothing. Messages may come from several threads, hence the lock.
    static QMutex warningsMutex;
    static QStringList warnings;
    // Qt has one handler for the whole process. This one keeps warnings and worse and drops debug
    // and information messages.
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type != QtDebugMsg && type != QtInfoMsg) {
            QMutexLocker lock(&warningsMutex);
            warnings.append(text);
        }
    });
    server.Shut();
    // Put back right after the shutdown, so that messages of the reconnecting devices are not
    // counted.
    qInstallMessageHandler(previous);
    {
        QMutexLocker lock(&warningsMutex);
        EXPECT_TRUE(warnings.isEmpty()) << warnings.join(u'\n').toStdString();
    }
    // It must be the same port, since the devices go on using the address they were given.
    server.Start(port);
    QElapsedTimer sinceRestart;
    sinceRestart.start();

    a.SetTitle(QStringLiteral("t1"), QStringLiteral("after the restart"));
    a.client->RequestSync();
    // Only the first device is told to sync; the second has to find its way back to the new server
    // by itself. The wait is much longer than the bound checked below, so that a slow run still
    // gets as far as printing its time.
    ASSERT_TRUE(WaitUntil([&] { return b.Field(QStringLiteral("t1"), QStringLiteral("title")) == u"\"after the restart\""; },
                          std::chrono::seconds(60)));
    const qint64 ms = sinceRestart.elapsed();
    std::printf("edit crossed %lld ms after the restart\n", static_cast<long long>(ms));
    // A functional bound: far below the 30 s pause a client takes after an empty page answered at once.
    EXPECT_LT(ms, 10'000);
}

TEST(SyncHardeningEndToEndTest, SlowClientsBeyondASmallCapAreTurnedAwayAndDevicesKeepSyncing)
{
    TempFolder folder;
    SyncServerOptions options = SyncServerOptions::ForTests();
    // Of the forty slow connections, 16 fit under the cap of their address and 24 do not. The 16
    // leave 32 places of the total for the devices, which come from another address.
    options.MaxConnectionsPerAddress = 16;
    options.MaxConnections = 48;
    options.RequestHeadTimeout = std::chrono::milliseconds(1500);
    HardeningServer server(folder.Path(), options);
    SyncDevice a(QStringLiteral("Laptop"), server.Address());
    SyncDevice b(QStringLiteral("Phone"), server.Address());
    a.Register(Email, Password);
    a.SignIn(Email, Password);
    b.SignIn(Email, Password);
    a.client->Start();
    b.client->Start();
    ASSERT_TRUE(WaitUntil([&] { return server.core->WaitingPulls() == 2; }));

    // Forty connections from another address, each sending a byte of its head now and then.
    std::vector<std::unique_ptr<QTcpSocket>> slow;
    for (int i = 0; i < 40; ++i) {
        slow.push_back(std::make_unique<QTcpSocket>());
        ASSERT_TRUE(slow.back()->bind(OtherAddress, 0));
        slow.back()->connectToHost(QHostAddress::LocalHost, server.Port());
        ASSERT_TRUE(slow.back()->waitForConnected(5000));
    }
    // Sized once, before the handlers are connected. They write to it by index through a
    // reference, so it must not be resized while the sockets live.
    std::vector<QByteArray> answers(slow.size());
    for (std::size_t i = 0; i < slow.size(); ++i)
        QObject::connect(slow[i].get(), &QTcpSocket::readyRead, slow[i].get(),
                         [&answers, i, s = slow[i].get()] { answers[i] += s->readAll(); });
    // Made while the slow connections still hold their places, so the edit has to pass through the
    // server beside them.
    a.SetTitle(QStringLiteral("t1"), QStringLiteral("during the flood"));
    a.client->RequestSync();

    QElapsedTimer timer;
    timer.start();
    const QByteArray head = "GET /v1/capabilities HTTP/1.1\r\nHost: x\r\n";
    // Each round sends one byte on each open connection and then pauses 200 ms. With 1500 ms for a
    // head, only about eight bytes get through before the server gives up on it.
    for (int round = 0; timer.elapsed() < 8000; ++round) {
        bool open = false;
        for (std::size_t i = 0; i < slow.size(); ++i) {
            QTcpSocket& s = *slow[i];
            if (s.state() == QAbstractSocket::ConnectedState) {
                open = true;
                s.write(head.mid(round % head.size(), 1));
                // Sends the byte at once instead of leaving it in the buffer until events are next
                // processed.
                s.flush();
            }
        }
        if (!open)
            break;
        QThread::msleep(200);
        // Without this the handlers would not run and the sockets would not learn that they were
        // closed, so the loop would go on to its time limit with no answers gathered.
        QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
    int unavailable = 0;
    int timedOut = 0;
    // Sorts the answers by status. The two exact counts below add up to forty, so together they
    // also show that no connection ended without an answer.
    for (std::size_t i = 0; i < slow.size(); ++i) {
        if (StatusOf(answers[i]) == 503) {
            ++unavailable;
            EXPECT_TRUE(answers[i].contains("\r\nRetry-After: ")) << answers[i].toStdString();
        }
        timedOut += StatusOf(answers[i]) == 408 ? 1 : 0;
    }
    EXPECT_EQ(unavailable, 40 - 16) << "over the cap of the address";
    EXPECT_EQ(timedOut, 16) << "heads that never completed";
    EXPECT_LT(timer.elapsed(), 8000) << "every slow connection was closed";
    EXPECT_TRUE(
        WaitUntil([&] { return b.Field(QStringLiteral("t1"), QStringLiteral("title")) == u"\"during the flood\""; }));
}

TEST_F(HardeningEndpointTests, AStoppingServerAnswersHeldAndLaterPullsWith503AndRetryAfter)
{
    auto capture = std::make_shared<CapturingLogger>();
    logger = capture;
    Start(SyncServerOptions::ForTests());
    Register(QStringLiteral("ada@example.org"));
    const QString token = Login(QStringLiteral("ada@example.org"), QStringLiteral("laptop"));
    // Nothing is stored yet, so with a wait given the server holds this pull open instead of
    // answering with an empty page.
    QFuture<HttpResponse> held = SendAsync("GET", QStringLiteral("/v1/sync/pull?after=0&limit=10&wait=30"), {},
                                           Bearer(token));
    // Makes sure that the pull is held before the stop; otherwise it might arrive afterwards, and
    // both requests would test the same thing.
    ASSERT_TRUE(WaitForWaitingPulls(1));
    // Stops the core only. The host goes on listening, so the later pull still gets an HTTP answer
    // rather than a refused connection.
    core->Stop();
    const HttpResponse released = Quillmere::Foundation::Async::Await(held);
    EXPECT_EQ(released.StatusCode, 503);
    EXPECT_EQ(ErrorOf(released).Error, u"unavailable");
    // Asks to wait as well, but a stopped core must refuse it instead of holding it.
    const HttpResponse later = Pull(token, 0, 10, 30);
    EXPECT_EQ(later.StatusCode, 503);
    EXPECT_EQ(later.Header("Retry-After").value_or(QByteArray()), "2");
    // Both are expected in a clean stop: information, not errors.
    using Quillmere::Foundation::LogLevel;
    // Exactly two lines are expected, one for the held pull and one for the later one. The
    // parentheses around the list keep the macro from taking the comma inside the braces as the
    // start of another argument.
    EXPECT_EQ(capture->LevelsOf(QStringLiteral("GET /v1/sync/pull 503 ")),
              (QList<LogLevel>{LogLevel::Information, LogLevel::Information}))
        << capture->Lines().join(u'\n').toStdString();
}

} // namespace
