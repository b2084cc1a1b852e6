#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace Quillmere::Foundation {
class TimeProvider;
}
namespace Quillmere::Tasks::Sync::Client {
class DeviceClock;
class LocalStore;
class StoreWriter;
} // namespace Quillmere::Tasks::Sync::Client

namespace Quillmere::Tasks::App {

// The shell's writes to projects, areas and single fields that do not go through a list's rows:
// creating projects and areas, moving, completing and trashing projects, trashing areas, area icons
// and one-field edits. Each call posts one writer job that writes one user local action; none of
// them is undoable. A job reads the rows it needs when it runs, so it acts on the store as it is
// then, and writes nothing when its row has gone. A failing job reaches the writer's Failed event.
//
// Called on the UI thread; the jobs run in order on the writer thread.
class ShellWrites {
public:
    // Every part must be there: otherwise the store-not-open error (OpenData::NotOpen).
    ShellWrites(std::shared_ptr<Sync::Client::LocalStore> store, std::shared_ptr<Sync::Client::StoreWriter> writer,
                std::shared_ptr<Sync::Client::DeviceClock> clock, std::shared_ptr<Foundation::TimeProvider> time);
    // Over the open data (AppData); the store-not-open error when it is not open.
    static ShellWrites FromAppData();

    // The callback, when given, runs on the writer thread at the end of the job: true when it ran,
    // false when it failed (the writer reports the failure too).
    using Ran = std::function<void(bool)>;

    // A new project titled "NewList_ProjectName", placed after the last project of the context's
    // area (an "area:" key, or the area of a "project:" key's project), else among the loose ones.
    // Answers "project:" + its id at once.
    QString NewProject(const QString& contextKey, Ran ran = {});
    // A new area titled "NewList_AreaName", ranked after the last area. Answers "area:" + its id.
    QString NewArea(Ran ran = {});
    // Moves the project into the area (none: out of any area) after its last project.
    void MoveProject(const QString& projectId, const std::optional<QString>& areaId, Ran ran = {});
    // Completes (or cancels) the project at this moment. An empty id: ArgumentException ("projectId").
    void CompleteProject(const QString& projectId, bool cancel);
    // Trashes the project with its headings and to-dos, in one action.
    void TrashProject(const QString& projectId);
    // Trashes the area and moves its projects out of it, their ranks kept; its own to-dos stay.
    void TrashArea(const QString& areaId);
    // Sets the area's icon (none clears it). The callback, when given, runs on the writer thread at
    // the end of the job: true when something was written, false otherwise (also on failure).
    void SetAreaIcon(const QString& areaId, const std::optional<QString>& icon,
                     std::function<void(bool)> changed = {});
    // One field with its JSON value.
    void Append(const QString& entityType, const QString& entityId, const QString& field, const QString& jsonValue);

    // The project's open to-dos, read now.
    int OpenTodos(const QString& projectId) const;
    // The entity type behind a list kind: "project" for "project", "contact" for "person", "area"
    // for anything else.
    static QString EntityType(const QString& listKind);

private:
    using Write = std::function<void(Sync::Client::LocalStore&, Sync::Client::DeviceClock&)>;
    void Post(Write write, Ran ran = {});

    std::shared_ptr<Sync::Client::LocalStore> m_store;
    std::shared_ptr<Sync::Client::StoreWriter> m_writer;
    std::shared_ptr<Sync::Client::DeviceClock> m_clock;
    std::shared_ptr<Foundation::TimeProvider> m_time;
};

} // namespace Quillmere::Tasks::App
