#pragma once

#include "Quillmere.Foundation/Date.h"
#include "Quillmere.Tasks.Sync.Client/Commands/FieldChange.h"
#include "Quillmere.Tasks.Sync.Client/Commands/NewTodoBatch.h"
#include "Quillmere.Tasks.Sync.Client/Commands/NewTodoContent.h"
#include "Quillmere.Tasks.Sync.Client/Commands/NewTodoPlace.h"

#include <QChar>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace Quillmere::Tasks::Sync::Client::Commands {

// Plans the creation of a to-do from where it goes and what it holds. Nothing is read or written.
class NewTodoCommands {
public:
    using IdSource = std::function<QString()>;

    // True when the content holds nothing beyond what the place itself gives: no title, notes, tags,
    // checklist text, deadline or reminder, and the place's When, evening and person unchanged.
    // Null arguments fail with ArgumentNullException ("content", "place").
    static bool IsEmpty(const NewTodoContent* content, const NewTodoPlace* place);

    // The new to-do id with the given order key, and one change per checklist item with a title (ids
    // from itemIds, keys one after the other ending in rankDigit). None for an empty content.
    // Null place, content or item-id source: ArgumentNullException ("place", "content", "itemIds").
    static std::optional<NewTodoBatch> Create(const QString& id, const std::optional<QString>& rank,
                                              const NewTodoPlace* place, const NewTodoContent* content,
                                              Foundation::Date today, const IdSource& itemIds, QChar rankDigit);

    // The optional fields of a new to-do, in write order: notes, When, evening, reminder, deadline,
    // tags, person and the Inbox flag, each only when it applies.
    // Null arguments fail with ArgumentNullException ("place", "content").
    static QList<FieldPair> Fields(const NewTodoPlace* place, const NewTodoContent* content, Foundation::Date today);
};

} // namespace Quillmere::Tasks::Sync::Client::Commands
