/*
 * Builds the link stored on an accepted to-do and later brings such links up to date with fetched
 * items. RefreshSourceLinks indexes the items by pair, reads the stored links, compares each with
 * a fresh link from SourceLinks::From and collects the changed ones. All changes go to
 * WriteSourceBatch in one call after the loop, so nothing is written while links are still being
 * compared.
 */
#include "Quillmere.Tasks.Sync.Client/SourceLinks.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sync.Client/Commands/Arguments.h"
#include "Quillmere.Tasks.Sync.Client/FieldJson.h"
#include "Quillmere.Tasks.Sync.Client/FieldJsonContext.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Client/SourceBatch.h"
#include "Quillmere.Tasks.Sync.Client/SourceItemPair.h"

#include <QHash>

#include <new>

namespace Quillmere::Tasks::Sync::Client {

using Sources::Abstractions::SourceItem;

QString SourceLinks::AbsoluteUrlText(const QUrl& url, const QString& parameter)
{
    // Both tests are needed: "/items/7" is a valid URL but has no scheme, so it counts as
    // relative.
    if (!url.isValid() || url.isRelative())
        throw Foundation::ArgumentException(QStringLiteral("The item's URL must be an absolute URL."), parameter);
    return url.toString(QUrl::FullyEncoded);
}

SourceLink SourceLinks::From(const QString& provider, const QString& account, const SourceItem& item)
{
    SourceLink link;
    link.Source = provider;
    link.Account = account;
    link.AreaId = item.AreaId;
    link.Id = item.Id;
    link.Url = AbsoluteUrlText(item.Url, QStringLiteral("item"));
    link.Key = item.Key;
    link.Title = item.Title;
    link.StatusName = item.StatusName ? item.StatusName : item.Status;
    link.Category = item.Category ? *item.Category : QStringLiteral("unknown");
    link.ChangedAt = item.ChangedAt;
    return link;
}

const QString& SourceLinkRefresh::SelectSql()
{
    static const QString text =
        QStringLiteral("SELECT id,source_link FROM todos WHERE deleted=0 AND source_link IS NOT NULL");
    return text;
}

void SourceLinkRefresh::LinkSkipped(const Logger& logger, const QString& provider, const QString& todoId)
{
    // The logger may be null, as it is by default in RefreshSourceLinks. The level is tested first
    // so that no event is built for nothing.
    if (!logger || !logger->IsEnabled(Foundation::LogLevel::Warning))
        return;
    Foundation::LogEvent event;
    event.Level = Foundation::LogLevel::Warning;
    event.EventId = 409;
    event.EventName = QStringLiteral("LinkSkipped");
    event.MessageTemplate = QStringLiteral("Source {Provider}: the link of to-do {Id} is unreadable; skipped");
    // The values stand in the same order as the placeholders in the template.
    event.Values = {provider, todoId};
    logger->Log(event);
}

LocalActionResult SourceLinkRefresh::RefreshSourceLinks(LocalStore* store, DeviceClock* clock, const QString& provider,
                                                        const QString& account, const QList<SourceItem>& items,
                                                        const Logger& logger)
{
    Commands::Arguments::RequireStoreAndClock(store, clock);
    Commands::Arguments::RequireText(provider, QStringLiteral("provider"));
    Commands::Arguments::RequireText(account, QStringLiteral("account"));

    QHash<SourceItemPair, const SourceItem*> fetched;
    // The hash holds pointers into items, so that list must stay unchanged for the whole call. If
    // a pair occurs twice, the later item replaces the earlier one.
    for (const SourceItem& item : items)
        fetched.insert(SourceItemPair{item.AreaId, item.Id}, &item);

    struct Row {
        QString Id;
        QString Link;
    };
    const QList<Row> rows = store->Query<Row>(SelectSql(), [](const Foundation::SqliteStatement& r) {
        return Row{r.Text(0), r.Text(1)};
    });

    QList<LocalField> writes;
    for (const Row& row : rows) {
        std::optional<SourceLink> stored;
        try {
            stored = FieldJsonContext::Deserialize<std::optional<SourceLink>>(row.Link);
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception&) {
            // Links arrive from other devices; one unreadable value must not stop every later refresh.
            LinkSkipped(logger, provider, row.Id);
            continue;
        }
        // The select returns links of all providers and accounts, so the match is made here. The
        // two id tests also guard the dereferences that build the lookup key.
        if (!stored || stored->Source != provider || stored->Account != account || !stored->AreaId || !stored->Id)
            continue;
        const auto found = fetched.constFind(SourceItemPair{*stored->AreaId, *stored->Id});
        if (found == fetched.cend())
            continue;
        const SourceItem& item = **found;
        // Equal times go on: with a link at 10:00, an item from 09:59 is skipped, but one from
        // 10:00 can still bring a new title.
        if (item.ChangedAt.Utc < stored->ChangedAt.Utc)
            continue;
        const SourceLink fresh = SourceLinks::From(provider, account, item);
        const bool statusKept = fresh.StatusName == stored->StatusName && fresh.Category == stored->Category;
        if (statusKept && fresh.Title == stored->Title)
            continue;
        // Starting from the stored link keeps its URL, key and ids as they were, even if the
        // fetched item has other values for the URL or key.
        SourceLink updated = *stored;
        updated.Title = fresh.Title;
        updated.StatusName = fresh.StatusName;
        updated.Category = fresh.Category;
        // A new title alone leaves the time as it was: a link at 10:00 whose item was renamed at
        // 11:00 with the same status gets the new title and keeps 10:00.
        if (!statusKept)
            updated.ChangedAt = fresh.ChangedAt;
        writes.append(
            LocalField{QStringLiteral("todo"), row.Id, QStringLiteral("source_link"), FieldJson::Of(updated)});
    }
    return SourceBatch::WriteSourceBatch(store, writes, {}, clock, provider);
}

} // namespace Quillmere::Tasks::Sync::Client
