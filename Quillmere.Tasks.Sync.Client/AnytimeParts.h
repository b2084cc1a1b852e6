#pragma once

#include "Quillmere.Foundation/Date.h"
#include "Quillmere.Tasks.Sync.Client/TodoRow.h"

#include <QList>
#include <QString>

namespace Quillmere::Tasks::Sync::Client {

class LocalStore;

enum class AnytimeContainer { Project, Area };

// The rows of LocalStore::Anytime (today) in one project (by their project id), or with one area of their
// own (by their area id), in the list's order: the part of the list a write in that project or area can
// change, found through the placement or the area index instead of a pass over every to-do. A null id
// fails with ArgumentNullException, an empty one with ArgumentException ("id").
QList<TodoRow> AnytimeIn(LocalStore& store, Foundation::Date today, AnytimeContainer container, const QString& id);

} // namespace Quillmere::Tasks::Sync::Client
