/*
 * Builds the sidebar rows and the delete dialog for contacts and writes their creation and
 * deletion to the local store. Title and DeleteDialog read from the store passed in, while Create
 * and Delete flatten a command's field changes into one LocalField list and write it as a local
 * action, in a job posted to the open data's writer.
 */
#include "Quillmere.Tasks.App/Shell/People.h"

#include "Quillmere.Tasks.App/Lists/OpenData.h"
#include "Quillmere.Tasks.App/Shell/SidebarItem.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.Sync.Client/Commands/ContactCommands.h"
#include "Quillmere.Tasks.Sync.Client/Commands/ContactQueries.h"
#include "Quillmere.Tasks.Sync.Client/DeviceClock.h"
#include "Quillmere.Tasks.Sync.Client/LocalActions.h"
#include "Quillmere.Tasks.Sync.Client/StoreWriter.h"

#include <QMessageBox>
#include <QPushButton>

namespace Quillmere::Tasks::App {

namespace {

using Sync::Client::LocalField;

void AppendFields(QList<LocalField>& out, const QString& type, const Sync::Client::Commands::FieldChange& change)
{
    for (const auto& [field, value] : change.Fields)
        out.append(LocalField{type, change.EntityId, field, value});
}

} // namespace

SidebarItem* People::Item(const Sync::Client::SidebarEntry& row, QWidget* parent)
{
    auto* item = new SidebarItem(parent);
    item->SetTitle(row.Title);
    item->SetKey(row.Key);
    item->SetGlyph(QString(QChar(Glyph)));
    // The key must start with KeyPrefix, which is cut off by length without a check: KeyPrefix
    // followed by abc gives Nav_person_abc.
    item->setObjectName(QStringLiteral("Nav_person_") + row.Key.mid(KeyPrefix.size()));
    item->setAccessibleName(row.Title);
    return item;
}

QString People::Title(Sync::Client::LocalStore* store, const QString& id)
{
    if (id.isEmpty())
        return QString();
    const auto contact = Sync::Client::Commands::ContactQueries::Contact(store, id);
    // An empty id, an unknown contact and a contact without a title all give an empty string.
    return contact ? contact->Title.value_or(QString()) : QString();
}

QString People::Create(std::shared_ptr<Sync::Client::DeviceClock> clock, std::function<void(bool)> ran)
{
    const auto writer = OpenData::Current().Writer();
    // The id is made here and not in the job, so the key can be returned without the job's result;
    // ran reports the outcome.
    const QString id = Sync::Client::DeviceClock::NewEntityId();
    const auto change =
        Sync::Client::Commands::ContactCommands::Create(id, Strings::Get(QStringLiteral("People_NewName")));
    QList<LocalField> fields;
    AppendFields(fields, QStringLiteral("contact"), change);
    writer->Post([clock = std::move(clock), fields, ran = std::move(ran)](Sync::Client::LocalStore& store) {
        try {
            Sync::Client::LocalActions::WriteLocalAction(&store, clock.get(), fields, {});
        } catch (...) {
            if (ran)
                ran(false);
            // Rethrown so that the failure also leaves the job, not just reaches ran.
            throw;
        }
        // Kept outside the try, so an exception thrown by ran(true) is not followed by ran(false).
        if (ran)
            ran(true);
    });
    return KeyPrefix + id;
}

QMessageBox* People::DeleteDialog(QWidget* parent, Sync::Client::LocalStore* store, const QString& id)
{
    const auto count = Sync::Client::Commands::ContactQueries::ContactTodoIds(store, id).size();
    auto* dialog = new QMessageBox(parent);
    dialog->setObjectName(QStringLiteral("PersonDeleteDialog"));
    dialog->setWindowTitle(Strings::Get(QStringLiteral("People_DeleteTitle")));
    dialog->setText(Strings::Get(QStringLiteral("People_DeleteTitle")));
    dialog->setTextFormat(Qt::PlainText);
    dialog->setInformativeText(Strings::Plural(QStringLiteral("People_DeleteContent"), count));
    auto* remove = dialog->addButton(Strings::Get(QStringLiteral("Dialog_Delete")), QMessageBox::AcceptRole);
    remove->setObjectName(QStringLiteral("PrimaryButton"));
    auto* cancel = dialog->addButton(Strings::Get(QStringLiteral("Dialog_Cancel")), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("CloseButton"));
    // Cancel is both the default and the escape button, so deleting takes a deliberate choice. The
    // dialog is returned without being shown and deletes nothing itself.
    dialog->setDefaultButton(cancel);
    dialog->setEscapeButton(cancel);
    return dialog;
}

void People::Delete(std::shared_ptr<Sync::Client::DeviceClock> clock, const QString& id)
{
    const auto writer = OpenData::Current().Writer();
    writer->Post([clock = std::move(clock), id](Sync::Client::LocalStore& store) {
        // Read inside the job: the to-dos cleared are those present when the deletion runs.
        const QStringList todoIds = Sync::Client::Commands::ContactQueries::ContactTodoIds(&store, id);
        const auto deletion = Sync::Client::Commands::ContactCommands::Delete(id, &todoIds);
        QList<LocalField> fields;
        for (const auto& todo : deletion.Todos)
            AppendFields(fields, QStringLiteral("todo"), todo);
        // The contact's fields follow those of its to-dos in the same list, so a contact with two
        // to-dos makes one WriteLocalAction call, not three.
        AppendFields(fields, QStringLiteral("contact"), deletion.Contact);
        Sync::Client::LocalActions::WriteLocalAction(&store, clock.get(), fields, {});
    });
}

} // namespace Quillmere::Tasks::App
