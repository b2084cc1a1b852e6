#pragma once

#include "Quillmere.Foundation/Date.h"
#include "Quillmere.Tasks.App/Lists/ListEntries.h"

#include <QString>

namespace Quillmere::Tasks::Sync::Client {
class LocalStore;
}

namespace Quillmere::Tasks::App::Views {

// The entries of Today: the day part (plain rows, or loose rows then project and area groups when
// grouped), then this evening's to-dos under the "evening" header, never grouped.
class TodayListEntries {
public:
    // The header key of this evening's part.
    static const QString& EveningKey();

    // A null store fails with ArgumentNullException ("store").
    static ListEntries Build(Sync::Client::LocalStore* store, Foundation::Date today, bool grouped);

    // Planned for this evening: the evening flag with a When date equal to today's "yyyy-MM-dd"
    // (ordinal). An evening to-do of an earlier day belongs to the day part.
    static bool IsThisEvening(const Sync::Client::TodoRow& row, const QString& todayIso);
};

} // namespace Quillmere::Tasks::App::Views
