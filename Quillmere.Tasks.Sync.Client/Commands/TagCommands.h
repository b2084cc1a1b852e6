#pragma once

#include "Quillmere.Tasks.Sync.Client/Commands/FieldChange.h"
#include "Quillmere.Tasks.Sync.Client/Commands/TagCarrier.h"
#include "Quillmere.Tasks.Sync.Client/Commands/TagEntityChange.h"
#include "Quillmere.Tasks.Sync.Client/Commands/TagShortcutChange.h"
#include "Quillmere.Tasks.Sync.Client/Commands/TodoState.h"
#include "Quillmere.Tasks.Sync.Client/TagRow.h"

#include <QList>
#include <QString>

#include <optional>

namespace Quillmere::Tasks::Sync::Client::Commands {

// Plans edits of tags and of what carries them. Nothing is read or written; ids compare ordinally.
// Null required arguments fail with ArgumentNullException naming the parameter.
class TagCommands {
public:
    // Adds the tag to every row that lacks it, or, when all carry it (or there are no rows), removes
    // its first occurrence from each. One change per row whose tags change. ("rows", "tagId")
    static QList<FieldChange> Toggle(const QList<TodoState>* rows, const QString& tagId);

    // Gives the tag a one-character shortcut (an ASCII digit or letter), or clears it when the
    // shortcut is absent or empty. A tag holding the same key ignoring case loses it in the same
    // change list. ("tag", "tags")
    static TagShortcutChange SetShortcut(const TagRow* tag, const std::optional<QString>& shortcut,
                                         const QList<TagRow>* tags);

    // The title change, untrimmed; none when it equals the current title. ("tag", "title")
    static std::optional<FieldChange> Rename(const TagRow* tag, const QString& title);

    // Deleting a tag: its children move up to its parent, every carrier loses it, and it is marked
    // deleted, in that order. ("tag", "tags", "carrying")
    static QList<TagEntityChange> Delete(const TagRow* tag, const QList<TagRow>* tags,
                                         const QList<TagCarrier>* carrying);
};

} // namespace Quillmere::Tasks::Sync::Client::Commands
