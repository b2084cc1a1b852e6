/*
 * Builds the person popup and turns a pick into a contact, a clearing or a new contact. Open reads
 * the contacts once, lets PersonChoices make the rows and wires the filter list to the popup. A
 * pick closes the popup first and then reaches onChosen; typed text without a matching choice
 * passes through Create on the way. Create answers before its write is known to have succeeded, so
 * callers get the new row at once.
 */
#include "Quillmere.Tasks.App/Lists/PersonPicker.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.App/Lists/OpenData.h"
#include "Quillmere.Tasks.App/Controls/FilterList.h"
#include "Quillmere.Tasks.App/Controls/Glyphs.h"
#include "Quillmere.Tasks.App/Controls/PopupHost.h"
#include "Quillmere.Tasks.App/Controls/TagLog.h"
#include "Quillmere.Tasks.App/Keyboard/KeyboardLayouts.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.Sync.Client/Commands/ContactCommands.h"
#include "Quillmere.Tasks.Sync.Client/Commands/ContactQueries.h"
#include "Quillmere.Tasks.Sync.Client/DeviceClock.h"
#include "Quillmere.Tasks.Sync.Client/LocalActions.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Client/StoreWriter.h"

#include <QLineEdit>
#include <QPointer>
#include <QTimer>

namespace Quillmere::Tasks::App::Controls {

using Sync::Client::ContactRow;
using Sync::Client::DeviceClock;
using Sync::Client::LocalStore;
using Sync::Client::StoreWriter;

QList<FilterChoice> PersonChoices::Build(const QList<ContactRow>& contacts,
                                         const QList<std::optional<QString>>& assigned, const QString& noneText,
                                         const QString& glyph)
{
    // Stays none unless every to-do has the same person: {A, A} checks A, while {A, B}, {A, none}
    // and {none, A} check nobody. An empty list checks nobody either.
    std::optional<QString> common;
    if (!assigned.isEmpty() && assigned.front()) {
        common = assigned.front();
        for (const std::optional<QString>& id : assigned) {
            if (id != common) {
                common.reset();
                break;
            }
        }
    }
    QList<FilterChoice> choices;
    for (const ContactRow& contact : contacts)
        choices.append(
            FilterChoice{contact.Id, contact.Title.value_or(QString()), glyph, common && *common == contact.Id, false});
    // Asked apart from the common person, because a mixed selection such as {A, none} checks no
    // row but still has a person to clear.
    bool anyAssigned = false;
    for (const std::optional<QString>& id : assigned)
        anyAssigned = anyAssigned || id.has_value();
    if (anyAssigned)
        choices.append(FilterChoice{std::nullopt, noneText, Glyphs::Text(PersonPicker::ClearGlyph), false, true});
    return choices;
}

ContactRow PersonPicker::Create(std::shared_ptr<DeviceClock> clock, const QString& name, Created onCreated,
                                std::shared_ptr<StoreWriter> writer)
{
    if (!clock)
        throw Foundation::ArgumentNullException(QStringLiteral("clock"));
    // The id is made here and not by the store, so the returned row can name the contact before
    // the write is done.
    const QString id = DeviceClock::NewEntityId();
    const QString title = name.trimmed();
    const auto change = Sync::Client::Commands::ContactCommands::Create(id, title);
    QList<Sync::Client::LocalField> fields;
    for (const auto& [field, json] : change.Fields)
        fields.append({QStringLiteral("contact"), id, field, json});
    // Resolved only when needed; while the data is closed this throws NotOpen, before anything is
    // posted and before onCreated runs.
    if (!writer)
        writer = OpenData::Current().Writer();
    // The job holds its own copies of the clock and the fields, so it does not depend on this
    // call's locals.
    writer
        ->Run<void>(std::function<void(LocalStore&)>([clock, fields](LocalStore& store) {
            Sync::Client::LocalActions::WriteLocalAction(&store, clock.get(), fields, Sync::Client::LocalActionTag{});
        }))
        .onFailed([] {
            TagLog::PickerWriteFailed(Logging::AppLog::For(QStringLiteral("Card")), QStringLiteral("person"),
                                      std::current_exception());
        });
    // Does not wait for the write: a failure goes to the log only, and neither onCreated nor the
    // returned row is taken back.
    if (onCreated)
        onCreated();
    return ContactRow{id, title};
}

PopupHost* PersonPicker::Open(std::shared_ptr<LocalStore> store, std::shared_ptr<DeviceClock> clock, QWidget* anchor,
                              Chosen onChosen, const QList<std::optional<QString>>& assigned, Created onCreated,
                              std::shared_ptr<StoreWriter> writer)
{
    // The anchor's window becomes the parent; without an anchor the popup has none.
    auto* popup = new PopupHost(QStringLiteral("PersonPicker"), anchor ? anchor->window() : nullptr);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    auto* list = new FilterList();
    list->Configure(Strings::Get(QStringLiteral("PersonPicker_Search")), QStringLiteral("PersonSearch"),
                    Strings::Get(QStringLiteral("PersonPicker_New")), QStringLiteral("PersonChoice_"));
    list->SetChoices(PersonChoices::Build(Sync::Client::Commands::ContactQueries::Contacts(store.get()), assigned,
                                          Strings::Get(QStringLiteral("RowMenu_PersonNone")),
                                          Glyphs::Text(PersonGlyph)));
    list->SetSwaps(Keyboard::KeyboardLayouts::Instance().Swaps());
    list->Refresh();
    popup->SetContent(list);

    // The popup deletes itself on close, so the handlers hold a guarded pointer that turns null
    // instead of dangling.
    QPointer<PopupHost> host(popup);
    QObject::connect(list, &FilterList::Picked, popup,
                     [host, clock, onChosen, onCreated, writer](const FilterPick& pick) {
                         if (host)
                             host->close();
                         std::optional<ContactRow> chosen;
                         // The clearing row has no id either, so it must be tested before the id
                         // and the text; otherwise clearing while text stands in the box would
                         // create a contact.
                         if (pick.Choice.IsClear)
                             chosen.reset();
                         else if (pick.Choice.Id)
                             chosen = ContactRow{*pick.Choice.Id, pick.Choice.Title};
                         else if (!pick.Text.isEmpty())
                             chosen = Create(clock, pick.Text, onCreated, writer);
                         else
                             return;
                         if (onChosen)
                             onChosen(chosen);
                     });
    QObject::connect(list, &FilterList::Dismissed, popup, [host] {
        if (host)
            host->close();
    });
    // The focus waits for the popup to be open, so that typing goes to the search box from the
    // start.
    QObject::connect(popup, &PopupHost::opened, list, [list] { list->FilterBox()->setFocus(Qt::PopupFocusReason); });
    // Without an anchor the popup is returned unshown, and showing it is left to the caller.
    if (anchor)
        popup->ShowAt(anchor, PopupHost::Placement::Below);
    return popup;
}

} // namespace Quillmere::Tasks::App::Controls
