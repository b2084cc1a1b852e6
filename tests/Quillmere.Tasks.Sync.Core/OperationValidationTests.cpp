// The operation check shared by the server and the devices: values of another form than their
// field's are refused, with the field named. (What a device's store fails on is compared with the
// store itself in the sync server's tests.)
#include "Quillmere.Tasks.Sync.Core/HlcStamp.h"
#include "Quillmere.Tasks.Sync.Core/OperationValidation.h"

#include "tests/common/TestSupport.h"
#include "tests/support/FieldFormCases.h"

using namespace Quillmere::Tasks::Sync::Core;

namespace {

// Each field's form: a table of values the store's writers produce (they pass) and values of
// another form (refused, the reason naming the field).
TEST(OperationValidationTests, AValueNotOfItsFieldsFormIsRefused)
{
    struct Case {
        const char* Type;
        const char* Field;
        const char* Value;
        bool Refused;
    };
    const Case cases[] = {
        {"todo", "status", "\"open\"", false},
        {"todo", "status", "\"canceled\"", false},
        {"todo", "status", "5", true},
        {"todo", "status", "\"done\"", true},
        {"todo", "status", "\"Open\"", true},
        {"project", "status", "true", true},
        {"todo", "trashed", "false", false},
        {"todo", "trashed", "\"yes\"", true},
        {"todo", "trashed", "1", true},
        {"checklist_item", "checked", "\"true\"", true},
        {"journal_entry", "hidden", "0", true},
        {"area", "rank", "\"a1\"", false},
        {"area", "rank", "{\"a\":1}", true},
        {"tag", "rank", "[\"a\"]", true},
        {"todo", "title", "\"\"", false},
        {"todo", "title", "null", false},
        {"todo", "title", "true", true},
        {"todo", "notes", "\"line\\nline\"", false},
        {"todo", "notes", "[]", true},
        {"todo", "when_date", "\"2024-02-29\"", false},
        {"todo", "when_date", "\"someday\"", false},
        {"todo", "when_date", "null", false},
        {"todo", "when_date", "20240229", true},
        {"todo", "when_date", "\"2023-02-29\"", true},
        {"todo", "when_date", "\"2024-2-9\"", true},
        {"project", "when_date", "\"tomorrow\"", true},
        {"todo", "deadline", "\"2024-12-31\"", false},
        {"todo", "deadline", "\"someday\"", true},
        {"project", "deadline_dismissed", "1", true},
        {"todo", "reminder", "\"09:30\"", false},
        {"todo", "reminder", "930", true},
        {"todo", "completed_at", "\"2024-01-02T03:04:05.1234567Z\"", false},
        {"todo", "completed_at", "1704164645", true},
        {"todo", "tags", "[]", false},
        {"todo", "tags", "[\"t1\",null,\"t2\"]", false},
        {"area", "tags", "null", false},
        {"todo", "tags", "\"t1\"", true},
        {"todo", "tags", "[1,2]", true},
        {"todo", "tags", "[{\"id\":\"t1\"}]", true},
        {"todo", "occurrence", "0", false},
        {"todo", "occurrence", "3", false},
        {"todo", "occurrence", "null", false},
        {"todo", "occurrence", "-1", true},
        {"todo", "occurrence", "1.5", true},
        {"todo", "occurrence", "\"1\"", true},
        {"todo", "series_id", "\"s1\"", false},
        {"todo", "series_id", "7", true},
        {"tag", "parent_id", "{}", true},
        {"tag", "shortcut", "null", false},
        {"area", "icon", "false", true},
        {"todo", "repeat_rule", "{\"type\":\"daily\"}", false},
        {"todo", "repeat_rule", "null", false},
        {"todo", "repeat_rule", "\"daily\"", true},
        {"todo", "source_link", "[]", true},
        {"todo", "placement", "{\"project_id\":null,\"heading_id\":null,\"area_id\":null,\"rank\":\"a0\"}", false},
        {"todo", "placement", "{\"project_id\":\"p\",\"rank\":5}", true},
        {"todo", "placement", "{\"area_id\":{},\"rank\":\"a\"}", true},
        {"todo", "placement", "\"p1\"", true},
        {"heading", "heading_placement", "{\"project_id\":\"p\",\"rank\":\"a0\"}", false},
        {"heading", "heading_placement", "{\"project_id\":true,\"rank\":\"a\"}", true},
        {"project", "project_placement", "[\"a\"]", true},
        {"journal_entry", "entry", "{\"todo\":\"t\",\"change\":{\"a\":1}}", false},
        {"account", "schema_version", "2", false},
    };
    int n = 0;
    for (const Case& c : cases) {
        const QString hlc = HlcStamp::Format(1'700'000'000'000, ++n, QStringLiteral("remote000001"));
        const Operation op{hlc + u':' + QString::fromLatin1(c.Field),
                           QStringLiteral("remote000001"),
                           hlc,
                           QString::fromLatin1(c.Type),
                           QStringLiteral("e%1").arg(n),
                           QString::fromLatin1(c.Field),
                           QString::fromUtf8(c.Value)};
        const std::optional<QString> reason = OperationValidation::Check(op);
        EXPECT_EQ(reason.has_value(), c.Refused) << c.Type << "." << c.Field << " " << c.Value;
        if (reason) {
            EXPECT_TRUE(reason->contains(u'"' + QString::fromLatin1(c.Field) + u'"'))
                << c.Field << ": " << reason->toStdString();
        }
    }
}

// Order keys and instants of the right JSON type are held to their form as well: a key Rank cannot
// order, wherever a key is carried, and a completion moment that is not an instant are refused with
// the field named; null stays allowed.
TEST(OperationValidationTests, OrderKeysAndInstantsAreHeldToTheirForm)
{
    using namespace Quillmere::Testing::FieldForms;
    int n = 0;
    const auto check = [&n](const char* type, const char* field, const QString& value, bool good, const char* name) {
        const QString hlc = HlcStamp::Format(1'700'000'000'000, ++n, QStringLiteral("remote000001"));
        const QString fieldName = QString::fromLatin1(field);
        const Operation op{hlc + u':' + fieldName,
                           QStringLiteral("remote000001"),
                           hlc,
                           QString::fromLatin1(type),
                           QStringLiteral("e%1").arg(n),
                           fieldName,
                           value};
        const std::optional<QString> reason = OperationValidation::Check(op);
        EXPECT_EQ(reason.has_value(), !good) << type << "." << field << ": " << name;
        if (reason) {
            EXPECT_TRUE(reason->contains(u'"' + fieldName + u'"')) << reason->toStdString();
        }
    };
    for (const FormField& field : RankFields)
        for (const FormCase& c : RankCases)
            check(field.Type, field.Field, ValueFor(field, c.Json), c.Good, c.Name);
    for (const FormField& field : InstantFields)
        for (const FormCase& c : InstantCases)
            check(field.Type, field.Field, ValueFor(field, c.Json), c.Good, c.Name);
    // Another member of a placement is no order key; of repeated "rank" members the last counts.
    check("todo", "placement", QStringLiteral(R"({"project_id":"-1","rank":"a0"})"), true, "an id like a bad key");
    check("todo", "placement", QStringLiteral(R"({"rank":"-1","rank":"a0"})"), true, "repeated rank, last good");
    check("todo", "placement", QStringLiteral(R"({"rank":"a0","rank":""})"), false, "repeated rank, last empty");
    // A placement without a "rank" member places the row without a key.
    check("todo", "placement", QStringLiteral(R"({"project_id":"p1"})"), true, "no rank member");
}

// The refusal of a completion moment states the forms the check takes; each form it names passes
// at its limits and fails just past them.
TEST(OperationValidationTests, TheInstantRefusalNamesTheFormsTaken)
{
    const auto reason = [](const char* value) {
        const QString hlc = HlcStamp::Format(1'700'000'000'000, 1, QStringLiteral("remote000001"));
        return OperationValidation::Check({hlc + QStringLiteral(":completed_at"), QStringLiteral("remote000001"), hlc,
                                           QStringLiteral("todo"), QStringLiteral("t1"),
                                           QStringLiteral("completed_at"), QString::fromUtf8(value)});
    };
    EXPECT_EQ(reason(R"("2024-01-02T03:04:05")"),
              QStringLiteral("The field \"completed_at\" takes an instant (yyyy-MM-ddTHH:mm:ss, optionally a fraction "
                             "of one to seven digits after a point, then Z or an offset +hh:mm or -hh:mm of at most "
                             "14:00) or null."));
    const struct {
        const char* Value;
        bool Taken;
    } forms[] = {
        {R"("2024-01-02T03:04:05Z")", true},
        {R"("2024-01-02T03:04:05.1Z")", true},
        {R"("2024-01-02T03:04:05.1234567+14:00")", true},
        {R"("2024-01-02T03:04:05-14:00")", true},
        {R"("2024-01-02T03:04:05-00:30")", true},
        {R"("2024-01-02T03:04:05.12345678Z")", false},
        {R"("2024-01-02T03:04:05+14:01")", false},
        {R"("2024-01-02T03:04:05-14:30")", false},
        {R"("2024-01-02T03:04:05+0200")", false},
        {R"("2024-01-02T03:04:05+02")", false},
        {R"("2024-01-02T03:04:05z")", false},
        {R"("2024-01-02T03:04:05,5Z")", false},
    };
    for (const auto& c : forms)
        EXPECT_EQ(!reason(c.Value).has_value(), c.Taken) << c.Value;
}

} // namespace

// A stamp that reads but is not in the form Format writes is refused, so the server never stores one
// and a device sets aside one pulled from an older server: compared as text, such a stamp would
// order apart from its value.
TEST(OperationValidationTests, AStampNotInItsFixedFormIsRefused)
{
    const QString device = QStringLiteral("remote000001");
    const QString fixed = HlcStamp::Format(1'700'000'000'000, 5, device);
    const auto op = [&](const QString& hlc) {
        return Operation{hlc + QStringLiteral(":title"), device, hlc, QStringLiteral("todo"), QStringLiteral("t"),
                         QStringLiteral("title"), QStringLiteral("\"x\"")};
    };
    EXPECT_EQ(OperationValidation::Check(op(fixed)), std::nullopt);
    for (const QString& hlc : {QStringLiteral("+01700000000000-000005-remote000001"),
                               QStringLiteral("001700000000000-+00005-remote000001"),
                               QStringLiteral(" 01700000000000-   005-remote000001")}) {
        ASSERT_EQ(HlcStamp::Parse(hlc).Milliseconds, 1'700'000'000'000); // it reads
        EXPECT_EQ(OperationValidation::Check(op(hlc)), QStringLiteral("The stamp is not in its fixed form."))
            << hlc.toStdString();
    }
}
