#pragma once

#include "Quillmere.Tasks.App/Controls/FilterChoices.h"
#include "Quillmere.Tasks.Sync.Client/ContactRow.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace Quillmere::Tasks::Sync::Client {
class DeviceClock;
class LocalStore;
class StoreWriter;
} // namespace Quillmere::Tasks::Sync::Client

namespace Quillmere::Tasks::App::Controls {

class PopupHost;

// The rows of the person picker. Pure.
class PersonChoices {
public:
    // One row per contact in order (checked when it is the one person every assigned id names), then,
    // when any assigned id is set, the clearing row (the none text, glyph U+E894).
    static QList<FilterChoice> Build(const QList<Sync::Client::ContactRow>& contacts,
                                     const QList<std::optional<QString>>& assigned, const QString& noneText,
                                     const QString& glyph);
};

// Chooses the person of to-dos from a popup filter list: one row per contact, a clearing row when a
// person is assigned, and a create row that creates a contact (one local action without undo).
class PersonPicker {
public:
    // A contact chosen or created; none for the clearing row.
    using Chosen = std::function<void(const std::optional<Sync::Client::ContactRow>&)>;
    using Created = std::function<void()>;

    // The popup (deleted on close); shown at the anchor when one is given. The assigned ids are the
    // to-dos' person ids, one per to-do. The writer is the application's when none is given.
    static PopupHost* Open(std::shared_ptr<Sync::Client::LocalStore> store,
                           std::shared_ptr<Sync::Client::DeviceClock> clock, QWidget* anchor, Chosen onChosen,
                           const QList<std::optional<QString>>& assigned, Created onCreated = {},
                           std::shared_ptr<Sync::Client::StoreWriter> writer = {});

    // Posts a new contact with the trimmed name; calls onCreated at once; answers the new row. A null
    // clock: ArgumentNullException ("clock").
    static Sync::Client::ContactRow Create(std::shared_ptr<Sync::Client::DeviceClock> clock, const QString& name,
                                           Created onCreated = {},
                                           std::shared_ptr<Sync::Client::StoreWriter> writer = {});

    static constexpr char16_t PersonGlyph = 0xE77B;
    static constexpr char16_t ClearGlyph = 0xE894;
};

} // namespace Quillmere::Tasks::App::Controls
