#pragma once

#include "Quillmere.Foundation/Date.h"
#include "Quillmere.Tasks.Sync.Client/Commands/StandardListOptions.h"
#include "Quillmere.Tasks.Sync.Client/Commands/StandardListSnapshot.h"

#include <QString>

namespace Quillmere::Foundation {
class TimeProvider;
}

namespace Quillmere::Tasks::Sync::Client {
class LocalStore;
}

namespace Quillmere::Tasks::Sync::Client::Commands {

// The dated lists as flat snapshots: Upcoming (near days one by one, later dates by month) and the
// Deadlines view (overdue, due today, then by month), each followed by the repeating to-dos whose
// next date is not fixed yet. Every build reads the store afresh on the calling thread and answers a
// new snapshot; a series whose dates cannot be computed counts as having no next date and never
// fails the build.
class StandardListView {
public:
    // "upcoming": the Upcoming snapshot. A null store fails with ArgumentNullException ("store"),
    // any other kind with ArgumentException UnknownListMessage ("kind"). Options and time provider may
    // be null; Upcoming uses neither.
    static StandardListSnapshot Build(LocalStore* store, const QString& kind, Foundation::Date today,
                                      const StandardListOptions* options = nullptr,
                                      Foundation::TimeProvider* time = nullptr);

    // "deadlines": the Deadlines snapshot (the argument is not used). A null store fails with
    // ArgumentNullException ("store"), any other kind with ArgumentException UnknownTemporaryMessage
    // ("kind").
    static StandardListSnapshot BuildTemporary(LocalStore* store, const QString& kind, Foundation::Date today,
                                               const QString& argument = QString());

    static const QString& UnknownListMessage();
    static const QString& UnknownTemporaryMessage();

private:
    static StandardListSnapshot Upcoming(LocalStore& store, Foundation::Date today);
    static StandardListSnapshot Deadlines(LocalStore& store, Foundation::Date today);
};

} // namespace Quillmere::Tasks::Sync::Client::Commands
