#pragma once

#include "Quillmere.Foundation/Date.h"
#include "Quillmere.Tasks.Sync.Client/Commands/SeriesSnapshot.h"
#include "Quillmere.Tasks.Sync.Client/TodoRow.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <QString>

#include <optional>

namespace Quillmere::Tasks::Sync::Client {
class LocalStore;
}

namespace Quillmere::Tasks::Sync::Client::Commands {

// The read model of repeat series for the screens. Reads only; any thread.
class SeriesSnapshots {
public:
    // The series of a to-do and what it can do next; none when the to-do is not in a live series
    // (missing, no series, no live template, unreadable rule). Never fails on series data. A missing
    // store: ArgumentNullException ("store").
    static std::optional<SeriesSnapshot> Series(LocalStore* store, const QString& todoId, Foundation::Date today);

    // Series for several to-dos at once, each as Series answers it for a to-do read as the row given
    // (rows read by any store query), from at most two further reads: the templates not among the
    // rows and the instances of all their series. Rows without a live series are left out; the
    // result is keyed by id. A missing store: ArgumentNullException ("store").
    static QHash<QString, SeriesSnapshot> SeriesOf(LocalStore* store, const QList<TodoRow>& rows,
                                                   Foundation::Date today);

    // The live series templates, outside finished or trashed projects, by rank and id.
    static QList<TodoRow> SeriesTemplates(LocalStore* store);
};

} // namespace Quillmere::Tasks::Sync::Client::Commands
