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
    // were left without rows (a link header is never removed); a project header's count then counts the
    // source rows of that project the filter keeps. With no selected tag present the entries come back
    // unchanged. A null store fails with ArgumentNullException ("store").
    static FilteredListEntries Apply(Sync::Client::LocalStore* store, const ListEntries& entries,
                                     const QList<Sync::Client::TodoRow>& sourceRows,
                                     const QSet<QString>& selectedTagIds);
    // The tags the rows carry (themselves or through their project or area) that the store still holds:
    // a tag deleted while rows still name it offers no chip and filters nothing. A null store fails with
    // ArgumentNullException ("store").
    static QSet<QString> Present(Sync::Client::LocalStore* store, const QList<Sync::Client::TodoRow>& rows);
    // The selected ids among the present ones.
    static QSet<QString> Effective(const QSet<QString>& selectedTagIds, const QSet<QString>& present);
};

} // namespace Quillmere::Tasks::App
