/*
 * Decides whether an operation is acceptable and, if not, says why in a text. Check goes from the
 * members and the stamp to the value, and stops at the first refusal; an empty result means
 * accepted. What a value may be comes from a table, built once, that gives each known pair of
 * entity type and field its columns, the columns that cannot be null and a rule for the form.
 * Check finds its row there, and Shape and KnownFields hand out copies from the same table, so a
 * new field needs a row there and, if its form matters, a rule.
 */
#include "Quillmere.Tasks.Sync.Core/OperationValidation.h"

#include "Quillmere.Tasks.Sync.Core/HlcStamp.h"
#include "Quillmere.Tasks.Sync.Core/Rank.h"

#include "Quillmere.Foundation/Date.h"
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/Instant.h"
#include "Quillmere.Foundation/Json.h"

#include <cmath>

namespace Quillmere::Tasks::Sync::Core {

using Foundation::JsonKind;
using Foundation::JsonValue;

namespace {

struct KnownField {
    QString EntityType;
    QString Field;
    OperationValidation::FieldShape Shape;
};

// The projection's columns as a device writes them: entity type, field, and for a composite field
// the members of its object. Kept in step with the device's projection schema (a test compares the
// two); the flag columns and "status" cannot hold none.
const QList<KnownField>& Fields()
{
    // Built on the first call and not changed afterwards, so the pointers Find returns into it
    // stay valid.
    static const QList<KnownField> fields = [] {
        using Rule = OperationValidation::ValueRule;
        // Matched by column name alone, so a name in this list cannot be null for any entity type
        // that has it.
        const QStringList notNull = {QStringLiteral("trashed"), QStringLiteral("deleted"),
                                     QStringLiteral("when_evening"), QStringLiteral("inbox"),
                                     QStringLiteral("hidden"), QStringLiteral("void"),
                                     QStringLiteral("checked"), QStringLiteral("repeat_paused"),
                                     QStringLiteral("status")};
        // The form of each plain field's value, by field name (the same for every entity type).
        const auto ruleOf = [](QStringView name) {
            // A plain field whose name is missing here gets Rule::Any, as "schema_version" and
            // "migrations" do. The "rank" inside a placement does not use this list; Check tests
            // it itself.
            static const QList<std::pair<QString, Rule>> rules = [] {
                QList<std::pair<QString, Rule>> list;
                for (const char16_t* n :
                     {u"title", u"notes", u"icon", u"shortcut", u"reminder", u"series_id", u"contact_id", u"parent_id"})
                    list.append({QString::fromUtf16(n), Rule::TextOrNull});
                list.append({QStringLiteral("rank"), Rule::RankOrNull});
                list.append({QStringLiteral("completed_at"), Rule::InstantOrNull});
                for (const char16_t* n : {u"trashed", u"deleted", u"when_evening", u"inbox", u"hidden", u"void",
                                          u"checked", u"repeat_paused"})
                    list.append({QString::fromUtf16(n), Rule::Flag});
                list.append({QStringLiteral("status"), Rule::Status});
                list.append({QStringLiteral("when_date"), Rule::WhenDate});
                list.append({QStringLiteral("deadline"), Rule::DateOrNull});
                list.append({QStringLiteral("deadline_dismissed"), Rule::DateOrNull});
                list.append({QStringLiteral("tags"), Rule::TextList});
                list.append({QStringLiteral("occurrence"), Rule::Occurrence});
                list.append({QStringLiteral("repeat_rule"), Rule::ObjectOrNull});
                list.append({QStringLiteral("source_link"), Rule::ObjectOrNull});
                return list;
            }();
            for (const auto& [field, rule] : rules)
                if (field == name)
                    return rule;
            return Rule::Any;
        };
        QList<KnownField> list;
        // Copies into NotNull those of the field's own columns that cannot be null. "trashed" gets
        // itself there, "title" gets an empty list.
        const auto shape = [&](QStringList columns, bool composite, Rule rule) {
            OperationValidation::FieldShape s;
            s.Columns = std::move(columns);
            s.Composite = composite;
            s.Rule = rule;
            for (const QString& column : s.Columns)
                if (notNull.contains(column))
                    s.NotNull.append(column);
            return s;
        };
        // A plain field fills a single column of its own name.
        const auto plain = [&](const char16_t* type, std::initializer_list<const char16_t*> names) {
            for (const char16_t* name : names)
                list.append({QString::fromUtf16(type), QString::fromUtf16(name),
                             shape({QString::fromUtf16(name)}, false, ruleOf(QStringView(name)))});
        };
        // A composite field's value is an object whose members are the columns. Its rule is given
        // here, since ruleOf knows only plain fields.
        const auto composite = [&](const char16_t* type, const char16_t* name, QStringList columns, Rule rule) {
            list.append({QString::fromUtf16(type), QString::fromUtf16(name), shape(std::move(columns), true, rule)});
        };
        // Rows are appended in the order written here, which is also the order KnownFields
        // returns.
        plain(u"area", {u"title", u"rank", u"tags", u"trashed", u"deleted", u"icon"});
        plain(u"project", {u"title", u"notes"});
        composite(u"project", u"project_placement", {QStringLiteral("area_id"), QStringLiteral("rank")},
                  Rule::Placement);
        plain(u"project", {u"status", u"completed_at", u"when_date", u"when_evening", u"deadline",
                           u"deadline_dismissed", u"tags", u"trashed", u"deleted", u"icon"});
        plain(u"heading", {u"title"});
        composite(u"heading", u"heading_placement", {QStringLiteral("project_id"), QStringLiteral("rank")},
                  Rule::Placement);
        plain(u"heading", {u"trashed", u"deleted"});
        plain(u"todo", {u"title", u"notes"});
        composite(u"todo", u"placement",
                  {QStringLiteral("project_id"), QStringLiteral("heading_id"), QStringLiteral("area_id"),
                   QStringLiteral("rank")},
                  Rule::Placement);
        plain(u"todo", {u"status", u"completed_at", u"when_date", u"when_evening", u"inbox", u"deadline",
                        u"deadline_dismissed", u"reminder", u"tags", u"repeat_rule", u"repeat_paused", u"series_id",
                        u"occurrence", u"contact_id", u"source_link", u"trashed", u"deleted"});
        plain(u"checklist_item", {u"title"});
        composite(u"checklist_item", u"placement", {QStringLiteral("todo_id"), QStringLiteral("rank")},
                  Rule::Placement);
        plain(u"checklist_item", {u"checked", u"trashed", u"deleted"});
        plain(u"tag", {u"title", u"parent_id", u"rank", u"shortcut", u"trashed", u"deleted"});
        // With Rule::Any the members may be of any kind; Check still refuses numbers that a column
        // cannot hold.
        composite(u"journal_entry", u"entry",
                  {QStringLiteral("todo"), QStringLiteral("account"), QStringLiteral("kind"),
                   QStringLiteral("created_at"), QStringLiteral("change"), QStringLiteral("source"),
                   QStringLiteral("created_hlc"), QStringLiteral("device")},
                  Rule::Any);
        composite(u"journal_entry", u"body", {QStringLiteral("text"), QStringLiteral("edited_at")}, Rule::Any);
        plain(u"journal_entry", {u"hidden", u"void"});
        plain(u"account", {u"schema_version", u"migrations"});
        plain(u"contact", {u"title", u"trashed", u"deleted"});
        return list;
    }();
    return fields;
}

// Compares both names exactly, case included. Null means that the pair is not in the table.
const KnownField* Find(QStringView entityType, QStringView field)
{
    for (const KnownField& known : Fields())
        if (known.EntityType == entityType && known.Field == field)
            return &known;
    return nullptr;
}

// A number goes to a column as a 64-bit integer or a finite double; anything else cannot.
bool Storable(const JsonValue& value)
{
    // Values that are not numbers pass, since their form is the rule's concern. A number without a
    // 64-bit integer value passes if it is finite as a double.
    if (!value.IsNumber() || value.AsInt64())
        return true;
    return std::isfinite(value.AsDouble());
}

// A JSON string between quotes with no escape and no control character: its text is taken as it
// stands, without reading it as JSON (the way a device writes most values).
bool IsPlainString(QStringView json)
{
    // An empty JSON string, just two quotes, does not count as plain. Like one with an escape, it
    // takes the slower way through the JSON reader.
    const qsizetype n = json.size();
    if (n <= 2 || json[0] != u'"' || json[n - 1] != u'"')
        return false;
    for (qsizetype i = 1; i < n - 1; ++i) {
        const char16_t c = json[i].unicode();
        if (c < 0x20 || c == u'"' || c == u'\\')
            return false;
    }
    return true;
}

bool IsDate(QStringView text)
{
    // The length is fixed here, so no other form that ParseIso might take can get through.
    return text.size() == 10 && Foundation::Date::ParseIso(text).has_value();
}

// An instant as the store writes it ("Z") or with an offset; seconds are required, a fraction has
// one to seven digits.
bool IsInstant(QStringView text)
{
    return Foundation::OffsetInstant::Parse(text).has_value();
}

QString Quoted(const QString& field)
{
    return u'"' + field + u'"';
}

// Why a plain field's value (already read) is not of its form; none when it is. For a string the
// text is its content.
std::optional<QString> RuleRefusal(OperationValidation::ValueRule rule, const QString& field, const JsonValue* value,
                                   QStringView text)
{
    using Rule = OperationValidation::ValueRule;
    // A null pointer stands for a plain string that was never read as JSON. It counts as a string,
    // so rules for other kinds, such as Flag, refuse it.
    const bool isNull = value && value->IsNull();
    const bool isString = !value || value->IsString();
    switch (rule) {
    case Rule::Any:
        return std::nullopt;
    case Rule::TextOrNull:
        if (isString || isNull)
            return std::nullopt;
        return QStringLiteral("The field %1 takes a string or null.").arg(Quoted(field));
    // The string test comes first, because for a value of another kind the text is empty and says
    // nothing about it.
    case Rule::RankOrNull:
        if (isNull || (isString && Rank::IsValid(text)))
            return std::nullopt;
        return QStringLiteral("The field %1 takes an order key or null.").arg(Quoted(field));
    case Rule::InstantOrNull:
        if (isNull || (isString && IsInstant(text)))
            return std::nullopt;
        return QStringLiteral("The field %1 takes an instant (yyyy-MM-ddTHH:mm:ss, optionally a fraction of one to "
                              "seven digits after a point, then Z or an offset +hh:mm or -hh:mm of at most 14:00) "
                              "or null.")
            .arg(Quoted(field));
    // Null is not accepted here, in contrast to most rules with a choice of forms.
    case Rule::Flag:
        if (value && value->IsBool())
            return std::nullopt;
        return QStringLiteral("The field %1 takes true or false.").arg(Quoted(field));
    case Rule::Status:
        if (isString && (text == u"open" || text == u"completed" || text == u"canceled"))
            return std::nullopt;
        return QStringLiteral("The field %1 takes \"open\", \"completed\" or \"canceled\".").arg(Quoted(field));
    case Rule::WhenDate:
        if (isNull || (isString && (text == u"someday" || IsDate(text))))
            return std::nullopt;
        return QStringLiteral("The field %1 takes a date (yyyy-MM-dd), \"someday\" or null.").arg(Quoted(field));
    case Rule::DateOrNull:
        if (isNull || (isString && IsDate(text)))
            return std::nullopt;
        return QStringLiteral("The field %1 takes a date (yyyy-MM-dd) or null.").arg(Quoted(field));
    case Rule::TextList:
        if (isNull)
            return std::nullopt;
        // Null elements are allowed beside strings, and an empty array passes because no element
        // speaks against it.
        if (value && value->IsArray()) {
            bool texts = true;
            for (const JsonValue& element : value->Elements())
                texts = texts && (element.IsString() || element.IsNull());
            if (texts)
                return std::nullopt;
        }
        return QStringLiteral("The field %1 takes an array of strings or null.").arg(Quoted(field));
    case Rule::Occurrence:
        // An integer that AsInt64 cannot give counts as -1 and is refused like a negative one; 0
        // is accepted.
        if (isNull || (value && value->IsIntegerLiteral() && value->AsInt64().value_or(-1) >= 0))
            return std::nullopt;
        return QStringLiteral("The field %1 takes a whole number from 0 or null.").arg(Quoted(field));
    // For a placement this settles only the outer form; Check goes on to its members.
    case Rule::ObjectOrNull:
    case Rule::Placement:
        if (isNull || (value && value->IsObject()))
            return std::nullopt;
        return QStringLiteral("The field %1 takes an object or null.").arg(Quoted(field));
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> OperationValidation::Check(const Operation& operation)
{
    // Absent members are refused first, so the later steps can rely on all seven being present. An
    // empty text is not absent and goes on to the checks below.
    if (operation.OpId.isNull() || operation.Device.isNull() || operation.Hlc.isNull()
        || operation.EntityType.isNull() || operation.EntityId.isNull() || operation.Field.isNull()
        || operation.Value.isNull())
        return QStringLiteral("The operation lacks a member.");
    // Parse reports an unreadable stamp by throwing, which becomes a refusal text here like the
    // others.
    try {
        if (!SameText(HlcStamp::Parse(operation.Hlc).Device, operation.Device))
            return QStringLiteral("The stamp names another device.");
    } catch (const Foundation::Exception&) {
        return QStringLiteral("The stamp cannot be read.");
    }
    // A stamp with blanks or a sign reads, but orders apart from its value as text: the journal,
    // the projection and every device compare stamps as text, so only the fixed form is taken.
    if (!HlcStamp::IsFixedForm(operation.Hlc))
        return QStringLiteral("The stamp is not in its fixed form.");
    const KnownField* known = Find(operation.EntityType, operation.Field);
    // A pair outside the table is accepted with its value unread, even if that is not JSON. The
    // stamp checks above still apply to it.
    if (!known)
        return std::nullopt;
    const FieldShape& shape = known->Shape;
    // Most values are plain strings (titles, notes): their form is read off the text as it stands.
    if (!shape.Composite && IsPlainString(operation.Value))
        return RuleRefusal(shape.Rule, operation.Field, nullptr,
                           QStringView(operation.Value).sliced(1, operation.Value.size() - 2));
    JsonValue value;
    try {
        value = Foundation::JsonReader::Parse(operation.Value);
    } catch (const Foundation::FormatException&) {
        return QStringLiteral("The value is not JSON.");
    }
    if (!shape.Composite) {
        // Comes before the rule because Rule::Any would let every number through.
        if (!Storable(value))
            return QStringLiteral("The value is a number outside what a column holds.");
        // A plain field has one column, so a list that is not empty means this very field. Asked
        // before the rule, a null "trashed" is told that it cannot be null, not that it takes true
        // or false.
        if (value.IsNull() && !shape.NotNull.isEmpty())
            return QStringLiteral("The field \"%1\" cannot be null.").arg(operation.Field);
        return RuleRefusal(shape.Rule, operation.Field, &value,
                           value.IsString() ? QStringView(value.AsString()) : QStringView());
    }
    // After this a placement is an object or null, while a field with Rule::Any can still be of
    // any kind.
    if (std::optional<QString> refusal = RuleRefusal(shape.Rule, operation.Field, &value, QStringView()))
        return refusal;
    if (!value.IsObject()) // every column of the field becomes none
        return shape.NotNull.isEmpty() ? std::nullopt
                                       : std::optional(QStringLiteral("The field \"%1\" cannot be null.").arg(operation.Field));
    const auto& members = value.Members();
    // Only the listed columns are looked at: a member with another name is neither checked nor
    // refused.
    for (const QString& column : shape.Columns) {
        // The last member of a repeated name is the one written.
        const JsonValue* member = nullptr;
        for (auto it = members.crbegin(); it != members.crend() && !member; ++it)
            if (it->first == column)
                member = &it->second;
        if (member && !Storable(*member))
            return QStringLiteral("The member \"%1\" is a number outside what a column holds.").arg(column);
        // A missing member counts as null, so leaving out a column that cannot be null is refused
        // as well.
        if ((!member || member->IsNull()) && shape.NotNull.contains(column))
            return QStringLiteral("The member \"%1\" cannot be null.").arg(column);
        if (member && shape.Rule == ValueRule::Placement && !member->IsString() && !member->IsNull())
            return QStringLiteral("The member \"%1\" of the field \"%2\" takes a string or null.")
                .arg(column, operation.Field);
        // An order key has a form of its own, so being a string is not enough for "rank".
        if (member && shape.Rule == ValueRule::Placement && column == u"rank" && member->IsString() &&
            !Rank::IsValid(member->AsString()))
            return QStringLiteral("The member \"rank\" of the field \"%1\" takes an order key or null.")
                .arg(operation.Field);
    }
    return std::nullopt;
}

// The caller gets a copy and cannot change the table through it. No value means an unknown pair,
// for which Check leaves the operation's value unread.
std::optional<OperationValidation::FieldShape> OperationValidation::Shape(QStringView entityType, QStringView field)
{
    if (const KnownField* known = Find(entityType, field))
        return known->Shape;
    return std::nullopt;
}

// Makes a new list on each call, with one pair for each row of the table.
QList<std::pair<QString, QString>> OperationValidation::KnownFields()
{
    QList<std::pair<QString, QString>> pairs;
    for (const KnownField& known : Fields())
        pairs.append({known.EntityType, known.Field});
    return pairs;
}

} // namespace Quillmere::Tasks::Sync::Core
