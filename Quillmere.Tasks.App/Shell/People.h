#pragma once

#include "Quillmere.Tasks.Sync.Client/Commands/SidebarEntry.h"

#include <QString>

#include <functional>
#include <memory>

class QMessageBox;
class QWidget;

namespace Quillmere::Tasks::Sync::Client {
class DeviceClock;
class LocalStore;
} // namespace Quillmere::Tasks::Sync::Client

namespace Quillmere::Tasks::App {

class SidebarItem;

// What the shell does with people (contacts; list keys "person:" + id): their sidebar rows, their
// titles, creating one and deleting one with its confirmation. Creating and deleting are single writer
// jobs of one user local action each, not recorded in the undo log.
class People {
public:
    static inline const QString KeyPrefix = QStringLiteral("person:");
    // The person glyph of rows and headers.
    static constexpr char16_t Glyph = 0xE77B;

    // A new row for a person's sidebar entry: title, key, the person glyph, objectName
    // "Nav_person_" + id and the title as accessible name. No context menu.
    static SidebarItem* Item(const Sync::Client::SidebarEntry& row, QWidget* parent = nullptr);
    // The person's name; "" when there is no such live contact, it has no name, or the id is empty.
    static QString Title(Sync::Client::LocalStore* store, const QString& id);
    // Posts the creation of a person named "People_NewName" and answers its key at once, before the
    // job has run. No open store: OpenData::NotOpen; a failing job goes to the writer's Failed. The
    // callback, when given, runs on the writer thread at the end of the job: true when it ran, false
    // when it failed.
    static QString Create(std::shared_ptr<Sync::Client::DeviceClock> clock, std::function<void(bool)> ran = {});
    // The confirmation for deleting a person: title "People_DeleteTitle", text "People_DeleteContent"
    // counted by the person's to-dos, "Dialog_Delete" and "Dialog_Cancel" (the default). Not shown.
    static QMessageBox* DeleteDialog(QWidget* parent, Sync::Client::LocalStore* store, const QString& id);
    // Posts the deletion: inside the job, the person's to-dos are cleared of it and the contact is
    // deleted, all in one local action. No open store: OpenData::NotOpen.
    static void Delete(std::shared_ptr<Sync::Client::DeviceClock> clock, const QString& id);
};

} // namespace Quillmere::Tasks::App
