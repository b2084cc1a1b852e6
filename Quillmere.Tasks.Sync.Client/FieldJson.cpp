/*
 * Gives each field type its JSON text by passing it to the matching FieldJsonContext
 * specialisation. The overloads for plain lists, placements and links wrap their value in an
 * optional and call the optional overload, so both forms of a value yield the same text. ParseIso
 * goes the other way for dates, and treats a null text as no date.
 */
#include "Quillmere.Tasks.Sync.Client/FieldJson.h"

#include "Quillmere.Tasks.Sync.Client/FieldJsonContext.h"

namespace Quillmere::Tasks::Sync::Client {

QString FieldJson::Of(const QString& text) { return FieldJsonContext::Serialize(text); }

// An empty optional becomes a null QString, which is written as null; an optional holding an empty
// text is still written as a pair of quotes.
QString FieldJson::Of(const std::optional<QString>& text) { return Of(text ? *text : QString()); }

QString FieldJson::Of(bool value) { return FieldJsonContext::Serialize(value); }

QString FieldJson::Of(std::int32_t value) { return FieldJsonContext::Serialize(value); }

QString FieldJson::Of(const std::optional<std::int32_t>& value) { return FieldJsonContext::Serialize(value); }

// FieldJsonContext is specialised for the optional list only, so a plain list has to be wrapped
// before it is serialized.
QString FieldJson::Of(const QStringList& texts) { return Of(std::optional<QStringList>(texts)); }

QString FieldJson::Of(const std::optional<QStringList>& texts) { return FieldJsonContext::Serialize(texts); }

QString FieldJson::Of(const TodoPlacement& placement) { return Of(std::optional<TodoPlacement>(placement)); }

QString FieldJson::Of(const std::optional<TodoPlacement>& placement)
{
    return FieldJsonContext::Serialize(placement);
}

QString FieldJson::Of(const ChecklistPlacement& placement)
{
    return Of(std::optional<ChecklistPlacement>(placement));
}

QString FieldJson::Of(const std::optional<ChecklistPlacement>& placement)
{
    return FieldJsonContext::Serialize(placement);
}

QString FieldJson::Of(const HeadingPlacement& placement) { return Of(std::optional<HeadingPlacement>(placement)); }

QString FieldJson::Of(const std::optional<HeadingPlacement>& placement)
{
    return FieldJsonContext::Serialize(placement);
}

QString FieldJson::Of(const ProjectPlacement& placement) { return Of(std::optional<ProjectPlacement>(placement)); }

QString FieldJson::Of(const std::optional<ProjectPlacement>& placement)
{
    return FieldJsonContext::Serialize(placement);
}

QString FieldJson::Of(const SourceLink& link) { return Of(std::optional<SourceLink>(link)); }

QString FieldJson::Of(const std::optional<SourceLink>& link) { return FieldJsonContext::Serialize(link); }

std::optional<Foundation::Date> FieldJson::ParseIso(const QString& text)
{
    // A null text is answered here and never reaches the date parser.
    if (text.isNull())
        return std::nullopt;
    return Foundation::Date::ParseIso(text);
}

std::optional<Foundation::Date> FieldJson::ParseIso(const std::optional<QString>& text)
{
    return text ? ParseIso(*text) : std::nullopt;
}

} // namespace Quillmere::Tasks::Sync::Client
