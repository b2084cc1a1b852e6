#pragma once

#include "Quillmere.Foundation/Culture.h"
#include "Quillmere.Tasks.Core/RepeatRule.h"

#include <QString>
#include <QStringList>

namespace Quillmere::Tasks::App {

// The one-line words of a repeat rule that the to-do card shows ("Every week on Monday and Friday,
// 10 times"), from the text resources of the UI language.
class RepeatWords {
public:
    // Null rule or culture: ArgumentNullException("rule" or "culture").
    static QString Describe(const Tasks::Core::RepeatRule* rule, const Foundation::Culture* culture);

    static QString AfterCompletion(const Tasks::Core::RepeatRule& rule);
    static QString Schedule(const Tasks::Core::RepeatRule& rule);
    // The words after the schedule ("on Monday"); empty for a daily rule.
    static QString On(const Tasks::Core::RepeatRule& rule, const Foundation::Culture& culture);
    // The card's plain ordinal word of a week of the month (1..4, -1 last, anything else fifth).
    static QString Position(int weekOfMonth);
    // "1st", "2nd", "11th" in English; the plain number in every other language.
    static QString MonthDay(int day, const Foundation::Culture& culture);
    // "", "a", "a and b", "a, b and c" (the last join from the text resources).
    static QString Join(const QStringList& texts);
};

// The editor's ordinal words for a position (1..5, -1 last) in agreement with the weekday: Russian
// takes the feminine words for Wednesday, Friday and Saturday and the neuter words for Sunday.
class RepeatPositionText {
public:
    static QString For(int position, int weekday, const Foundation::Culture& culture);
};

} // namespace Quillmere::Tasks::App
