/*
 * Ranks, filters, pages and groups source items held in memory, leaving the input lists unchanged.
 * Search scores items through SearchRank and sorts their positions, Select counts matches while it
 * fills a capped page, and Preview collects items per key while a separate list remembers the
 * order in which keys first appeared. Pages and groups carry newly made shared lists that compare
 * by pointer, so two calls with the same input give results that are not equal.
 */
#include "Quillmere.Tasks.Sync.Client/SourceInboxRules.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Core/CaseFolding.h"
#include "Quillmere.Tasks.Core/QuickFindMatch.h"

#include <algorithm>

namespace Quillmere::Tasks::Sync::Client {

using Sources::Abstractions::SourceItem;
using Tasks::Core::CaseFolding;
using Tasks::Core::MatchQuality;
using Tasks::Core::QuickFindMatch;

namespace {

bool IsOpen(const SourceItem& item)
{
    return item.Status && QString::compare(*item.Status, u"open", Qt::CaseSensitive) == 0;
}

} // namespace

int SourceInboxRules::SearchRank(const SourceItem& item, const QString& query, const QStringList& readings)
{
    if (query.isNull())
        throw Foundation::ArgumentNullException(QStringLiteral("query"));
    MatchQuality best = QuickFindMatch::Of(item.Title, query);
    if (item.Key)
        best = std::max(best, QuickFindMatch::Of(*item.Key, query));
    // A subsequence hit returns at once, because the readings and the description below could only
    // give a lower rank.
    if (best == MatchQuality::Subsequence)
        return 3;
    // The cast ties these ranks to the numeric values of MatchQuality: a value of 3 becomes rank
    // 4, so renumbering that enum would shift the ranks.
    if (best != MatchQuality::None)
        return int(best) + 1;
    for (const QString& reading : readings) {
        // By the usual substring rule an empty text is contained in any title, so without this
        // skip an empty reading would lift every item to rank 2.
        if (reading.isEmpty())
            continue;
        if (CaseFolding::Contains(item.Title, reading) || (item.Key && CaseFolding::Contains(*item.Key, reading)))
            return 2;
    }
    if (item.Description && CaseFolding::Contains(*item.Description, query))
        return 1;
    return 0;
}

QList<SourceItem> SourceInboxRules::Search(const QList<SourceItem>& items, const QString& query,
                                           const QStringList& readings)
{
    if (query.isNull())
        throw Foundation::ArgumentNullException(QStringLiteral("query"));
    // SearchRank does not trim, so the trimmed text has to be what it gets.
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty())
        return items;
    QList<std::pair<int, qsizetype>> ranked;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const int rank = SearchRank(items[i], trimmed, readings);
        if (rank > 0)
            ranked.append({rank, i});
    }
    // The sort must be stable to keep equal ranks in input order: ranks 1, 6, 6 at positions 0, 1,
    // 2 come out as positions 1, 2, 0.
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    QList<SourceItem> result;
    result.reserve(ranked.size());
    for (const auto& [rank, index] : ranked)
        result.append(items[index]);
    return result;
}

SourceInboxPage SourceInboxRules::Select(const QList<SourceItem>& items, const SourceItemPairs& hidden)
{
    QList<SourceItem> shown;
    std::int32_t total = 0;
    for (const SourceItem& item : items) {
        if (!IsOpen(item) || hidden.contains({item.AreaId, item.Id}))
            continue;
        // Counted before the page limit is tested, so 250 matching items give 200 shown and a
        // total of 250.
        ++total;
        if (shown.size() < PageSize)
            shown.append(item);
    }
    return SourceInboxPage{std::make_shared<const QList<SourceItem>>(std::move(shown)), total};
}

QList<SourceInboxGroup> SourceInboxGroups::Preview(const QList<SourceItem>& items, bool grouped,
                                                   const QSet<QString>& expanded, const QSet<QString>& collapsed)
{
    QList<QString> order;
    QHash<QString, QList<SourceItem>> members;
    for (const SourceItem& item : items) {
        const QString key = grouped ? item.AreaId : QStringLiteral("");
        auto found = members.find(key);
        if (found == members.end()) {
            // QHash iterates in no useful order, so the first appearance of each key is recorded
            // here.
            order.append(key);
            found = members.insert(key, {});
        }
        found->append(item);
    }
    QList<SourceInboxGroup> groups;
    for (const QString& key : order) {
        const QList<SourceItem>& all = members[key];
        // A lone group ignores its collapsed mark. Where the mark does apply, it wins over an
        // expanded one.
        const bool isCollapsed = grouped && order.size() > 1 && collapsed.contains(key);
        QList<SourceItem> shown;
        // first(n) needs n to be within the list, hence the min. Five items show 3 and hide 2; a
        // collapsed group of five shows none and hides 5.
        if (!isCollapsed)
            shown = expanded.contains(key) ? all : all.first(std::min<qsizetype>(PreviewSize, all.size()));
        const QString name = grouped ? all.first().Group.value_or(QStringLiteral("")) : QStringLiteral("");
        groups.append(SourceInboxGroup{key, name, std::make_shared<const QList<SourceItem>>(std::move(shown)),
                                       std::int32_t(all.size())});
    }
    return groups;
}

} // namespace Quillmere::Tasks::Sync::Client
