/*
 * Looks emoji up in a hash that the first call fills from the core catalogue, and uses the same
 * lookup to reduce a list of recent icons to known, distinct texts.
 */
#include "Quillmere.Tasks.App/Controls/IconCatalog.h"

#include "Quillmere.Tasks.Core/IconCatalog.h"

#include <QSet>

namespace Quillmere::Tasks::App {

const QHash<QString, Tasks::Core::IconEntry>& IconCatalog::ByGlyph()
{
    static const QHash<QString, Tasks::Core::IconEntry> entries = [] {
        QHash<QString, Tasks::Core::IconEntry> byGlyph;
        const QList<Tasks::Core::IconEntry>& all = Tasks::Core::IconCatalog::Entries();
        byGlyph.reserve(all.size());
        for (const Tasks::Core::IconEntry& entry : all)
            byGlyph.insert(entry.Glyph, entry);
        return byGlyph;
    }();
    return entries;
}

const Tasks::Core::IconEntry* IconCatalog::Find(const QString& glyph)
{
    const auto& entries = ByGlyph();
    const auto found = entries.constFind(glyph);
    // Points into the static hash, which is not changed once built, so the pointer stays valid
    // after the call.
    return found == entries.cend() ? nullptr : &found.value();
}

QStringList IconCatalog::Remember(const std::optional<QStringList>& recent, const QString& icon)
{
    QStringList result;
    QSet<QString> seen;
    const auto take = [&](const QString& text) {
        // With known icons A and B recent, taking B first gives B, A: the later B is already in
        // seen.
        if (result.size() >= RecentCount || text.isEmpty() || seen.contains(text) || !Find(text))
            return;
        seen.insert(text);
        result.append(text);
    };
    take(icon);
    if (recent)
        for (const QString& text : *recent)
            take(text);
    return result;
}

} // namespace Quillmere::Tasks::App
