#pragma once

#include "Quillmere.Tasks.App/Lists/ListEntries.h"

#include <QSet>
#include <QString>

namespace Quillmere::Tasks::Sync::Client {
class LocalStore;
}

namespace Quillmere::Tasks::App {

// The tag filter over a built list.
class ListEntryFilter {
public:
    // Keeps the to-dos that carry every selected tag present among the source rows (or a descendant,
    // through their project or area too), every other entry, and then removes headers and headings that
    // were left without rows (a link header is never removed). With no selected tag present the entries
    // come back unchanged. A null store fails with ArgumentNullException ("store").
    static FilteredListEntries Apply(Sync::Client::LocalStore* store, const ListEntries& entries,
                                     const QList<Sync::Client::TodoRow>& sourceRows,
                                     const QSet<QString>& selectedTagIds);
};

} // namespace Quillmere::Tasks::App
