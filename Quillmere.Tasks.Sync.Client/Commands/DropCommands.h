#pragma once

#include "Quillmere.Foundation/Date.h"
#include "Quillmere.Tasks.Sync.Client/Commands/DropChange.h"
#include "Quillmere.Tasks.Sync.Client/Commands/DropListTarget.h"
#include "Quillmere.Tasks.Sync.Client/Commands/DropListView.h"
#include "Quillmere.Tasks.Sync.Client/Commands/DropSidebarTarget.h"
#include "Quillmere.Tasks.Sync.Client/ProjectContents.h"
#include "Quillmere.Tasks.Sync.Client/TodoRow.h"

#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace Quillmere::Tasks::Sync::Client {
class LocalStore;
} // namespace Quillmere::Tasks::Sync::Client

namespace Quillmere::Tasks::Sync::Client::Commands {

// Plans a finished drop: rows into a gap of a list, rows onto a heading, a heading between two
// others, rows onto a sidebar entry. The field rules per row are DropCommandRules'; this adds the
// order keys. Answers none when the drop is refused; a DropChange without changes still names the
// rows to select. Nothing is written; only Sidebar reads the store.
class DropCommands {
public:
    // Rows dropped into the gap between the keys above and below (each may be none). The rows get
    // fresh keys in the gap; when the gap has no room (or, with the destination's rows given in their
    // order after the drop, the new keys grow too long or a neighbour's key is one Rank cannot order),
    // the whole destination is ranked anew; without that order such a neighbour counts as absent.
    // unchanged: the caller found that the drop leaves the rows where they are.
    // Null items: ArgumentNullException("items"); a full re-rank without destination order:
    // ArgumentNullException("destinationOrder"); one that lacks a dragged row: ArgumentException
    // "The destination order must contain every moved row." ("destinationOrder").
    static std::optional<DropChange> InList(DropListView view, const QList<TodoRow>* items,
                                            const DropListTarget& target, const std::optional<QString>& above,
                                            const std::optional<QString>& below, QChar rankDigit,
                                            const QList<TodoRow>* destinationOrder = nullptr, bool unchanged = false);

    // The project's live to-dos with the given ids dropped onto a live heading: they go after the
    // heading's last other row with a key Rank can order, in the order of ids. Null contents or ids:
    // ArgumentNullException.
    static std::optional<DropChange> OnHeading(const ProjectContents* contents, const QStringList* ids,
                                               const QString& projectId, const QString& headingId, QChar rankDigit);

    // A live heading dropped between two adjacent live headings (above/below none at the ends).
    // Null contents: ArgumentNullException("contents").
    static std::optional<DropChange> Heading(const ProjectContents* contents, const QString& headingId,
                                             const QString& projectId, const std::optional<QString>& aboveId,
                                             const std::optional<QString>& belowId, QChar rankDigit);

    // Rows dropped on a sidebar entry; placing entries put them after the destination's last row,
    // in drag order. Rows with nothing to change are left out and not selected.
    // Null store or items: ArgumentNullException.
    static std::optional<DropChange> Sidebar(LocalStore* store, const QList<TodoRow>* items,
                                             const DropSidebarTarget& target, Foundation::Date today, QChar rankDigit);

    // ---- inner steps, public for tests ----

    // Every row has a key, the keys rise strictly in row order, and all lie strictly between the
    // neighbours that are given.
    static bool InGap(const QList<TodoRow>& rows, const std::optional<QString>& above,
                      const std::optional<QString>& below);
    // The entry exists: an open live project, a live area, a live contact; built-in lists always.
    static bool SidebarDestinationExists(LocalStore& store, const DropSidebarTarget& target);
    // The greatest key of the rows already at the Inbox, the project (outside headings) or the area,
    // among the keys Rank can order.
    static std::optional<QString> LastSidebarRank(LocalStore& store, const DropSidebarTarget& target);
};

} // namespace Quillmere::Tasks::Sync::Client::Commands
