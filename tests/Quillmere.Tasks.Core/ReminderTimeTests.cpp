/*
 * Checks how typed text is read as a time of day and given back as 24-hour "HH:mm" text, or as
 * nothing when it cannot be read. Forms that hold in every culture are tried first, then the
 * formats of the culture passed in. The tests cover these two stages in turn and end with a null
 * culture.
 */
#include "Quillmere.Tasks.Core/ReminderTime.h"

#include "Quillmere.Foundation/Culture.h"
#include "Quillmere.Foundation/Errors.h"

#include "tests/common/TestSupport.h"

#include <optional>
#include <vector>

using Quillmere::Foundation::ArgumentNullException;
using Quillmere::Foundation::Culture;
using Quillmere::Tasks::Core::ReminderTime;

namespace {

// Wraps the text in an optional so that a table can hold expected times and std::nullopt in the
// same column.
std::optional<QString> Time(const char* text)
{
    return QString::fromUtf8(text);
}

TEST(ReminderTimeTest, ReadsTheCultureNeutralForms)
{
    struct Case {
        const char* text;
        std::optional<QString> time;
    };
    // "\xD9\xA9" is ARABIC-INDIC DIGIT NINE: only ASCII digits count.
    const std::vector<Case> cases{
        {"9", Time("09:00")},      {"23", Time("23:00")},       {"0", Time("00:00")},       {"930", Time("09:30")},
        {"0745", Time("07:45")},   {"1230", Time("12:30")},     {"2359", Time("23:59")},    {"9:30", Time("09:30")},
        {"09:30", Time("09:30")},  {"  21:05 ", Time("21:05")}, {"9:30 PM", Time("21:30")}, {"9:30 am", Time("09:30")},
        {"9:30pm", Time("21:30")}, {"9PM", Time("21:00")},      {"9 pm", Time("21:00")},    {"12 AM", Time("00:00")},
        {"12 PM", Time("12:00")},  {"12:15am", Time("00:15")},  {"25:00", std::nullopt},    {"24:00", std::nullopt},
        {"2400", std::nullopt},    {"960", std::nullopt},       {"9:60", std::nullopt},     {"9:5", std::nullopt},
        {"13 PM", std::nullopt},   {"9  PM", std::nullopt},     {"12345", std::nullopt},    {"abc", std::nullopt},
        {"9:30 XM", std::nullopt}, {"-9", std::nullopt},        {"\xD9\xA9", std::nullopt}, {"", std::nullopt},
        {"   ", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ReminderTime::Parse(QString::fromUtf8(c.text), &Culture::Invariant()), c.time);
    }
    EXPECT_EQ(ReminderTime::Parse(QString(), &Culture::Invariant()), std::nullopt);
}

TEST(ReminderTimeTest, FallsBackToTheCulturesOwnFormats)
{
    struct Case {
        const char* culture;
        const char* text;
        std::optional<QString> time;
    };
    // The rows with seconds match no neutral form, so they show that the culture's formats are
    // reached. "21.30" fits neither stage for de-DE.
    const std::vector<Case> cases{
        // seconds are dropped
        {"de-DE", "21:30:15", Time("21:30")},
        {"ru-RU", "9:30:59", Time("09:30")},
        {"en-US", "9:30:15 PM", Time("21:30")},
        {"es-ES", "7:05:00", Time("07:05")},
        // the neutral forms come first in every culture
        {"fr-FR", "9PM", Time("21:00")},
        {"de-DE", "930", Time("09:30")},
        {"de-DE", "21.30", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.culture) + " " + c.text);
        const Culture* culture = Culture::Find(QString::fromUtf8(c.culture));
        // Stops here if the culture is unknown, since Parse refuses a null culture with an
        // exception.
        ASSERT_NE(culture, nullptr);
        EXPECT_EQ(ReminderTime::Parse(QString::fromUtf8(c.text), culture), c.time);
    }
    // The invariant culture has a fallback stage as well, so seconds are accepted and dropped
    // there too.
    EXPECT_EQ(ReminderTime::Parse(QStringLiteral("21:30:15"), &Culture::Invariant()), Time("21:30"));
}

TEST(ReminderTimeTest, AbsentCultureIsAnArgumentError)
{
    try {
        ReminderTime::Parse(QStringLiteral("9:30"), nullptr);
        ADD_FAILURE() << "accepted an absent culture";
    } catch (const ArgumentNullException& e) {
        EXPECT_EQ(e.ParamName(), QStringLiteral("culture"));
    }
}

} // namespace
