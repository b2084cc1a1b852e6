#pragma once

#include "Quillmere.Tasks.Core/IconEntry.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace Quillmere::Tasks::App {

// The application side of the emoji catalogue: its entries keyed by their emoji text (ordinal), built
// once per process, and the rule of the recently used area icons.
class IconCatalog {
public:
    static constexpr qsizetype RecentCount = 8;

    // Every entry keyed by its Glyph.
    static const QHash<QString, Tasks::Core::IconEntry>& ByGlyph();
    // The entry of an emoji, or null when the catalogue does not know it.
    static const Tasks::Core::IconEntry* Find(const QString& glyph);

    // The new recent list: the icon first, then the recent icons in their order (none is empty);
    // only texts the catalogue knows, each once (the first kept), at most RecentCount. An empty icon
    // only cleans the list.
    static QStringList Remember(const std::optional<QStringList>& recent, const QString& icon);
};

} // namespace Quillmere::Tasks::App
