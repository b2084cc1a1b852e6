#pragma once

#include <QString>

namespace Quillmere::Tasks::App::Mascot {

// The picture an empty list shows.
enum class MascotScenario { None = 0, Ready = 1, AllDone = 2, SearchEmpty = 3, EmptyTrash = 4 };

// The member name ("Ready", "AllDone").
QString ToString(MascotScenario scenario);

// Where the picture sits: the side of the square and its left and top offsets; all 0 when hidden.
struct MascotPlacement {
    double Side = 0;
    double Left = 0;
    double Top = 0;

    bool operator==(const MascotPlacement&) const = default;
    bool IsShown() const { return Side > 0; }
};

// Which picture an empty list shows and where. Pure; any thread.
class MascotRules {
public:
    static constexpr double Gap = 16;
    static constexpr double MaxSide = 200;
    // A hidden picture shows from this side on; a shown one hides only below the smaller threshold, so
    // it does not flicker at the edge.
    static constexpr double ShowThreshold = 72;
    static constexpr double KeepThreshold = 64;

    // None while other content shows or the list has rows; else by the list key (ordinal): a project
    // Ready, a search with a non-blank query SearchEmpty, Inbox and Logbook Ready, Today AllDone, Trash
    // EmptyTrash, every other key None.
    static MascotScenario Scenario(const QString& key, bool empty, bool otherContentShown);

    // The picture in the bottom right corner with a gap of 16: side = min(width, height) - 16, at most
    // 200; hidden below the threshold or when the side is not a finite number.
    static MascotPlacement Layout(double width, double height, bool alreadyShown);
};

} // namespace Quillmere::Tasks::App::Mascot
