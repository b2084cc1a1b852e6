/*
 * Decides which mascot scenario suits an empty list and where its picture goes, without keeping
 * state between calls. Scenario works from the list's key and Layout from the size of the control;
 * the caller passes in whether the picture is already shown.
 */
#include "Quillmere.Tasks.App/Mascot/MascotRules.h"

#include <algorithm>
#include <cmath>

namespace Quillmere::Tasks::App::Mascot {

// MascotImage builds the picture's file name from these texts, so changing one means renaming its
// resource as well.
QString ToString(MascotScenario scenario)
{
    switch (scenario) {
    case MascotScenario::None:
        return QStringLiteral("None");
    case MascotScenario::Ready:
        return QStringLiteral("Ready");
    case MascotScenario::AllDone:
        return QStringLiteral("AllDone");
    case MascotScenario::SearchEmpty:
        return QStringLiteral("SearchEmpty");
    case MascotScenario::EmptyTrash:
        return QStringLiteral("EmptyTrash");
    }
    return QString::number(static_cast<int>(scenario));
}

MascotScenario MascotRules::Scenario(const QString& key, bool empty, bool otherContentShown)
{
    if (otherContentShown || !empty)
        return MascotScenario::None;
    static const QString project = QStringLiteral("project:");
    static const QString search = QStringLiteral("search:");
    if (key.startsWith(project, Qt::CaseSensitive))
        return MascotScenario::Ready;
    // A search of blanks counts as no search: "search:  " gives None, while "search:milk" gives
    // SearchEmpty.
    if (key.startsWith(search, Qt::CaseSensitive))
        return key.mid(search.size()).trimmed().isEmpty() ? MascotScenario::None : MascotScenario::SearchEmpty;
    if (key == QLatin1String("list:inbox") || key == QLatin1String("list:logbook"))
        return MascotScenario::Ready;
    if (key == QLatin1String("list:today"))
        return MascotScenario::AllDone;
    if (key == QLatin1String("list:trash"))
        return MascotScenario::EmptyTrash;
    return MascotScenario::None;
}

MascotPlacement MascotRules::Layout(double width, double height, bool alreadyShown)
{
    // A size that is not a finite number (an unmeasured control) places nothing.
    if (!std::isfinite(width) || !std::isfinite(height))
        return {};
    // The picture sits one Gap away from the right and bottom edges. In a 300 by 200 control, with
    // the side below MaxSide, the side is 200 less Gap, which puts Left at 100 and Top at 0.
    const double side = std::min(std::min(width, height) - Gap, MaxSide);
    // The limit depends on whether the picture is already shown, so that small size changes near
    // it do not make the picture flicker.
    if (!std::isfinite(side) || side < (alreadyShown ? KeepThreshold : ShowThreshold))
        return {};
    return {side, width - side - Gap, height - side - Gap};
}

} // namespace Quillmere::Tasks::App::Mascot
