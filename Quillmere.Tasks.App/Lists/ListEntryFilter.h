#pragma once

#include "Quillmere.Tasks.App/Lists/ListEntries.h"
#include "Quillmere.Tasks.Sync.Client/TagLinks.h"

#include <QSet>
#include <QString>

namespace Quillmere::Tasks::App {

// The tag filter over a built list. Each step answers from the tag links it is given: one read of the
// store's for a whole refresh.
class ListEntryFilter {
public:
    // Keeps the to-dos that carry every selected tag present among the source rows (or a descendant,
    // through their project or area too), every other entry, and then removes headers and headings that
    // were left without rows (a link header is never removed); a project header's count then counts the
    // source rows of that project the filter keeps. With no selected tag present the entries come back
    // unchanged.
    static FilteredListEntries Apply(const Sync::Client::TagLinks& links, const ListEntries& entries,
                                     const QList<Sync::Client::TodoRow>& sourceRows,
                                     const QSet<QString>& selectedTagIds);
    // The same with the tags present among the source rows found already (as Present answers them).
    static FilteredListEntries Apply(const Sync::Client::TagLinks& links, const ListEntries& entries,
                                     const QList<Sync::Client::TodoRow>& sourceRows, QSet<QString> present,
                                     const QSet<QString>& selectedTagIds);
    // The tags the rows carry (themselves or through their project or area) that are still tags: a tag
    // deleted while rows still name it offers no chip and filters nothing.
    static QSet<QString> Present(const Sync::Client::TagLinks& links, const QList<Sync::Client::TodoRow>& rows);
    // The selected ids among the present ones.
    static QSet<QString> Effective(const QSet<QString>& selectedTagIds, const QSet<QString>& present);
    // The selected ids present among the rows (as Effective of their Present), looking no further
    // than the row that carries the last of them.
    static QSet<QString> Effective(const Sync::Client::TagLinks& links, const QSet<QString>& selectedTagIds,
                                   const QList<Sync::Client::TodoRow>& rows);
};

} // namespace Quillmere::Tasks::App
