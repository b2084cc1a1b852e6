/*
 * Plans the change of an area's icon by cutting the typed text down to one visible character and
 * comparing it with the icon the area has now.
 */
#include "Quillmere.Tasks.Sync.Client/Commands/ListIconCommands.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sync.Client/FieldJson.h"

#include <QTextBoundaryFinder>

namespace Quillmere::Tasks::Sync::Client::Commands {

std::optional<FieldChange> ListIconCommands::Set(const AreaRow* area, const std::optional<QString>& text)
{
    if (!area)
        throw Foundation::ArgumentNullException(QStringLiteral("area"));

    std::optional<QString> icon;
    if (text && !text->isEmpty()) {
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, *text);
        // For "ab" the next boundary is 1, so the icon is "a". If no boundary is found, the whole
        // text is kept.
        const qsizetype end = graphemes.toNextBoundary();
        icon = text->left(end > 0 ? end : text->size());
    }
    // Two absent icons are equal as well, so clearing an area without an icon plans nothing.
    if (icon == area->Icon)
        return std::nullopt;
    return FieldChange{area->Id, {{QStringLiteral("icon"), FieldJson::Of(icon)}},
                       {{QStringLiteral("icon"), FieldJson::Of(area->Icon)}}};
}

} // namespace Quillmere::Tasks::Sync::Client::Commands
