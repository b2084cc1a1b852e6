/*
 * Pins the exact JSON text that field values are written as, and the values such text reads back
 * to. Writing goes through FieldJson::Of or FieldJsonContext::Serialize and reading through
 * FieldJsonContext::Deserialize; a source link and a journal creation make the full round trip, so
 * a change on one side alone fails. Broken input is treated in two ways: ParseIso and ParseIds
 * answer with no date or an empty list, while Deserialize throws FormatException. The tests share
 * no state and can run in any order.
 */
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sync.Client/FieldJson.h"
#include "Quillmere.Tasks.Sync.Client/FieldJsonContext.h"
#include "Quillmere.Tasks.Sync.Client/TagTree.h"

#include "tests/common/TestSupport.h"

using namespace Quillmere::Tasks::Sync::Client;
using Quillmere::Foundation::Date;
using Quillmere::Foundation::FormatException;
using Quillmere::Foundation::Instant;
using Quillmere::Foundation::OffsetInstant;

namespace {

// Both texts are computed while the table is built, so an exception from Of ends the test before
// the first comparison. The name is there to tell the rows apart in a failure message.
struct JsonCase {
    const char* name;
    QString actual;
    QString expected;
};

} // namespace

TEST(FieldJson, OfWritesEveryValueKindExactly)
{
    // A default-constructed QString is null, which is written as null, while the empty literal is
    // written as two quotes. QString's own comparison treats the two as equal, so the difference
    // is checked on the JSON text.
    const QString none;
    const JsonCase cases[] = {
        {"absent text", FieldJson::Of(none), u"null"_qs},
        {"absent optional text", FieldJson::Of(std::optional<QString>()), u"null"_qs},
        {"empty text", FieldJson::Of(u""_qs), u"\"\""_qs},
        {"plain title", FieldJson::Of(u"Buy milk"_qs), u"\"Buy milk\""_qs},
        {"quote, ampersand, plus", FieldJson::Of(u"a\"b&c+d"_qs), u"\"a\\u0022b\\u0026c\\u002Bd\""_qs},
        {"apostrophe, angle brackets, grave", FieldJson::Of(u"'<>`"_qs), u"\"\\u0027\\u003C\\u003E\\u0060\""_qs},
        {"e acute", FieldJson::Of(u"caf\u00e9"_qs), u"\"caf\\u00E9\""_qs},
        {"line breaks and tab", FieldJson::Of(u"a\nb\rc\td"_qs), u"\"a\\nb\\rc\\td\""_qs},
        {"backspace, form feed, backslash", FieldJson::Of(u"\b\f\\"_qs), u"\"\\b\\f\\\\\""_qs},
        {"other control characters and DEL", FieldJson::Of(QString(QChar(1)) + QChar(0x1F) + QChar(0x7F)),
         u"\"\\u0001\\u001F\\u007F\""_qs},
        {"surrogate pair halves", FieldJson::Of(u"\U0001F600"_qs), u"\"\\uD83D\\uDE00\""_qs},
        {"slash and other printable ASCII", FieldJson::Of(u"/ ~!#$%()*,-.:;=?@[]^_{|}"_qs),
         u"\"/ ~!#$%()*,-.:;=?@[]^_{|}\""_qs},
        {"char16 literal", FieldJson::Of(u"x"), u"\"x\""_qs},
        {"true", FieldJson::Of(true), u"true"_qs},
        {"false", FieldJson::Of(false), u"false"_qs},
        {"zero", FieldJson::Of(0), u"0"_qs},
        {"negative", FieldJson::Of(-42), u"-42"_qs},
        {"int32 min", FieldJson::Of(std::int32_t{-2147483647 - 1}), u"-2147483648"_qs},
        {"optional none", FieldJson::Of(std::optional<std::int32_t>()), u"null"_qs},
        {"optional zero", FieldJson::Of(std::optional<std::int32_t>(0)), u"0"_qs},
        {"empty list", FieldJson::Of(QStringList()), u"[]"_qs},
        {"two tags", FieldJson::Of(QStringList{u"t1"_qs, u"t2"_qs}), u"[\"t1\",\"t2\"]"_qs},
        {"list with a none element", FieldJson::Of(QStringList{u"a"_qs, QString(), u"+"_qs}),
         u"[\"a\",null,\"\\u002B\"]"_qs},
        {"absent list", FieldJson::Of(std::optional<QStringList>()), u"null"_qs},
        {"inbox placement", FieldJson::Of(TodoPlacement{{}, {}, {}, u"A1"_qs}),
         u"{\"project_id\":null,\"heading_id\":null,\"area_id\":null,\"rank\":\"A1\"}"_qs},
        {"placement under a heading", FieldJson::Of(TodoPlacement{u"p"_qs, u"h"_qs, {}, u"B"_qs}),
         u"{\"project_id\":\"p\",\"heading_id\":\"h\",\"area_id\":null,\"rank\":\"B\"}"_qs},
        {"absent placement", FieldJson::Of(std::optional<TodoPlacement>()), u"null"_qs},
        {"checklist placement", FieldJson::Of(ChecklistPlacement{u"t"_qs, u"V"_qs}),
         u"{\"todo_id\":\"t\",\"rank\":\"V\"}"_qs},
        {"heading placement", FieldJson::Of(HeadingPlacement{u"p"_qs, {}}), u"{\"project_id\":\"p\",\"rank\":null}"_qs},
        {"project placement", FieldJson::Of(ProjectPlacement{{}, u"z"_qs}), u"{\"area_id\":null,\"rank\":\"z\"}"_qs},
        {"absent source link", FieldJson::Of(std::optional<SourceLink>()), u"null"_qs},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch.
    for (const auto& c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.name;
}

// The whole text is compared, so member order is part of the contract, as is writing unset members
// as null.
TEST(FieldJson, SourceLinkWritesEveryMemberInOrderWithItsOwnOffset)
{
    // Key and Category are left unset on purpose; they have to show up as null at their own places
    // in the text.
    SourceLink link;
    link.Source = u"todo"_qs;
    link.Account = u"me@example.com"_qs;
    link.AreaId = u"list-1"_qs;
    link.Id = u"item-9"_qs;
    link.Url = u"https://example.com/?a=1&b=2"_qs;
    link.Title = u"Call <Bob>"_qs;
    link.StatusName = u"notStarted"_qs;
    // 2024-03-05T14:30:00.1200000 at +02:00 (12:30:00.12 UTC)
    link.ChangedAt = OffsetInstant{Instant::FromDateAndTime(Date::FromYmd(2024, 3, 5), 12, 30, 0, 1200000), 120};
    // The stored instant is UTC and the offset is added for display: 12:30 plus 120 minutes reads
    // 14:30+02:00. The fraction counts units of 100 ns, so 1200000 is 0.12 s and its trailing
    // zeros are dropped. The plus of the offset is escaped like a plus in any other text.
    EXPECT_EQ(FieldJson::Of(link),
              u"{\"source\":\"todo\",\"account\":\"me@example.com\",\"area_id\":\"list-1\",\"id\":\"item-9\","
              "\"url\":\"https://example.com/?a=1\\u0026b=2\",\"key\":null,\"title\":\"Call \\u003CBob\\u003E\","
              "\"status_name\":\"notStarted\",\"category\":null,\"changed_at\":\"2024-03-05T14:30:00.12\\u002B02:00\"}"_qs);

    // Reading the written text must undo both the escapes and the shift to local time.
    const auto back = FieldJsonContext::Deserialize<std::optional<SourceLink>>(FieldJson::Of(link));
    // ASSERT stops the test here, because the next lines dereference the optional.
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, link);
    // Checked by itself, so that the test does not depend on whether comparing two OffsetInstant
    // values takes the offset into account.
    EXPECT_EQ(back->ChangedAt.OffsetMinutes, 120);

    // A whole second at UTC keeps no fraction point.
    SourceLink plain;
    plain.ChangedAt = OffsetInstant{Instant::FromDateAndTime(Date::FromYmd(2024, 1, 1), 0, 0, 0), 0};
    // Comparing the end alone leaves the unset members out of it. A zero offset is spelled +00:00,
    // not Z.
    EXPECT_TRUE(FieldJson::Of(plain).endsWith(u"\"changed_at\":\"2024-01-01T00:00:00\\u002B00:00\"}"_qs));
}

// Accepted text has four year digits, two month digits and two day digits, and names a day that
// exists.
TEST(FieldJson, ParseIsoAcceptsOnlyRealDatesInTheExactForm)
{
    struct Case {
        QString text;
        std::optional<Date> expected;
    };
    // 2024 is a leap year and 2023 is not, so February 29 passes in the first and fails in the
    // second. Nothing is trimmed or padded: a single-digit month, a space on either side or a time
    // after the date gives no date. Year 1 is the lowest accepted and year 0 is refused. Null and
    // empty text give no date as well.
    const Case cases[] = {
        {u"2024-02-29"_qs, Date::FromYmd(2024, 2, 29)},
        {u"0001-01-01"_qs, Date::FromYmd(1, 1, 1)},
        {u"9999-12-31"_qs, Date::FromYmd(9999, 12, 31)},
        {u"2023-02-29"_qs, std::nullopt},
        {u"2024-02-30"_qs, std::nullopt},
        {u"2024-2-01"_qs, std::nullopt},
        {u"2024-02-1"_qs, std::nullopt},
        {u" 2024-02-01"_qs, std::nullopt},
        {u"2024-02-01 "_qs, std::nullopt},
        {u"someday"_qs, std::nullopt},
        {u""_qs, std::nullopt},
        {u"0000-01-01"_qs, std::nullopt},
        {u"2024-02-01T00:00"_qs, std::nullopt},
        {QString(), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FieldJson::ParseIso(c.text), c.expected) << c.text.toStdString();
    // An absent optional takes the same way out as null text.
    EXPECT_EQ(FieldJson::ParseIso(std::optional<QString>()), std::nullopt);
}

// The first occurrence of an id fixes its place; the result is not sorted.
TEST(TagTree, ParseIdsKeepsDistinctNonEmptyStringsInOrder)
{
    struct Case {
        QString json;
        QStringList expected;
    };
    // In the first row the empty string, the second "a" and the number 5 fall away, leaving a and
    // b. Nested values are skipped whole, so "t3" inside the inner array is not collected. Text
    // that is not a complete array yields nothing at all: the unclosed array loses even the "a"
    // that was already readable.
    const Case cases[] = {
        {u"[\"a\",\"\",\"a\",5,\"b\"]"_qs, {u"a"_qs, u"b"_qs}},
        {u"[\"t2\",null,true,{\"x\":1},[\"t3\"],\"t1\"]"_qs, {u"t2"_qs, u"t1"_qs}},
        {u"[]"_qs, {}},
        {u"{\"a\":\"b\"}"_qs, {}},
        {u"tag"_qs, {}},
        {u"\"tag\""_qs, {}},
        {u"   "_qs, {}},
        {u""_qs, {}},
        {u"[\"a\""_qs, {}},
        {u"null"_qs, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TagTree::ParseIds(QStringView(c.json)), c.expected) << c.json.toStdString();
    EXPECT_EQ(TagTree::ParseIds(std::optional<QString>()), QStringList());
}

TEST(FieldJsonContext, RecordsReadBackByMemberName)
{
    // Members may come in any order, unknown ones are skipped together with their nested values,
    // and those not given stay unset. Names match by exact case: Project_Id comes after
    // project_id, so a match that ignored case would replace "p" with "ignored".
    const auto placement = FieldJsonContext::Deserialize<std::optional<TodoPlacement>>(
        u"{\"rank\":\"R\",\"extra\":[1,2],\"project_id\":\"p\",\"Project_Id\":\"ignored\"}"_qs);
    ASSERT_TRUE(placement.has_value());
    EXPECT_EQ(*placement, (TodoPlacement{u"p"_qs, {}, {}, u"R"_qs}));

    // JSON null for an optional record means no record, not a record with unset members.
    EXPECT_EQ(FieldJsonContext::Deserialize<std::optional<ChecklistPlacement>>(u"null"_qs), std::nullopt);
    EXPECT_EQ(FieldJsonContext::Deserialize<std::optional<JournalBody>>(u"{\"text\":\"x\",\"edited_at\":null}"_qs),
              (JournalBody{u"x"_qs, {}}));
    // The creation time is plain text here, so its seven fraction digits and offset survive
    // unchanged, unlike the trimmed ChangedAt of a source link.
    const JournalCreation creation{u"t"_qs, u"acc"_qs, u"change"_qs, u"2024-01-01T00:00:00.0000000+00:00"_qs};
    const QString creationJson = FieldJsonContext::Serialize(std::optional<JournalCreation>(creation));
    EXPECT_EQ(creationJson, u"{\"todo\":\"t\",\"account\":\"acc\",\"kind\":\"change\","
                            "\"created_at\":\"2024-01-01T00:00:00.0000000\\u002B00:00\"}"_qs);
    EXPECT_EQ(FieldJsonContext::Deserialize<std::optional<JournalCreation>>(creationJson), creation);

    // Leaving changed_at out keeps the default value, whereas an explicit null for it is an error,
    // as the next test shows.
    const auto link = FieldJsonContext::Deserialize<std::optional<SourceLink>>(u"{\"id\":\"x\"}"_qs);
    ASSERT_TRUE(link.has_value());
    EXPECT_EQ(link->Id, u"x"_qs);
    EXPECT_EQ(link->ChangedAt, OffsetInstant{});

    // A null element keeps its place in the list, so two entries come back.
    EXPECT_EQ(FieldJsonContext::Deserialize<std::optional<QStringList>>(u"[\"a\",null]"_qs), (QStringList{u"a"_qs, QString()}));
    EXPECT_EQ(FieldJsonContext::Deserialize<std::optional<std::int32_t>>(u"null"_qs), std::nullopt);
    EXPECT_EQ(FieldJsonContext::Deserialize<std::int32_t>(u"-7"_qs), -7);
    // isNull is needed because comparing with an empty string would also succeed for a null one.
    EXPECT_TRUE(FieldJsonContext::Deserialize<QString>(u"null"_qs).isNull());
    EXPECT_EQ(FieldJsonContext::Deserialize<QString>(u"\"\\u00E9\""_qs), u"\u00e9"_qs);
}

// The message names the expected JSON-side type and the path to the offending value: $ for the
// root, $.rank for a member and $[1] for the second element, as indexes count from zero.
TEST(FieldJsonContext, WrongTypesAndBrokenTextFailWithFormatErrors)
{
    EXPECT_THROW_MESSAGE(FieldJsonContext::Deserialize<std::optional<TodoPlacement>>(u"{\"rank\":5}"_qs),
                         FormatException, u"The JSON value could not be converted to String. Path: $.rank."_qs);
    EXPECT_THROW_MESSAGE(FieldJsonContext::Deserialize<std::optional<HeadingPlacement>>(u"[]"_qs), FormatException,
                         u"The JSON value could not be converted to HeadingPlacement. Path: $."_qs);
    EXPECT_THROW_MESSAGE(FieldJsonContext::Deserialize<std::optional<SourceLink>>(u"{\"changed_at\":\"yesterday\"}"_qs),
                         FormatException, u"The JSON value could not be converted to DateTimeOffset. Path: $.changed_at."_qs);
    EXPECT_THROW_MESSAGE(FieldJsonContext::Deserialize<std::optional<SourceLink>>(u"{\"changed_at\":null}"_qs),
                         FormatException, u"The JSON value could not be converted to DateTimeOffset. Path: $.changed_at."_qs);
    // A fraction is refused, not rounded. The next case, 2147483648, is one above the int32
    // maximum and is refused rather than wrapped.
    EXPECT_THROW_MESSAGE(FieldJsonContext::Deserialize<std::int32_t>(u"1.5"_qs), FormatException,
                         u"The JSON value could not be converted to Int32. Path: $."_qs);
    EXPECT_THROW_MESSAGE(FieldJsonContext::Deserialize<std::int32_t>(u"2147483648"_qs), FormatException,
                         u"The JSON value could not be converted to Int32. Path: $."_qs);
    // Numbers do not stand in for booleans.
    EXPECT_THROW_MESSAGE(FieldJsonContext::Deserialize<bool>(u"1"_qs), FormatException,
                         u"The JSON value could not be converted to Boolean. Path: $."_qs);
    EXPECT_THROW_MESSAGE(FieldJsonContext::Deserialize<std::optional<QStringList>>(u"[\"a\",2]"_qs), FormatException,
                         u"The JSON value could not be converted to String. Path: $[1]."_qs);
    // For text that ends early or is empty the type of the exception is checked but not its
    // message.
    EXPECT_THROW(FieldJsonContext::Deserialize<std::optional<TodoPlacement>>(u"{\"rank\":"_qs), FormatException);
    EXPECT_THROW(FieldJsonContext::Deserialize<QString>(u""_qs), FormatException);
}
