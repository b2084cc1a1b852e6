#pragma once

#include "Quillmere.Foundation/Logging.h"
#include "Quillmere.Tasks.Sources.Abstractions/SourceItem.h"
#include "Quillmere.Tasks.Sync.Client/LocalActionResult.h"
#include "Quillmere.Tasks.Sync.Client/SourceLink.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <memory>

namespace Quillmere::Tasks::Sync::Client {

class DeviceClock;
class LocalStore;

// Making the link of a to-do accepted from a source item, and the item's URL as the to-do shows it.
class SourceLinks {
public:
    // The URL as absolute URI text, fully encoded. A URL that is not a valid absolute URL fails with
    // ArgumentException (the given parameter name).
    static QString AbsoluteUrlText(const QUrl& url, const QString& parameter);
    // The link of the item: its ids, URL, key and title; its status name, else its status; its
    // category, else "unknown"; its change time.
    static SourceLink From(const QString& provider, const QString& account,
                           const Sources::Abstractions::SourceItem& item);
};

// Keeps the links of accepted to-dos in step with the items a check fetched. Writer thread only.
class SourceLinkRefresh {
public:
    using Logger = std::shared_ptr<Foundation::ILogger>;

    // Rewrites the title, status name and category (and, when status or category changed, the change
    // time) of every live to-do's link to an item of the list from this provider and account that is
    // not older than the link; one Source action, nothing when nothing changed. A stored value that is
    // not a readable link is skipped and logged (LinkSkipped, warning); JSON null is skipped quietly.
    static LocalActionResult RefreshSourceLinks(LocalStore* store, DeviceClock* clock, const QString& provider,
                                                const QString& account,
                                                const QList<Sources::Abstractions::SourceItem>& items,
                                                const Logger& logger = {});

    static const QString& SelectSql();
    // The event written for a skipped link: id 409, category "Source".
    static void LinkSkipped(const Logger& logger, const QString& provider, const QString& todoId);
};

} // namespace Quillmere::Tasks::Sync::Client
