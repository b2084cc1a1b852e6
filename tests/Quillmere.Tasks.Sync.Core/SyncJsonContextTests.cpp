/*
 * Pins the JSON form of the sync messages and their printable text forms. Exact-string tests fix
 * member names, member order, escaping and the way absent values are written. Round-trip tests
 * pass what was serialized back through the reader and compare the messages, so they show loss but
 * not a change made alike on both sides. Hand-written bodies then test reading alone: the
 * variations it accepts, and the input that must end in a FormatException. The last tests cover
 * ToString, QDebug and PrintTo, where passwords and tokens are masked although the JSON carries
 * them.
 */
#include "Quillmere.Tasks.Sync.Core/HlcStamp.h"
#include "Quillmere.Tasks.Sync.Core/SyncJsonContext.h"

#include "Quillmere.Foundation/Errors.h"

#include "tests/common/TestSupport.h"

#include <QDebug>

#include <sstream>

using namespace Quillmere::Foundation;
using namespace Quillmere::Tasks::Sync::Core;

namespace {

using J = SyncJsonContext;

// Dereferences the parse result unchecked, so pass only literals that are well-formed instants.
OffsetInstant At(const char* text)
{
    return *OffsetInstant::Parse(QString::fromLatin1(text));
}

// Derives every varying part from n, so different numbers give different operations: n = 2 gives a
// stamp at 1'700'000'000'002 ms with counter 2, and entity t2. The value is itself JSON text, with
// quotes, markup characters and an emoji, so each message that holds a sample also exercises the
// escaping.
OperationDto SampleDto(int n = 1)
{
    const QString hlc = HlcStamp::Format(1'700'000'000'000 + n, n, QStringLiteral("dev"));
    // The op id is the stamp followed by the field name, which ties it to the hlc member built
    // from the same text.
    return OperationDto{hlc + QStringLiteral(":title"), QStringLiteral("dev"), hlc, QStringLiteral("todo"),
                        QStringLiteral("t%1").arg(n), QStringLiteral("title"), QStringLiteral("\"Buy <milk> & 🙂\"")};
}

TEST(SyncJsonContextTest, SnakeCaseNames)
{
    // An underscore goes before a capital that starts a new word. In HTTPServer that is only the
    // S, because a lower-case letter follows it; in Value2Go the digit stays with the word before
    // it and the G after it starts the next.
    const struct {
        const char* from;
        const char* to;
    } cases[] = {
        {"OpId", "op_id"},
        {"SupportedSchemaVersion", "supported_schema_version"},
        {"ServerTimeMs", "server_time_ms"},
        {"Hlc", "hlc"},
        {"HTTPServer", "http_server"},
        {"Seq", "seq"},
        {"Value2Go", "value2_go"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(J::SnakeCase(QString::fromLatin1(c.from)), QString::fromLatin1(c.to));
}

TEST(SyncJsonContextTest, OperationDtoCarriesTheValueAsAnEscapedString)
{
    // The value is JSON text held in a string, so its own quotes belong to the content and must
    // survive being nested in another JSON document.
    const OperationDto dto{QStringLiteral("id"), QStringLiteral("d"), QStringLiteral("h"), QStringLiteral("todo"),
                           QStringLiteral("t1"), QStringLiteral("title"), QStringLiteral("\"A\"")};
    const QString json = J::Serialize(dto);
    EXPECT_EQ(json, QStringLiteral("{\"op_id\":\"id\",\"device\":\"d\",\"hlc\":\"h\",\"entity_type\":\"todo\","
                                   "\"entity_id\":\"t1\",\"field\":\"title\",\"value\":\"\\u0022A\\u0022\"}"));
    EXPECT_EQ(J::Deserialize<OperationDto>(json), dto);
    // A cleared field travels as the string null, an absent member as JSON null.
    OperationDto cleared = dto;
    cleared.Value = QStringLiteral("null");
    // A null QString, as opposed to an empty one, is what is written as JSON null.
    cleared.EntityType = QString();
    const QString clearedJson = J::Serialize(cleared);
    // The quotes around null are the point here: without them the value would read back as absent
    // instead of cleared.
    EXPECT_TRUE(clearedJson.contains(QStringLiteral("\"value\":\"null\"")));
    EXPECT_TRUE(clearedJson.contains(QStringLiteral("\"entity_type\":null")));
    EXPECT_EQ(J::Deserialize<OperationDto>(clearedJson), cleared);
}

TEST(SyncJsonContextTest, StringsUseTheSystemEscaping)
{
    RegisterResponse r{QStringLiteral("<a&b>'+`\\\n\té🙂")};
    EXPECT_EQ(J::Serialize(r), QStringLiteral("{\"account_id\":\"\\u003Ca\\u0026b\\u003E\\u0027\\u002B\\u0060\\\\\\n\\t"
                                              "\\u00E9\\uD83D\\uDE42\"}"));
    EXPECT_EQ(J::Deserialize<RegisterResponse>(J::Serialize(r)), r);
}

TEST(SyncJsonContextTest, OperationConversionIsUnchangedBothWays)
{
    // None of these texts is a plausible id, stamp or value. The conversion must carry them over
    // as they are, without checking or normalising.
    const Operation op{QStringLiteral("odd id"), QStringLiteral("x"), QStringLiteral("not a stamp"), QString(),
                       QStringLiteral(""), QStringLiteral("Field"), QStringLiteral("{}")};
    const OperationDto dto = OperationDto::From(op);
    EXPECT_EQ(dto.OpId, op.OpId);
    // Tested with isNull because QString's own comparison treats null and empty as equal, and
    // would not notice a null that had turned into an empty text.
    EXPECT_TRUE(dto.EntityType.isNull());
    EXPECT_EQ(dto.ToOperation(), op);
}

TEST(SyncJsonContextTest, EveryMessageRoundTrips)
{
    // The third entry has a sequence number but no operation, so a null inside the list makes the
    // trip too.
    const QList<StoredOperationDto> stored = {{1, SampleDto(1)}, {2, SampleDto(2)}, {3, std::nullopt}};
    // The seven-digit fraction and the offset of two hours must both come back; a reader that kept
    // only milliseconds would lose 0.0004567 of the second.
    const DeviceDto device{QStringLiteral("dev-1"), QStringLiteral("Laptop"), At("2024-05-01T10:00:00Z"),
                           At("2024-05-02T11:30:00.1234567+02:00"), std::nullopt, true};
    // Complements the first device: a null id beside an empty name, a negative offset with
    // minutes, and a revocation time where the other has a last-seen time.
    const DeviceDto revoked{QString(), QStringLiteral(""), At("2023-01-01T00:00:00-05:30"), std::nullopt,
                            At("2024-01-01T00:00:00.5Z"), false};

    // Runs one message through both the QString and the UTF-8 pair of functions. The decay strips
    // const and the reference from the deduced type, so Deserialize is asked for the plain message
    // type.
    auto check = [](const auto& message) {
        using T = std::decay_t<decltype(message)>;
        const QString json = J::Serialize(message);
        EXPECT_EQ(J::Deserialize<T>(json), message) << json.toStdString();
        EXPECT_EQ(J::DeserializeUtf8<T>(J::SerializeUtf8(message)), message) << json.toStdString();
    };
    check(PushRequest{3, QList<OperationDto>{SampleDto(1), SampleDto(2)}});
    // A missing list and the empty list of the next case are different messages and must stay
    // different after reading.
    check(PushRequest{0, std::nullopt});
    check(PushRequest{-1, QList<OperationDto>{}});
    // The first number is 2^53 + 1, the smallest positive integer a double cannot hold. A reader
    // that went through double would return 9'007'199'254'740'992.
    check(PushResponse{9'007'199'254'740'993, 5, 2});
    check(PullResponse{stored, 42, true, 7});
    check(PullResponse{std::nullopt, 0, false, 0});
    // The two ends of the 64-bit range show that neither the sign nor the last digit is lost.
    check(SnapshotResponse{2, stored, std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min()});
    // The list mixes an ordinary text, a null one and an empty one, so list elements have to
    // accept null as well.
    check(SyncError{QStringLiteral("schema_too_new"), QStringLiteral("Update the app."), 4, 1'700'000'000'000, 300'000,
                    QStringList{QStringLiteral("a"), QString(), QStringLiteral("")}, 99});
    check(SyncError{QString(), QString(), std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt});
    // The greatest stamp stated, and an account that held none ("", present) apart from one unstated.
    check(SyncError{QStringLiteral("clock_ahead"), QStringLiteral("ahead"), std::nullopt, 1, 2, QStringList{},
                    std::nullopt, QStringLiteral("001700000000000-000042")});
    check(SyncError{QStringLiteral("clock_ahead"), QStringLiteral("ahead"), std::nullopt, 1, 2, QStringList{},
                    std::nullopt, QStringLiteral("")});
    check(RegisterRequest{QStringLiteral("me@example.test"), QStringLiteral("p\"ss")});
    check(RegisterResponse{QStringLiteral("acc-1")});
    check(LoginRequest{QStringLiteral("me@example.test"), QStringLiteral("secret"), QStringLiteral("dev-1"),
                       QStringLiteral("Ноутбук")});
    check(LoginResponse{QStringLiteral("acc-1"), QStringLiteral("dev-1"), QStringLiteral("tok.en")});
    check(DevicesResponse{QList<DeviceDto>{device, revoked}});
    check(DevicesResponse{std::nullopt});
    check(device);
    check(stored[0]);
    check(SampleDto(5));
}

TEST(SyncJsonContextTest, SyncErrorLeavesAbsentOptionalMembersOut)
{
    // GreatestStamp is not named in the initialiser and keeps its default, which is absent as
    // well.
    SyncError error{QStringLiteral("bad"), QStringLiteral("Bad."), std::nullopt, std::nullopt, std::nullopt,
                    std::nullopt, std::nullopt};
    EXPECT_EQ(J::Serialize(error), QStringLiteral("{\"error\":\"bad\",\"message\":\"Bad.\"}"));
    // An empty list that is present is written as []; only an absent one is left out.
    error.RejectedOpIds = QStringList{};
    EXPECT_EQ(J::Serialize(error), QStringLiteral("{\"error\":\"bad\",\"message\":\"Bad.\",\"rejected_op_ids\":[]}"));
    // The two texts are not optional members, so they are written as null when they hold nothing,
    // while the numbers show the order of the optional ones.
    error = SyncError{QString(), QString(), 1, 2, 3, QStringList{QStringLiteral("x")}, 4};
    EXPECT_EQ(J::Serialize(error),
              QStringLiteral("{\"error\":null,\"message\":null,\"supported_schema_version\":1,\"server_time_ms\":2,"
                             "\"max_skew_ms\":3,\"rejected_op_ids\":[\"x\"],\"compacted_through\":4}"));
    // Present but empty is a statement of its own, so the member must appear with an empty text
    // instead of vanishing.
    error.GreatestStamp = QStringLiteral("");
    EXPECT_EQ(J::Serialize(error),
              QStringLiteral("{\"error\":null,\"message\":null,\"supported_schema_version\":1,\"server_time_ms\":2,"
                             "\"max_skew_ms\":3,\"rejected_op_ids\":[\"x\"],\"compacted_through\":4,"
                             "\"greatest_stamp\":\"\"}"));
}

TEST(SyncJsonContextTest, DeviceWritesAbsentTimesAsNull)
{
    // The trailing zeros of the fraction are dropped, leaving .5, and the plus sign of the offset
    // goes through the same escaping as any other text. Unlike the optional members of SyncError,
    // an absent time here is written as null.
    const DeviceDto device{QStringLiteral("d"), QString(), At("2024-05-01T10:00:00.5000000+02:00"), std::nullopt,
                           std::nullopt, false};
    EXPECT_EQ(J::Serialize(device),
              QStringLiteral("{\"device_id\":\"d\",\"name\":null,\"registered_at\":\"2024-05-01T10:00:00.5\\u002B02:00\","
                             "\"last_seen_at\":null,\"revoked_at\":null,\"current\":false}"));
}

TEST(SyncJsonContextTest, MessagesInFixedMemberOrder)
{
    // These comparisons are on the whole text, so moving a member in a message's definition fails
    // here even where every round trip still passes.
    EXPECT_EQ(J::Serialize(PushResponse{1, 2, 3}), QStringLiteral("{\"max_seq\":1,\"accepted\":2,\"duplicates\":3}"));
    EXPECT_EQ(J::Serialize(PullResponse{QList<StoredOperationDto>{{7, std::nullopt}}, 8, true, 9}),
              QStringLiteral("{\"operations\":[{\"seq\":7,\"operation\":null}],\"next_after\":8,\"has_more\":true,"
                             "\"compacted_through\":9}"));
    // An absent list is written as null, and the empty one in the next check as [].
    EXPECT_EQ(J::Serialize(SnapshotResponse{1, std::nullopt, 2, 3}),
              QStringLiteral("{\"schema_version\":1,\"operations\":null,\"seq\":2,\"compacted_through\":3}"));
    EXPECT_EQ(J::Serialize(PushRequest{1, QList<OperationDto>{}}), QStringLiteral("{\"schema_version\":1,\"operations\":[]}"));
    EXPECT_EQ(J::Serialize(LoginRequest{QStringLiteral("e"), QStringLiteral("p"), QStringLiteral("i"), QStringLiteral("n")}),
              QStringLiteral("{\"email\":\"e\",\"password\":\"p\",\"device_id\":\"i\",\"device_name\":\"n\"}"));
    EXPECT_EQ(J::Serialize(LoginResponse{QStringLiteral("a"), QStringLiteral("d"), QStringLiteral("t")}),
              QStringLiteral("{\"account_id\":\"a\",\"device_id\":\"d\",\"token\":\"t\"}"));
    EXPECT_EQ(J::Serialize(RegisterRequest{QStringLiteral("e"), QString()}),
              QStringLiteral("{\"email\":\"e\",\"password\":null}"));
    EXPECT_EQ(J::Serialize(DevicesResponse{std::nullopt}), QStringLiteral("{\"devices\":null}"));
}

TEST(SyncJsonContextTest, ReadingIsLenientAboutNamesOrderAndNumbers)
{
    const PullResponse expected{QList<StoredOperationDto>{{5, SampleDto(1)}}, 12, true, 3};
    const QString op = J::Serialize(SampleDto(1));
    // The same page in three spellings: as the writer makes it; with other letter case and order;
    // and with blanks, unknown members at two levels and the integers given as quoted text.
    const QString bodies[] = {
        QStringLiteral("{\"operations\":[{\"seq\":5,\"operation\":%1}],\"next_after\":12,\"has_more\":true,"
                       "\"compacted_through\":3}")
            .arg(op),
        QStringLiteral("{\"NEXT_AFTER\":12,\"Compacted_Through\":3,\"HAS_MORE\":true,\"Operations\":[{\"SEQ\":5,"
                       "\"Operation\":%1}]}")
            .arg(op),
        QStringLiteral(" { \"extra\" : {\"deep\":[1,2,{}]}, \"next_after\" : \"12\", \"has_more\":true,"
                       "\"compacted_through\":\"3\",\"operations\":[{\"seq\":\"5\",\"operation\":%1,\"x\":null}] } ")
            .arg(op),
    };
    for (const QString& body : bodies)
        EXPECT_EQ(J::Deserialize<PullResponse>(body), expected) << body.toStdString();

    // Missing members take their empty values; null is accepted for texts, lists and optionals.
    EXPECT_EQ(J::Deserialize<PullResponse>(QStringLiteral("{\"next_after\":1,\"has_more\":false}")),
              (PullResponse{std::nullopt, 1, false, 0}));
    // The null list and the null number both read as absent, the same result as leaving the
    // members out.
    EXPECT_EQ(J::Deserialize<SyncError>(QStringLiteral("{\"error\":\"e\",\"max_skew_ms\":null,\"rejected_op_ids\":null}")),
              (SyncError{QStringLiteral("e"), QString(), std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                         std::nullopt}));
    // Null must read as unstated, not as a present empty text, since the two mean different things
    // for this member.
    EXPECT_FALSE(J::Deserialize<SyncError>(QStringLiteral("{\"error\":\"e\",\"greatest_stamp\":null}"))
                     .GreatestStamp.has_value());
    EXPECT_EQ(J::Deserialize<DeviceDto>(QStringLiteral("{}")), DeviceDto{});
    EXPECT_EQ(J::Deserialize<LoginResponse>(QStringLiteral("{\"token\":null,\"account_id\":\"\"}")),
              (LoginResponse{QStringLiteral(""), QString(), QString()}));
    // The comparison above may not tell null from empty, as QString's own does not, so the empty
    // account id is checked separately for not being null.
    EXPECT_FALSE(J::Deserialize<LoginResponse>(QStringLiteral("{\"account_id\":\"\"}")).AccountId.isNull());
    // A repeated member: the last one counts.
    EXPECT_EQ(J::Deserialize<PushResponse>(QStringLiteral("{\"accepted\":1,\"Accepted\":2}")).Accepted, 2);
    EXPECT_EQ(J::Deserialize<PushResponse>(QStringLiteral("{\"max_seq\":\"-9\"}")).MaxSeq, -9);
}

TEST(SyncJsonContextTest, ReadingRefusesValuesOfTheWrongKind)
{
    // Each body breaks one rule. Quoted integers are accepted elsewhere, but not when empty,
    // padded with a blank or followed by a letter; fractions and exponents are refused even where
    // the value would be whole, as in 1e3. 9223372036854775808 is one more than a 64-bit integer
    // holds. Booleans have no quoted form, and a list may not contain null in place of an object.
    const QString bodies[] = {
        QStringLiteral("{\"next_after\":null}"),
        QStringLiteral("{\"next_after\":{}}"),
        QStringLiteral("{\"next_after\":\"12a\"}"),
        QStringLiteral("{\"next_after\":\"\"}"),
        QStringLiteral("{\"next_after\":\" 12\"}"),
        QStringLiteral("{\"next_after\":1.5}"),
        QStringLiteral("{\"next_after\":1e3}"),
        QStringLiteral("{\"next_after\":9223372036854775808}"),
        QStringLiteral("{\"has_more\":\"true\"}"),
        QStringLiteral("{\"has_more\":null}"),
        QStringLiteral("{\"operations\":{}}"),
        QStringLiteral("{\"operations\":[null]}"),
        QStringLiteral("{\"operations\":[{\"seq\":1,\"operation\":{\"op_id\":5}}]}"),
        QStringLiteral("{\"operations\":[{\"seq\":1,\"operation\":[]}]}"),
        QStringLiteral("[]"),
        QStringLiteral("null"),
        QStringLiteral("{"),
        QStringLiteral(""),
    };
    for (const QString& body : bodies)
        EXPECT_THROW(J::Deserialize<PullResponse>(body), FormatException) << body.toStdString();

    // 2147483648 is 2^31, one past the 32-bit range, so this count must be refused instead of
    // wrapping to a negative number.
    EXPECT_THROW(J::Deserialize<PushResponse>(QStringLiteral("{\"accepted\":2147483648}")), FormatException);
    EXPECT_THROW(J::Deserialize<DeviceDto>(QStringLiteral("{\"registered_at\":\"yesterday\"}")), FormatException);
    EXPECT_THROW(J::Deserialize<DeviceDto>(QStringLiteral("{\"last_seen_at\":5}")), FormatException);
    EXPECT_THROW(J::Deserialize<SyncError>(QStringLiteral("{\"rejected_op_ids\":[1]}")), FormatException);
    // The byte FF never occurs in UTF-8, so the body is refused instead of being read with a
    // replacement character.
    EXPECT_THROW(J::DeserializeUtf8<RegisterResponse>(QByteArray("{\"account_id\":\"\xFF\"}")), FormatException);
    // The path uses the wire name, has_more, and not the member's name in C++.
    EXPECT_THROW_MESSAGE(J::Deserialize<PullResponse>(QStringLiteral("{\"has_more\":1}")), FormatException,
                         QStringLiteral("The JSON value could not be converted to Boolean. Path: $.has_more."));
    // List positions in the path count from zero, so the fault in the second entry is reported at
    // [1].
    EXPECT_THROW_MESSAGE(
        J::Deserialize<PullResponse>(QStringLiteral("{\"operations\":[{\"seq\":1},{\"seq\":true}]}")), FormatException,
        QStringLiteral("The JSON value could not be converted to Int64. Path: $.operations[1].seq."));
}

TEST(SyncJsonContextTest, TextFormsMaskSecrets)
{
    const LoginRequest login{QStringLiteral("me@example.test"), QStringLiteral("hunter2"), QStringLiteral("dev"),
                             QStringLiteral("Desk")};
    const LoginResponse response{QStringLiteral("acc"), QStringLiteral("dev"), QStringLiteral("bearer-XYZ")};
    const RegisterRequest reg{QStringLiteral("me@example.test"), QStringLiteral("hunter2")};

    EXPECT_EQ(login.ToString(), QStringLiteral("LoginRequest { Email = me@example.test, Password = ***, DeviceId = dev, "
                                               "DeviceName = Desk }"));
    EXPECT_EQ(response.ToString(), QStringLiteral("LoginResponse { AccountId = acc, DeviceId = dev, Token = *** }"));
    EXPECT_EQ(reg.ToString(), QStringLiteral("RegisterRequest { Email = me@example.test, Password = *** }"));
    // An empty token prints as nothing instead of as asterisks, so the text still shows whether
    // there was one.
    EXPECT_EQ((LoginResponse{QStringLiteral("a"), QString(), QString()}).ToString(),
              QStringLiteral("LoginResponse { AccountId = a, DeviceId = , Token =  }"));

    QString debugText;
    // Logging is a separate way out for a secret, so it is tested on its own beside ToString.
    QDebug(&debugText) << login << response << reg;
    std::ostringstream printed;
    // GoogleTest calls PrintTo to show a value in a failed assertion. Without masking there, a
    // failing comparison would put the password in the test log.
    PrintTo(login, &printed);
    PrintTo(response, &printed);
    PrintTo(reg, &printed);
    for (const QString& text : {debugText, QString::fromStdString(printed.str())}) {
        EXPECT_FALSE(text.contains(QStringLiteral("hunter2"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("XYZ"))) << text.toStdString();
        // Finding the asterisks proves that the messages were really printed; empty output would
        // pass the two checks above.
        EXPECT_TRUE(text.contains(QStringLiteral("***"))) << text.toStdString();
    }
    // The wire body itself carries them.
    EXPECT_TRUE(J::Serialize(login).contains(QStringLiteral("hunter2")));
}

TEST(SyncJsonContextTest, TextFormsOfOtherMessages)
{
    EXPECT_EQ((PushResponse{1, 2, 3}).ToString(), QStringLiteral("PushResponse { MaxSeq = 1, Accepted = 2, Duplicates = 3 }"));
    // An absent value prints as nothing between the equals sign and the closing brace, which is
    // why two blanks stand there.
    EXPECT_EQ((StoredOperationDto{4, std::nullopt}).ToString(), QStringLiteral("StoredOperationDto { Seq = 4, Operation =  }"));
    EXPECT_EQ((SyncError{QStringLiteral("e"), QString(), std::nullopt, 5, std::nullopt,
                         QStringList{QStringLiteral("a")}, std::nullopt})
                  .ToString(),
              QStringLiteral("SyncError { Error = e, Message = , SupportedSchemaVersion = , ServerTimeMs = 5, "
                             "MaxSkewMs = , RejectedOpIds = [a], CompactedThrough = , GreatestStamp =  }"));
}

} // namespace
