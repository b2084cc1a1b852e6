#pragma once

#include "Quillmere.Tasks.App/Keyboard/ShortcutCommand.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace Quillmere::Tasks::App {

// How one entry of a list menu shows: the resource key of its text, its automation id (the menu
// item's objectName) and the shortcut whose chord text it shows beside the text, if any.
struct ListMenuEntry {
    QString TextKey;
    QString AutomationId;
    std::optional<Keyboard::ShortcutCommand> Shortcut;

    bool operator==(const ListMenuEntry&) const = default;
};

// Which entries the list menu of a project or an area has, in which order, and how each shows. Pure.
class ListMenuCatalog {
public:
    static constexpr const char* Separator = "Separator";
    static constexpr const char* Complete = "Complete";

    // The entry ids of a kind's menu: "project" and "area" have theirs ("RemoveIcon" only for an area
    // that has an icon); every other kind has none.
    static QStringList Items(const QString& kind, bool areaHasIcon);

    // Text, automation id and shortcut of an entry id; any id it does not know shows as "DeleteArea".
    // "Separator" answers an empty entry; "Complete" the submenu's own text and id.
    static ListMenuEntry Describe(const QString& id);

    // The two entries of a project's complete submenu, in order: completed, then canceled.
    static QList<ListMenuEntry> CompleteEntries();
};

} // namespace Quillmere::Tasks::App
