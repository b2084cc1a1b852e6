#pragma once

namespace Quillmere::Tasks::App::Controls {

// What assistive technology reads of a calendar's day grid (QCalendarWidget's table of days). Qt reads
// it as a plain table whose hidden heads are numbered ("1" to "7" over the columns and beside the
// rows) and whose current day reports the keyboard even while the keyboard is elsewhere. With this
// factory the grid keeps Qt's layout of children (so the grid's own focus events still land on the
// right day) but each column head is named by its weekday, each row head by its week ("Week 18") or,
// for the row of weekday names, as that row; each day is named by its full date in the calendar's
// language; and a day reports the keyboard only while the grid has it and the day is current. The
// grid also answers as a table (rows, columns, heads, selected days).
// Install once, after the QApplication exists (idempotent). UI thread.
class CalendarAccessibility {
public:
    static void Install();
};

} // namespace Quillmere::Tasks::App::Controls
