/*
 * Converts repeat rules to JSON text and back. Writing uses a fixed member order and leaves out
 * optional parts that are not set, so equal rules give equal text, which RepeatCommands relies on
 * to detect an unchanged rule. Reading checks the parsed tree member by member and gives up on the
 * whole rule when a required member is missing or a value is out of range, so callers get a
 * complete rule or none.
 */
#include "Quillmere.Tasks.Sync.Client/Commands/RepeatRuleCodec.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/Json.h"

#include <array>

namespace Quillmere::Tasks::Sync::Client::Commands {

using Tasks::Core::RepeatMode;
using Tasks::Core::RepeatRule;
using Tasks::Core::RepeatUnit;
using Foundation::Date;
using Foundation::FormatException;
using Foundation::JsonReader;
using Foundation::JsonValue;
using Foundation::JsonWriter;

namespace {

// Indexed by weekday number, Sunday 0.
constexpr std::array<QStringView, 7> DayNames = {u"sun", u"mon", u"tue", u"wed", u"thu", u"fri", u"sat"};

// The order must match the numeric values of RepeatUnit: Write indexes this table with the unit
// and Read casts the index back.
constexpr std::array<QStringView, 4> UnitNames = {u"day", u"week", u"month", u"year"};

// Folds any number into 0 to 6, negatives included: -1 becomes (-1 + 7) % 7 = 6, "sat", and 7
// becomes 0, "sun".
QStringView DayName(int weekday) { return DayNames[static_cast<std::size_t>((weekday % 7 + 7) % 7)]; }

// The match is exact, so "Mon" is not a day; a missing member gives none as well.
std::optional<int> DayNamed(const JsonValue* value)
{
    if (!value || !value->IsString())
        return std::nullopt;
    for (std::size_t i = 0; i < DayNames.size(); ++i) {
        if (value->AsString() == DayNames[i])
            return static_cast<int>(i);
    }
    return std::nullopt;
}

// An integer member: a number written as a whole literal within 32 bits. Anything else is absent.
std::optional<std::int32_t> Number(const JsonValue& object, QStringView name)
{
    const JsonValue* value = object.Find(name);
    if (!value || !value->IsIntegerLiteral())
        return std::nullopt;
    return value->AsInt32();
}

std::optional<QString> Text(const JsonValue& object, QStringView name)
{
    const JsonValue* value = object.Find(name);
    if (!value || !value->IsString())
        return std::nullopt;
    return value->AsString();
}

std::optional<Date> DateMember(const JsonValue& object, QStringView name)
{
    const auto text = Text(object, name);
    return text ? Date::ParseIso(*text) : std::nullopt;
}

// Only a JSON false counts. A missing member, true or the string "false" all leave the flag on.
bool IsFalse(const JsonValue& object, QStringView name)
{
    const JsonValue* value = object.Find(name);
    return value && value->IsBool() && !value->AsBool();
}

QString Write(const RepeatRule& rule)
{
    JsonWriter writer;
    writer.StartObject();
    writer.Name(u"mode");
    writer.String(rule.Mode == RepeatMode::AfterCompletion ? u"after_completion" : u"schedule");
    writer.Name(u"unit");
    // The remainder keeps the index inside the table for a unit value beyond the last name.
    writer.String(UnitNames[static_cast<std::size_t>(rule.Unit) % UnitNames.size()]);
    writer.Name(u"every");
    writer.Int64(rule.Interval);
    writer.Name(u"start");
    writer.String(rule.Start.ToIso());
    if (!rule.Weekdays.isEmpty()) {
        writer.Name(u"days");
        writer.StartArray();
        for (int day : rule.WeekdaysInOrder())
            writer.String(DayName(day));
        writer.EndArray();
    }
    if (rule.MonthDay) {
        writer.Name(u"month_day");
        writer.Int64(*rule.MonthDay);
    }
    // Written as a pair or not at all, since Read rejects a week without a weekday.
    if (rule.WeekOfMonth && rule.Weekday) {
        writer.Name(u"week_of_month");
        writer.Int64(*rule.WeekOfMonth);
        writer.Name(u"weekday");
        writer.String(DayName(*rule.Weekday));
    }
    if (rule.EndAfter || rule.EndOn) {
        writer.Name(u"ends");
        writer.StartObject();
        // When both ends are set, the count wins and the end date is not written.
        if (rule.EndAfter) {
            writer.Name(u"after");
            writer.Int64(*rule.EndAfter);
        } else {
            writer.Name(u"on");
            writer.String(rule.EndOn->ToIso());
        }
        writer.EndObject();
    }
    // Both flags default to on when read, so only an off flag needs writing.
    if (!rule.Reminders) {
        writer.Name(u"reminders");
        writer.Bool(false);
    }
    if (!rule.Deadlines) {
        writer.Name(u"deadlines");
        writer.Bool(false);
    }
    writer.EndObject();
    return writer.Take();
}

std::optional<RepeatRule> Read(const JsonValue& root)
{
    if (!root.IsObject())
        return std::nullopt;

    RepeatRule rule;
    const auto mode = Text(root, u"mode");
    // An absent mode equals neither name and so ends in the rejecting branch.
    if (mode == u"schedule")
        rule.Mode = RepeatMode::Schedule;
    else if (mode == u"after_completion")
        rule.Mode = RepeatMode::AfterCompletion;
    else
        return std::nullopt;

    const auto unit = Text(root, u"unit");
    bool unitFound = false;
    for (std::size_t i = 0; unit && i < UnitNames.size(); ++i) {
        if (*unit == UnitNames[i]) {
            rule.Unit = static_cast<RepeatUnit>(i);
            unitFound = true;
        }
    }
    if (!unitFound)
        return std::nullopt;

    const auto every = Number(root, u"every");
    if (!every || *every < 1)
        return std::nullopt;
    rule.Interval = *every;

    const auto start = DateMember(root, u"start");
    if (!start)
        return std::nullopt;
    rule.Start = *start;

    // A days member that is not an array is ignored, but one unknown name inside the array rejects
    // the whole rule.
    if (const JsonValue* days = root.Find(u"days"); days && days->IsArray()) {
        for (const JsonValue& element : days->Elements()) {
            const auto day = DayNamed(&element);
            if (!day)
                return std::nullopt;
            rule.Weekdays.append(*day);
        }
    }

    if (const auto monthDay = Number(root, u"month_day")) {
        // Accepts -1 and 1 to 31, so 0 and 32 reject the rule. A member that is not a whole number
        // counts as absent and rejects nothing.
        if (*monthDay != -1 && (*monthDay < 1 || *monthDay > 31))
            return std::nullopt;
        rule.MonthDay = *monthDay;
    }

    if (const auto week = Number(root, u"week_of_month")) {
        const auto weekday = DayNamed(root.Find(u"weekday"));
        // A weekday on its own, without week_of_month, is never looked at.
        if (!weekday || (*week != -1 && (*week < 1 || *week > 5)))
            return std::nullopt;
        rule.WeekOfMonth = *week;
        rule.Weekday = *weekday;
    }

    // An ends object must hold a usable limit: {} rejects the rule, and so does an after of 0. The
    // on date is read only when after is absent or not a whole number.
    if (const JsonValue* ends = root.Find(u"ends"); ends && ends->IsObject()) {
        if (const auto after = Number(*ends, u"after")) {
            if (*after < 1)
                return std::nullopt;
            rule.EndAfter = *after;
        } else {
            const auto on = DateMember(*ends, u"on");
            if (!on)
                return std::nullopt;
            rule.EndOn = *on;
        }
    }

    rule.Reminders = !IsFalse(root, u"reminders");
    rule.Deadlines = !IsFalse(root, u"deadlines");
    return rule;
}

} // namespace

QString RepeatRuleCodec::ToJson(const std::optional<RepeatRule>& rule)
{
    if (!rule)
        throw Foundation::ArgumentNullException(QStringLiteral("rule"));
    return Write(*rule);
}

std::optional<RepeatRule> RepeatRuleCodec::Parse(const QString& json)
{
    // Blank text is the normal form of "no rule" from RepeatInstances::State, so it is answered
    // without the parser. The JSON text null does parse, but Read turns it away because it is not
    // an object.
    if (json.trimmed().isEmpty())
        return std::nullopt;
    JsonValue root;
    try {
        root = JsonReader::Parse(json);
    } catch (const FormatException&) {
        return std::nullopt;
    }
    return Read(root);
}

} // namespace Quillmere::Tasks::Sync::Client::Commands
