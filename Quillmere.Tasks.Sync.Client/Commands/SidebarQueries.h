#pragma once

#include "Quillmere.Tasks.Sync.Client/Commands/Sidebar.h"
#include "Quillmere.Tasks.Sync.Client/Commands/SidebarEntry.h"

#include <QList>
#include <QSet>
#include <QString>

namespace Quillmere::Tasks::Sync::Client {

class LocalStore;

// Reads the sidebar's structure from the store and flattens it into the rows the sidebar shows.
// Stateless; Sidebar reads through the store's read queries on any thread, the rest works only on
// the structure it is given.
class SidebarQueries {
public:
    // The open projects without area, the live areas with their open projects, and the people.
    // A project whose area is gone (trashed, deleted or unknown) is not shown at all.
    // A null store fails with ArgumentNullException ("store").
    static Client::Sidebar Sidebar(LocalStore* store);

    // The rows in display order; the projects of a collapsed area are left out, its area row stays.
    // Null arguments fail with ArgumentNullException ("sidebar", "collapsedAreas").
    static QList<SidebarEntry> VisibleRows(const Client::Sidebar* sidebar, const QSet<QString>* collapsedAreas);

    // The key to focus for a sidebar key: the area's key when the key names a project hidden in the
    // first collapsed area that holds it; the key itself otherwise.
    // Null arguments fail with ArgumentNullException ("sidebar", "key", "collapsedAreas").
    static QString FocusKey(const Client::Sidebar* sidebar, const QString& key, const QSet<QString>* collapsedAreas);

    static QString ProjectKey(const QString& id) { return QStringLiteral("project:") + id; }
    static QString AreaKey(const QString& id) { return QStringLiteral("area:") + id; }
    static QString PersonKey(const QString& id) { return QStringLiteral("person:") + id; }
};

} // namespace Quillmere::Tasks::Sync::Client
