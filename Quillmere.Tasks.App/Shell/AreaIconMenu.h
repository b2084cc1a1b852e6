#pragma once

#include "Quillmere.Tasks.App/Controls/UiActionFailure.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace Quillmere::Tasks::Sync::Client {
class StoreWriter;
}

namespace Quillmere::Tasks::App {

namespace Controls {
class PopupHost;
}

// The emoji picker for an area's icon in a popup below the anchor ("IconPicker" in the popup journal),
// bound to the recently used area icons of the settings ("recent_area_icons"). Choosing an emoji
// writes it as the area's icon (its first grapheme cluster), puts it first in the recent icons (at most
// IconCatalog::RecentCount) and saves the settings. Focus goes back through the on-closed action: once
// when the popup closes, and once more after the icon write has settled (IconWriteFocus), when the
// rebuilt sidebar has the area's item again. UI thread.
class AreaIconMenu {
public:
    // What the menu writes through.
    struct Writes {
        // The writer the icon write settles on; none before the store is open (choosing then fails
        // with the store-not-open error, reported through Failure).
        std::shared_ptr<Sync::Client::StoreWriter> Writer;
        // Writes the area's icon; changed runs on the writer thread (ShellWrites::SetAreaIcon).
        std::function<void(const QString& areaId, const std::optional<QString>& icon,
                           std::function<void(bool changed)> changed)>
            SetAreaIcon;
        // Shows a failure of the choice (none: logged only).
        UiActionFailure::Show Failure;
    };

    // Makes the popup (a child of the anchor's window, deleted once closed) and queues its showing at
    // the anchor; answers whether that was queued. Nothing is shown when the anchor has gone by then.
    static bool Show(const QString& areaId, QWidget* anchor, std::function<void()> onClosed, Writes writes);

    // The open popup of the anchor's window, if any (tests, the focus journal).
    static Controls::PopupHost* OpenPopup(QWidget* anchor);
};

} // namespace Quillmere::Tasks::App
