#pragma once

class QCalendarWidget;

namespace Quillmere::Tasks::App::Controls {

// What assistive technology reads of a calendar's day grid (QCalendarWidget's table of days). Qt reads
// it as a plain table whose hidden heads are numbered ("1" to "7" over the columns and beside the
// rows) and whose current day reports the keyboard even while the keyboard is elsewhere. With this
// factory the grid keeps Qt's layout of children (so the grid's own focus events still land on the
// right day) but each column head is named by its weekday (the one over any week numbers as that
// column), each row head by its week ("Week 18") or, for the row of weekday names, as that row; each
// day is named by its full date in the calendar's language; and a day reports the keyboard only while
// the grid has it and the day is current. The grid also answers as a table (rows, columns, heads,
// selected days).
// Install once, after the QApplication exists (idempotent). UI thread.
//
// Qt keeps the first interface made for a widget. While assistive technology listens, a calendar's
// grid is read as soon as the calendar is built (its first selection is announced), so a calendar
// built before the factory was installed keeps Qt's plain table: the program installs the factory at
// start, and Adopt replaces such an interface for one calendar.
class CalendarAccessibility {
public:
    static void Install();
    // Installs the factory, and drops an interface of the calendar's grid made without it, so that the
    // next reader gets the named grid. UI thread.
    static void Adopt(QCalendarWidget* calendar);
};

} // namespace Quillmere::Tasks::App::Controls
