#pragma once

#include "Quillmere.Tasks.Sync.Client/HeadingRow.h"
#include "Quillmere.Tasks.Sync.Client/TodoRow.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace Quillmere::Tasks::App {
class GroupHeader;
class HeadingItem;
class TodoItem;
} // namespace Quillmere::Tasks::App

namespace Quillmere::Tasks::App::Views {

// The ranks around a position: the rank above and the rank below, each none when there is none.
struct RankBounds {
    std::optional<QString> Above;
    std::optional<QString> Below;
    bool operator==(const RankBounds&) const = default;
};

// The heading a new row belongs under: a heading row on screen (Shown), or a stored heading of the
// project that no row shows yet (Shown null; id, rank and title from the store).
struct HeadingPosition {
    QString Id;
    std::optional<QString> Rank;
    QString Title;
    HeadingItem* Shown = nullptr;
};

// Position questions over the rows a list view shows (TodoItem, HeadingItem, GroupHeader,
// ProjectItem and other rows, in display order). Pure: reads the rows, writes nothing. An index
// outside the rows is clamped to them. UI thread (the row models are the UI's).
class ListPositions {
public:
    // Group keys of the sections that show later to-dos of several projects under one header.
    static const QString& LaterUpcomingKey(); // "later-upcoming"
    static const QString& LaterSomedayKey();  // "later-someday"

    // The ranks of the nearest ranked to-dos above and below the row at the index, within its
    // heading or group (a heading or group header ends each walk); in a later section only to-dos of
    // the same project, heading and area count.
    static RankBounds RankNeighbours(const QList<QObject*>& rows, int index);
    // As RankNeighbours for the gap before the row at the gap index (gap = the row count: the end).
    static RankBounds GapNeighbours(const QList<QObject*>& rows, int gap);

    // In a later section: the stored row of the nearest to-do above the position (within its heading
    // or group), whose project, heading and area the position belongs to. None elsewhere.
    static std::optional<Sync::Client::TodoRow> LaterOwner(const QList<QObject*>& rows, int index);
    // True without an owner, or when the to-do's stored row has the owner's project, heading and area.
    static bool SameOwner(const TodoItem& todo, const std::optional<Sync::Client::TodoRow>& owner);

    // The heading a new row at the index belongs under, or none. headings: the project's stored
    // headings when the caller has them (null otherwise).
    static std::optional<HeadingPosition> HeadingAbove(const QList<QObject*>& rows, int index,
                                                       const QList<Sync::Client::HeadingRow>* headings);
    // The last real group header (no link) before the index, or null.
    static GroupHeader* GroupAbove(const QList<QObject*>& rows, int index);
    // Where the part starting with the row ends: the index of the first heading after it, or the row
    // count (also when the row is null or not shown).
    static int GroupEnd(const QList<QObject*>& rows, const QObject* start);
    // The runs of ranked, stored to-dos between group headers and headings, the excluded row left
    // out. The first run is the one before any header; empty runs stay.
    static QList<QList<TodoItem*>> RankedGroups(const QList<QObject*>& rows, const QObject* excluded);
};

} // namespace Quillmere::Tasks::App::Views
