#include "Quillmere.Tasks.Sync.Client/TagTree.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/Json.h"

#include <QSet>

namespace Quillmere::Tasks::Sync::Client {

QStringList TagTree::ParseIds(QStringView tagsJson)
{
    if (tagsJson.trimmed().isEmpty())
        return {};
    Foundation::JsonValue root;
    try {
        root = Foundation::JsonReader::Parse(tagsJson);
    } catch (const Foundation::FormatException&) {
        return {};
    }
    if (!root.IsArray())
        return {};
    QStringList ids;
    QSet<QString> seen;
    for (const auto& element : root.Elements()) {
        if (!element.IsString() || element.AsString().isEmpty())
            continue;
        if (seen.contains(element.AsString()))
            continue;
        seen.insert(element.AsString());
        ids.append(element.AsString());
    }
    return ids;
}

QStringList TagTree::ParseIds(const std::optional<QString>& tagsJson)
{
    return tagsJson ? ParseIds(QStringView(*tagsJson)) : QStringList();
}

} // namespace Quillmere::Tasks::Sync::Client
