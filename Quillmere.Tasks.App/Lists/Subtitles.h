#pragma once

#include "Quillmere.Tasks.App/Lists/Sections.h"

#include <QString>

#include <optional>

namespace Quillmere::Tasks::App {

// The subtitle lines of to-do and project rows.
class Subtitles {
public:
    // The title of the row's project; none without a project, for an unknown project or a blank title.
    // Null maps fail with ArgumentNullException ("projects", "areas").
    static std::optional<QString> ForTodo(const Sync::Client::TodoRow& row, const ProjectsById* projects);
    // As above; a row without any project takes its area's title on the same terms.
    static std::optional<QString> ForTodo(const Sync::Client::TodoRow& row, const ProjectsById* projects,
                                          const AreasById* areas);
    // The title of the project's area on the same terms.
    static std::optional<QString> ForProject(const Sync::Client::ProjectRow& project, const AreasById* areas);
};

} // namespace Quillmere::Tasks::App
