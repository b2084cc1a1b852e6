#pragma once

#include "Quillmere.Tasks.App/Lists/TodoListOptions.h"

class QObject;

namespace Quillmere::Tasks::App::Views {

class RowContainer;
class RowMenu;

// Dresses the realised row containers of a list for their row objects.
class RowContainers {
public:
    // Called by the list view for every container the list realises or recycles (and again when the
    // row's values change). By the row's kind, tested in this order:
    // - the departures notice: id "InboxDepartures", height 0, no tab stop, hit-testable, no menu;
    // - a group header: id "Group_" + key, name the title (with " " + caption when it has one), height 0,
    //   no tab stop, hit-testable only with a project or a link, no menu;
    // - a to-do: id "Todo_" + id, name the title (the "Todo_Placeholder" text when empty), help text
    //   TodoRow::Describe, RowHeight (options, its subtitle), tab stop, hit-testable, menu RowMenu::For
    //   (may be none);
    // - a heading: id "Heading_" + id, name the title, height 0, tab stop, hit-testable, no menu;
    // - a project: id "Project_" + id, name the title, RowHeight (options, its subtitle), tab stop,
    //   hit-testable, no menu.
    // Any other row (or none), or no container, leaves the container untouched. A missing row menu
    // counts as one that answers none.
    static void Prepare(RowContainer* container, QObject* row, const TodoListOptions& options, RowMenu* rowMenu);

    // The theme's "TodoRowWithSubtitleMinHeight" for a row that has a subtitle in a list that shows
    // subtitles, else "TodoRowMinHeight": a row without a subtitle is as tall in every list.
    static int RowHeight(const TodoListOptions& options, bool hasSubtitle);
};

} // namespace Quillmere::Tasks::App::Views
