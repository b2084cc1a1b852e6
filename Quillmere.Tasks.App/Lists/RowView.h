#pragma once

#include <QString>

namespace Quillmere::Tasks::App::Views {

// Which list a row is shown in, as the row presentation reads it.
enum class RowView {
    Inbox = 0,
    Today = 1,
    Upcoming = 2,
    Anytime = 3,
    Someday = 4,
    Logbook = 5,
    Trash = 6,
    Project = 7,
    Area = 8,
    Tag = 9,
    Search = 10,
    QuickFind = 11,
    Person = 12,
    Deadlines = 13,
    Repeating = 14,
};

// The value's name ("Inbox", "QuickFind").
QString ToString(RowView view);

} // namespace Quillmere::Tasks::App::Views
