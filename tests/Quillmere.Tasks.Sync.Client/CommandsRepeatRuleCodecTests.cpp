/*
 * Checks the conversion between a RepeatRule and its JSON text in both directions. Writing is
 * compared character by character, so member order and the omission of default values are part of
 * the format. Reading sorts its input into three outcomes: a full rule, a rule in which an
 * unusable optional member is passed over, and no rule at all. Rule() and Base() describe the same
 * simple rule as text and as an object, so a test can add one member to the text and make the
 * matching edit to the object. The last test joins both directions and shows what is lost on the
 * way.
 */
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sync.Client/Commands/RepeatRuleCodec.h"

#include "tests/common/TestSupport.h"

using namespace Quillmere::Tasks::Sync::Client::Commands;
using Quillmere::Foundation::ArgumentNullException;
using Quillmere::Foundation::Date;
using Quillmere::Tasks::Core::RepeatMode;
using Quillmere::Tasks::Core::RepeatRule;
using Quillmere::Tasks::Core::RepeatUnit;

namespace {

// A valid rule with the given extra members (each written as ,"name":value).
QString Rule(const QString& extra = QString())
{
    // Holds the four members a rule cannot do without. The extra text lands just before the
    // closing brace, so it must bring its own leading comma; an extra of a lone brace ends the
    // object early and leaves one brace too many.
    return u"{\"mode\":\"schedule\",\"unit\":\"week\",\"every\":1,\"start\":\"2025-03-05\""_qs + extra + u"}"_qs;
}

// The object form of Rule() with no extra, to be changed together with it. Both flags are true
// because that is what reading gives when the text does not mention them.
RepeatRule Base()
{
    RepeatRule rule;
    rule.Mode = RepeatMode::Schedule;
    rule.Unit = RepeatUnit::Week;
    rule.Interval = 1;
    rule.Start = Date::FromYmd(2025, 3, 5);
    rule.Reminders = true;
    rule.Deadlines = true;
    return rule;
}

} // namespace

TEST(CommandsRepeatRuleCodecTest, WritesTheDocumentedExample)
{
    RepeatRule rule = Base();
    rule.Interval = 2;
    // Weekdays are numbers with 0 for sun, so 5 is fri and 1 is mon. The text lists mon first, not
    // in the order held here.
    rule.Weekdays = {5, 1};
    rule.EndAfter = 10;
    rule.EndOn = Date::FromYmd(2026, 1, 1); // not written: an end count wins
    // A flag is written only when it is false. Deadlines stays true from Base() and therefore does
    // not show up in the text.
    rule.Reminders = false;
    EXPECT_EQ(RepeatRuleCodec::ToJson(rule),
              u"{\"mode\":\"schedule\",\"unit\":\"week\",\"every\":2,\"start\":\"2025-03-05\",\"days\":[\"mon\",\"fri\"],"
              u"\"ends\":{\"after\":10},\"reminders\":false}"_qs);
}

TEST(CommandsRepeatRuleCodecTest, WritesEveryOptionalMemberInOrderOnlyWhenPresent)
{
    RepeatRule rule = Base();
    rule.Mode = RepeatMode::AfterCompletion;
    rule.Unit = RepeatUnit::Month;
    // The value -1 is valid here and is written as it stands. Month day and week of the month may
    // both be present; the writer does not choose between them as it does between the two kinds of
    // end.
    rule.MonthDay = -1;
    rule.WeekOfMonth = 2;
    rule.Weekday = 0;
    rule.EndOn = Date::FromYmd(2025, 12, 31);
    rule.Deadlines = false;
    EXPECT_EQ(RepeatRuleCodec::ToJson(rule),
              u"{\"mode\":\"after_completion\",\"unit\":\"month\",\"every\":1,\"start\":\"2025-03-05\",\"month_day\":-1,"
              u"\"week_of_month\":2,\"weekday\":\"sun\",\"ends\":{\"on\":\"2025-12-31\"},\"deadlines\":false}"_qs);

    // Plain rule: no days, no flags; a weekday without a week of the month is not written.
    RepeatRule plain = Base();
    plain.Unit = RepeatUnit::Year;
    plain.Weekday = 3;
    EXPECT_EQ(RepeatRuleCodec::ToJson(plain),
              u"{\"mode\":\"schedule\",\"unit\":\"year\",\"every\":1,\"start\":\"2025-03-05\"}"_qs);
    // The writer takes an optional rule, and an empty one throws instead of producing the text
    // null.
    EXPECT_THROW_MESSAGE(RepeatRuleCodec::ToJson(std::nullopt), ArgumentNullException, u"Value cannot be null."_qs);
}

TEST(CommandsRepeatRuleCodecTest, TextsThatAreNotARuleGiveNone)
{
    // Names must match in case, so Schedule, Week and Mon are all refused. The interval has to be
    // written as a plain whole number of at least 1: 2.0 and 1e1 fail despite being whole, and
    // 2147483648 is one more than a 32-bit integer holds. Month days run from 1 to 31 or are -1,
    // and a week of the month needs a valid weekday beside it.
    const QString invalid[] = {
        QString(), u""_qs, u"   "_qs, u"null"_qs, u"[]"_qs, u"42"_qs, u"{"_qs, u"\"x\""_qs, u"{}"_qs,
        // mode and unit
        u"{\"unit\":\"week\",\"every\":1,\"start\":\"2025-03-05\"}"_qs,
        u"{\"mode\":\"Schedule\",\"unit\":\"week\",\"every\":1,\"start\":\"2025-03-05\"}"_qs,
        u"{\"mode\":\"weekly\",\"unit\":\"week\",\"every\":1,\"start\":\"2025-03-05\"}"_qs,
        u"{\"mode\":\"schedule\",\"every\":1,\"start\":\"2025-03-05\"}"_qs,
        u"{\"mode\":\"schedule\",\"unit\":\"Week\",\"every\":1,\"start\":\"2025-03-05\"}"_qs,
        u"{\"mode\":\"schedule\",\"unit\":\"fortnight\",\"every\":1,\"start\":\"2025-03-05\"}"_qs,
        // every
        u"{\"mode\":\"schedule\",\"unit\":\"week\",\"every\":0,\"start\":\"2025-03-05\"}"_qs,
        u"{\"mode\":\"schedule\",\"unit\":\"week\",\"every\":\"2\",\"start\":\"2025-03-05\"}"_qs,
        u"{\"mode\":\"schedule\",\"unit\":\"week\",\"every\":2.5,\"start\":\"2025-03-05\"}"_qs,
        u"{\"mode\":\"schedule\",\"unit\":\"week\",\"every\":2.0,\"start\":\"2025-03-05\"}"_qs,
        u"{\"mode\":\"schedule\",\"unit\":\"week\",\"every\":1e1,\"start\":\"2025-03-05\"}"_qs,
        u"{\"mode\":\"schedule\",\"unit\":\"week\",\"every\":2147483648,\"start\":\"2025-03-05\"}"_qs,
        u"{\"mode\":\"schedule\",\"unit\":\"week\",\"every\":-3,\"start\":\"2025-03-05\"}"_qs,
        u"{\"mode\":\"schedule\",\"unit\":\"week\",\"start\":\"2025-03-05\"}"_qs,
        // start
        u"{\"mode\":\"schedule\",\"unit\":\"week\",\"every\":1,\"start\":\"2025-3-5\"}"_qs,
        u"{\"mode\":\"schedule\",\"unit\":\"week\",\"every\":1,\"start\":\"2025-02-30\"}"_qs,
        u"{\"mode\":\"schedule\",\"unit\":\"week\",\"every\":1,\"start\":\" 2025-03-05\"}"_qs,
        u"{\"mode\":\"schedule\",\"unit\":\"week\",\"every\":1}"_qs,
        // days, month day, week of month, ends
        Rule(u",\"days\":[\"mon\",\"xyz\"]"_qs), Rule(u",\"days\":[\"mon\",null]"_qs), Rule(u",\"days\":[\"mon\",1]"_qs),
        Rule(u",\"days\":[\"Mon\"]"_qs), Rule(u",\"days\":[[\"mon\"]]"_qs),
        Rule(u",\"month_day\":0"_qs), Rule(u",\"month_day\":32"_qs), Rule(u",\"month_day\":-2"_qs),
        Rule(u",\"week_of_month\":2"_qs), Rule(u",\"week_of_month\":2,\"weekday\":\"Mon\""_qs),
        Rule(u",\"week_of_month\":6,\"weekday\":\"mon\""_qs), Rule(u",\"week_of_month\":0,\"weekday\":\"mon\""_qs),
        Rule(u",\"ends\":{\"after\":0}"_qs), Rule(u",\"ends\":{}"_qs), Rule(u",\"ends\":{\"on\":\"soon\"}"_qs),
        Rule(u",\"ends\":{\"after\":\"3\"}"_qs),
        Rule(u"}"_qs), // trailing garbage
    };
    for (const QString& text : invalid) {
        // Names the text in the failure message, since all of them share one assertion.
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(RepeatRuleCodec::Parse(text), std::nullopt);
    }
}

TEST(CommandsRepeatRuleCodecTest, ReadsOptionalMembersByTheirKind)
{
    // The function edits a copy of Base() into the rule expected for the extra text. An empty
    // function means the member is passed over and the rule stays as it was.
    struct Case {
        QString extra;
        std::function<void(RepeatRule&)> expect;
    };
    // An optional member of the wrong kind is ignored, while one of the right kind with a bad
    // value spoils the whole rule: month_day 5.0 is skipped here, but 32 gives no rule in the test
    // above. An end count of 3 wins, so the unreadable date beside it does no harm; 2.0 is not
    // taken as a count, and the date is used instead. When the week of the month is skipped, its
    // weekday goes too.
    const Case cases[] = {
        {u""_qs, [](RepeatRule&) {}},
        {u",\"days\":\"mon\""_qs, [](RepeatRule&) {}},
        {u",\"days\":[\"fri\",\"mon\",\"fri\"]"_qs, [](RepeatRule& r) { r.Weekdays = {5, 1, 5}; }},
        {u",\"month_day\":-1"_qs, [](RepeatRule& r) { r.MonthDay = -1; }},
        {u",\"month_day\":31"_qs, [](RepeatRule& r) { r.MonthDay = 31; }},
        {u",\"month_day\":\"5\""_qs, [](RepeatRule&) {}},
        {u",\"month_day\":5.0"_qs, [](RepeatRule&) {}},
        {u",\"week_of_month\":5,\"weekday\":\"fri\""_qs, [](RepeatRule& r) { r.WeekOfMonth = 5; r.Weekday = 5; }},
        {u",\"week_of_month\":-1,\"weekday\":\"sat\""_qs, [](RepeatRule& r) { r.WeekOfMonth = -1; r.Weekday = 6; }},
        {u",\"weekday\":\"fri\""_qs, [](RepeatRule&) {}},
        {u",\"week_of_month\":1e0,\"weekday\":\"fri\""_qs, [](RepeatRule&) {}},
        {u",\"ends\":{\"after\":3,\"on\":\"never\"}"_qs, [](RepeatRule& r) { r.EndAfter = 3; }},
        {u",\"ends\":{\"on\":\"2025-06-01\"}"_qs, [](RepeatRule& r) { r.EndOn = Date::FromYmd(2025, 6, 1); }},
        {u",\"ends\":{\"after\":2.0,\"on\":\"2025-06-01\"}"_qs, [](RepeatRule& r) { r.EndOn = Date::FromYmd(2025, 6, 1); }},
        {u",\"ends\":\"never\""_qs, [](RepeatRule&) {}},
        {u",\"reminders\":\"no\",\"deadlines\":0"_qs, [](RepeatRule&) {}},
        {u",\"reminders\":false"_qs, [](RepeatRule& r) { r.Reminders = false; }},
        {u",\"deadlines\":false,\"reminders\":true"_qs, [](RepeatRule& r) { r.Deadlines = false; }},
        {u",\"colour\":\"red\",\"x\":{\"y\":[1,2]}"_qs, [](RepeatRule&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra.toStdString());
        RepeatRule expected = Base();
        c.expect(expected);
        const auto read = RepeatRuleCodec::Parse(Rule(c.extra));
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(*read, expected);
        EXPECT_EQ(read->Weekdays, expected.Weekdays); // repetitions and order stay as they come
    }
}

TEST(CommandsRepeatRuleCodecTest, MembersAreReadInAnyOrderAndAfterCompletionIsRecognised)
{
    // Spaces around the object, the colons and the commas are allowed, unlike the space inside the
    // start date in the invalid list. The date is a real leap day, which must be accepted.
    const auto rule = RepeatRuleCodec::Parse(
        u" { \"every\" : 3 , \"start\":\"2024-02-29\", \"unit\":\"day\", \"mode\":\"after_completion\" } "_qs);
    ASSERT_TRUE(rule.has_value());
    EXPECT_EQ(rule->Mode, RepeatMode::AfterCompletion);
    EXPECT_EQ(rule->Unit, RepeatUnit::Day);
    EXPECT_EQ(rule->Interval, 3);
    EXPECT_EQ(rule->Start, Date::FromYmd(2024, 2, 29));
}

TEST(CommandsRepeatRuleCodecTest, RoundTripsRulesWithinTheRanges)
{
    std::vector<RepeatRule> rules;
    // Casts 0 to 3 to the unit, so each pass has its own unit, and spreads the optional members
    // over the passes.
    for (int unit = 0; unit < 4; ++unit) {
        RepeatRule rule = Base();
        rule.Unit = static_cast<RepeatUnit>(unit);
        rule.Mode = unit % 2 ? RepeatMode::AfterCompletion : RepeatMode::Schedule;
        // The last pass uses the largest 32-bit value, the upper end of what the reader accepts
        // for the interval.
        rule.Interval = unit == 3 ? 2147483647 : unit + 1;
        // Covers both ends of the date range, which have to survive the text form as well.
        rule.Start = unit == 2 ? Date::MaxValue() : Date::MinValue();
        rule.Weekdays = unit == 1 ? QList<int>{0, 6, 3, 3} : QList<int>{};
        rule.MonthDay = unit == 2 ? std::optional<int>(-1) : std::nullopt;
        rule.WeekOfMonth = unit == 2 ? std::optional<int>(-1) : std::nullopt;
        rule.Weekday = unit == 2 ? std::optional<int>(4) : std::nullopt;
        // The count is set on pass 0 and the end date on pass 3, never together, because a rule
        // with both would not come back equal.
        rule.EndAfter = unit == 0 ? std::optional<std::int32_t>(1) : std::nullopt;
        rule.EndOn = unit == 3 ? std::optional<Date>(Date::FromYmd(2030, 1, 1)) : std::nullopt;
        // With the next line this gives all four combinations of the two flags: both true, only
        // deadlines, only reminders, both false.
        rule.Reminders = unit % 2 == 0;
        rule.Deadlines = unit < 2;
        rules.push_back(rule);
    }
    for (const RepeatRule& rule : rules) {
        const QString json = RepeatRuleCodec::ToJson(rule);
        SCOPED_TRACE(json.toStdString());
        const auto back = RepeatRuleCodec::Parse(json);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, rule);
        // Writing the rule once more must give the same text, a check that does not depend on how
        // RepeatRule defines equality.
        EXPECT_EQ(RepeatRuleCodec::ToJson(*back), json);
    }

    // What does not survive: a lone weekday or week of the month, and an end date beside an end count.
    RepeatRule lossy = Base();
    // There is no weekday here, so the writer has to leave this out. Written alone it would make
    // the reader refuse the whole text, as the invalid list shows.
    lossy.WeekOfMonth = 3;
    lossy.EndAfter = 4;
    lossy.EndOn = Date::FromYmd(2025, 9, 1);
    // Only the end count of 4 is left on top of the base rule; the week of the month and the end
    // date are gone.
    RepeatRule expected = Base();
    expected.EndAfter = 4;
    EXPECT_EQ(RepeatRuleCodec::Parse(RepeatRuleCodec::ToJson(lossy)), expected);
}
