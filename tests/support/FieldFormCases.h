// Values of the right JSON type in good and bad forms, for the fields whose form is checked beyond
// their type: order keys (the field "rank" and the member "rank" of the placements) and instants
// ("completed_at"). The operation check, the server's push refusals and the devices' pull
// refusals are each tested with these same tables. Header-only.
#pragma once

#include <QString>

#include <iterator>

namespace Quillmere::Testing::FieldForms {

struct FormCase {
    const char* Json; // the value as JSON text
    bool Good;
    const char* Name;
};

// Order keys, as the value of a "rank" field or of a placement's "rank" member.
inline const FormCase RankCases[] = {
    {R"("a0")", true, "the zero key"},
    {R"("a01")", true, "a key a device makes"},
    {R"("Zz")", true, "the integer below the zero key"},
    {R"("b00V")", true, "a two-digit integer with a fraction"},
    {R"("zzzzzzzzzzzzzzzzzzzzzzzzzzz")", true, "the largest integer"},
    {R"("A00000000000000000000000000V")", true, "a fraction of the smallest integer"},
    {R"("a0VVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVV")", true,
     "a key past the rebalancing length"},
    {R"("\u0061\u0030")", true, "an escaped key"},
    {"null", true, "no key"},
    {R"("-1")", false, "a head that is no letter"},
    {R"("")", false, "an empty key"},
    {R"(" a01")", false, "a blank before the head"},
    {R"("a")", false, "a head without its digit"},
    {R"("b0")", false, "shorter than its integer part"},
    {R"("zzzzzzzzzzzzzzzzzzzzzzzzzz")", false, "the largest head one digit short"},
    {R"("A00000000000000000000000000")", false, "the smallest integer alone"},
    {R"("a10")", false, "a fraction ending in 0"},
    {R"("a00")", false, "a fraction of one 0"},
    {R"("a1~")", false, "a character past the alphabet"},
    {R"("a1 ")", false, "a trailing blank"},
    {R"("a1\u00E9")", false, "a letter outside the alphabet"},
    {R"("a1\n")", false, "a line break"},
    {"5", false, "a number"},
};

// Completion moments ("completed_at").
inline const FormCase InstantCases[] = {
    {R"("2024-01-02T03:04:05Z")", true, "whole seconds"},
    {R"("2024-01-02T03:04:05.1234567Z")", true, "seven fraction digits"},
    {R"("2024-01-02T03:04:05.5Z")", true, "one fraction digit"},
    {R"("2024-02-29T23:59:59Z")", true, "a leap day"},
    {R"("0001-01-01T00:00:00Z")", true, "the first instant"},
    {R"("9999-12-31T23:59:59.9999999Z")", true, "the last instant"},
    {R"("2024-01-02T03:04:05+02:00")", true, "an offset"},
    {R"("2024-01-02T03:04:05.1230000-11:30")", true, "trailing fraction zeros and a negative offset"},
    {"null", true, "no moment"},
    {R"("not a time")", false, "words"},
    {R"("")", false, "empty"},
    {R"("2024-01-02")", false, "a date alone"},
    {R"("2024-01-02T03:04Z")", false, "no seconds"},
    {R"("2024-01-02 03:04:05Z")", false, "a blank for the T"},
    {R"("2024-01-02T03:04:05")", false, "no zone"},
    {R"("2024-01-02T03:04:05.Z")", false, "an empty fraction"},
    {R"("2024-01-02T03:04:05.12345678Z")", false, "eight fraction digits"},
    {R"("2023-02-29T00:00:00Z")", false, "a day that does not exist"},
    {R"("2024-01-02T24:00:00Z")", false, "hour 24"},
    {R"("2024-01-02T03:04:05+15:00")", false, "an offset past 14 hours"},
    {R"(" 2024-01-02T03:04:05Z")", false, "a leading blank"},
    {R"("2024-01-02T03:04:05Zx")", false, "text after the zone"},
    {"1704164645", false, "a number"},
};

// Where an order key or an instant is carried: entity type, field, and whether the key is the
// "rank" member of a placement object (else the value itself).
struct FormField {
    const char* Type;
    const char* Field;
    bool Placement;
};

inline const FormField RankFields[] = {
    {"area", "rank", false},
    {"tag", "rank", false},
    {"todo", "placement", true},
    {"checklist_item", "placement", true},
    {"heading", "heading_placement", true},
    {"project", "project_placement", true},
};

inline const FormField InstantFields[] = {
    {"todo", "completed_at", false},
    {"project", "completed_at", false},
};

// The field's value carrying the JSON text: the text itself, or a placement object with it as "rank".
inline QString ValueFor(const FormField& field, const char* json)
{
    const QString value = QString::fromUtf8(json);
    if (!field.Placement)
        return value;
    const QString field16 = QString::fromLatin1(field.Field);
    const QString type = QString::fromLatin1(field.Type);
    if (type == u"checklist_item")
        return QStringLiteral("{\"todo_id\":\"t1\",\"rank\":%1}").arg(value);
    if (field16 == u"heading_placement")
        return QStringLiteral("{\"project_id\":\"p1\",\"rank\":%1}").arg(value);
    if (field16 == u"project_placement")
        return QStringLiteral("{\"area_id\":null,\"rank\":%1}").arg(value);
    return QStringLiteral("{\"project_id\":null,\"heading_id\":null,\"area_id\":null,\"rank\":%1}").arg(value);
}

} // namespace Quillmere::Testing::FieldForms
