#pragma once

#include "Quillmere.Tasks.Sync.Client/ProjectRow.h"
#include "Quillmere.Tasks.Sync.Client/TodoRow.h"

#include <QList>

#include <memory>

namespace Quillmere::Tasks::Sync::Client {

// An area's live projects and loose to-dos. Two bundles are equal only when they share their lists.
struct AreaContents {
    std::shared_ptr<const QList<ProjectRow>> Projects = std::make_shared<const QList<ProjectRow>>();
    std::shared_ptr<const QList<TodoRow>> Todos = std::make_shared<const QList<TodoRow>>();

    bool operator==(const AreaContents& other) const
    {
        return Projects == other.Projects && Todos == other.Todos;
    }
};

} // namespace Quillmere::Tasks::Sync::Client
