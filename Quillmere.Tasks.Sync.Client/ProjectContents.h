#pragma once

#include "Quillmere.Tasks.Sync.Client/HeadingRow.h"
#include "Quillmere.Tasks.Sync.Client/TodoRow.h"

#include <QList>

#include <memory>

namespace Quillmere::Tasks::Sync::Client {

// A project's live headings and to-dos. Two bundles are equal only when they share their lists.
struct ProjectContents {
    std::shared_ptr<const QList<HeadingRow>> Headings = std::make_shared<const QList<HeadingRow>>();
    std::shared_ptr<const QList<TodoRow>> Todos = std::make_shared<const QList<TodoRow>>();

    bool operator==(const ProjectContents& other) const
    {
        return Headings == other.Headings && Todos == other.Todos;
    }
};

} // namespace Quillmere::Tasks::Sync::Client
