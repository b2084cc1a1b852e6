#pragma once

#include "Quillmere.Foundation/Culture.h"
#include "Quillmere.Foundation/Date.h"

#include <optional>

class QCalendarWidget;
class QEvent;
class QKeyEvent;

namespace Quillmere::Tasks::App::Controls {

// What the When and deadline pickers do alike with their calendar: a QCalendarWidget always has a
// selected date, so a picker without a date hides the selection's highlight instead, and shows the
// month of its date or of today.
class PickerCalendar {
public:
    // Names and first day of the week of the culture, the whole date range.
    static void Prepare(QCalendarWidget* calendar, const Foundation::Culture& culture);
    // Names the calendar and its parts (month arrows, year button and box, day grid with its heads
    // and days) in the UI language for assistive technology; the year button's name follows the
    // shown year. Part of Prepare; also for a calendar the picker does not own (a date box's popup).
    static void NameParts(QCalendarWidget* calendar);
    // Marks today (the host's day, bold and underlined in the accent colour); selects the date
    // (highlighted) or, without one, keeps a hidden selection on today; shows the month of the date,
    // else today's. Every number and head, weekend and neighbouring months included, reads at 4.5:1
    // on its cell in the calendar's palette.
    static void Show(QCalendarWidget* calendar, std::optional<Foundation::Date> date, Foundation::Date today);
    // Whether the event is a press of Enter or Return.
    static bool IsEnter(const QEvent* event);
    static bool IsEscape(const QEvent* event);
};

} // namespace Quillmere::Tasks::App::Controls
