#pragma once

#include "Quillmere.Tasks.Sources.Abstractions/SourceItem.h"
#include "Quillmere.Tasks.Sync.Client/SourceInboxPage.h"
#include "Quillmere.Tasks.Sync.Client/SourceItemPair.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace Quillmere::Tasks::Sync::Client {

// Searching and paging the waiting items; pure functions.
class SourceInboxRules {
public:
    static constexpr int PageSize = 200;

    // The items matching the trimmed query, best rank first, equal ranks in input order; a blank
    // query gives the items unchanged. Readings are the query retyped in the user's other keyboard
    // layouts. A null query: ArgumentNullException ("query").
    static QList<Sources::Abstractions::SourceItem> Search(const QList<Sources::Abstractions::SourceItem>& items,
                                                           const QString& query, const QStringList& readings = {});
    // 6 prefix, 5 word start, 4 substring, 3 subsequence (of the title or key, the better one),
    // 2 a reading in the title or key, 1 the query in the description, 0 no match. Case is ignored.
    static int SearchRank(const Sources::Abstractions::SourceItem& item, const QString& query,
                          const QStringList& readings = {});
    // The open items whose pair is not hidden: the first 200 and the count of all of them.
    static SourceInboxPage Select(const QList<Sources::Abstractions::SourceItem>& items, const SourceItemPairs& hidden);
};

// The incoming panel's preview: the items cut into groups with a few shown each.
class SourceInboxGroups {
public:
    static constexpr int PreviewSize = 3;

    // Groups by AreaId when grouped (one group with the empty id otherwise), in the order of their
    // first items. A group shows every item when its id is expanded, else the first 3; it shows none
    // when grouping is on, there are several groups and its id is collapsed.
    static QList<SourceInboxGroup> Preview(const QList<Sources::Abstractions::SourceItem>& items, bool grouped,
                                           const QSet<QString>& expanded = {}, const QSet<QString>& collapsed = {});
};

} // namespace Quillmere::Tasks::Sync::Client
