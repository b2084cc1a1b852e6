#pragma once

#include "Quillmere.Foundation/Date.h"
#include "Quillmere.Tasks.App/Lists/ListEntries.h"
#include "Quillmere.Tasks.App/Lists/ListOrder.h"
#include "Quillmere.Tasks.Sync.Client/HeadingRow.h"
#include "Quillmere.Tasks.Sync.Client/Commands/NewTodoPlace.h"
#include "Quillmere.Tasks.Sync.Client/TodoRow.h"

#include <QList>
#include <QStringList>
#include <QString>

#include <functional>
#include <optional>

namespace Quillmere::Tasks::Sync::Client {
class LocalStore;
}

namespace Quillmere::Tasks::App::Views {

// The rows of a project or area list split by their When: the main part, a future date, someday.
struct LaterPartition {
    QList<Sync::Client::TodoRow> Main;
    QList<Sync::Client::TodoRow> Upcoming;
    QList<Sync::Client::TodoRow> Someday;

    bool operator==(const LaterPartition&) const = default;
};

// What a project or area list shows, the rows behind it and how many logged to-dos it holds back.
struct LaterListContent {
    ListEntries Entries;
    QList<Sync::Client::TodoRow> SourceRows;
    int LoggedCount = 0;
    QStringList LoggedIds; // a project's logged to-dos (LoggedCount of them)
    QList<Sync::Client::TodoRow> LaterRows; // the rows of the later sections, hidden ones too
};

class LaterItems {
public:
    using Keep = std::function<bool(const Sync::Client::TodoRow&)>;
    // Rows the keep test holds for (without one: open rows), in order: "someday" to Someday, a date
    // after today to Upcoming, everything else to Main.
    static LaterPartition Partition(const QList<Sync::Client::TodoRow>& rows, Foundation::Date today,
                                    const Keep& keep = {});
};

class LaterListEntries {
public:
    // The order of a project's to-dos among the headings it shows (its live headings).
    static ProjectOrder OrderOf(const QList<Sync::Client::HeadingRow>& headings);
    // A project's to-dos under its headings (the rows of no or an unknown heading first, headings
    // without rows still shown), the logged ones after the working ones while showLogged, then the
    // later sections.
    static LaterListContent Project(Sync::Client::LocalStore& store, const QString& projectId, bool showLogged,
                                    bool laterShown, Foundation::Date today, const std::optional<QString>& revealId);
    // An area's open projects, each with a header and its current working to-dos, then the area's own
    // current to-dos (after a separator when something stands above them), then the later sections.
    static LaterListContent Area(Sync::Client::LocalStore& store, const QString& areaId, bool laterShown,
                                 Foundation::Date today, const std::optional<QString>& revealId);
    // The "later-upcoming" and "later-someday" sections (while hidden only the revealed row) and the
    // "later-items" link that shows or hides them.
    static void AppendLater(ListEntries& entries, const LaterPartition& partition, bool shown,
                            const std::function<std::optional<QString>(const Sync::Client::TodoRow&)>& subtitleOf,
                            const std::optional<QString>& revealId);
};

class InsertionRanks {
public:
    // The ranks a new to-do of the place goes between: right after the anchor when it shares the
    // place, else after the place's last row.
    static std::pair<std::optional<QString>, std::optional<QString>>
    Around(const QList<Sync::Client::TodoRow>& rows, const Sync::Client::Commands::NewTodoPlace& place,
           const std::optional<QString>& anchorId);
};

} // namespace Quillmere::Tasks::App::Views
