/*
 * Builds a text key for a move target from its kind and id; title and project id play no part, so
 * renaming a place keeps its key.
 */
#include "Quillmere.Tasks.Sync.Client/Commands/MoveTarget.h"

namespace Quillmere::Tasks::Sync::Client::Commands {

QString MoveTarget::Key() const
{
    QString word;
    switch (Kind) {
    case MoveKind::Inbox:
        word = QStringLiteral("inbox");
        break;
    case MoveKind::Today:
        word = QStringLiteral("today");
        break;
    case MoveKind::Someday:
        word = QStringLiteral("someday");
        break;
    case MoveKind::Project:
        word = QStringLiteral("project");
        break;
    case MoveKind::Area:
        word = QStringLiteral("area");
        break;
    // Heading is the one kind not named above, so it takes the default.
    default:
        word = QStringLiteral("heading");
        break;
    }
    // A project with id p1 gives "project:p1", and a target without an id gives the bare word,
    // such as "today".
    return Id ? word + u':' + *Id : word;
}

} // namespace Quillmere::Tasks::Sync::Client::Commands
