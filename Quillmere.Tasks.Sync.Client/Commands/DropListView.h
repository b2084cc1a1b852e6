#pragma once

namespace Quillmere::Tasks::Sync::Client::Commands {

// The list a drop lands in; numbered as the lists number their own views.
enum class DropListView {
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

} // namespace Quillmere::Tasks::Sync::Client::Commands
