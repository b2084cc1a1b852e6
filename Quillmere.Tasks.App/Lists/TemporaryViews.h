#pragma once

#include "Quillmere.Tasks.App/Lists/ListDescriptor.h"

#include <QList>
#include <QString>

#include <optional>

namespace Quillmere::Tasks::App {

// The four temporary views. Titles are looked up through Strings once, at first use, and kept.
class TemporaryViews {
public:
    static const ListDescriptor& AllProjects();
    static const ListDescriptor& Deadlines();
    static const ListDescriptor& Repeating();
    static const ListDescriptor& LoggedProjects();

    // All projects, deadlines, repeating, logged projects.
    static const QList<ListDescriptor>& All();

    // "view:" + the view's Key. A null view fails with ArgumentNullException ("view").
    static QString Key(const ListDescriptor* view);
    static QString Key(const ListDescriptor& view) { return Key(&view); }

    // The view of a full key "view:" + id; none for a null key, another prefix or an unknown id.
    static std::optional<ListDescriptor> ByKey(const QString& key);

    // Whether the key begins with "view:", "tag:" or "search:" (ordinal); false for a null key.
    static bool IsTemporary(const QString& key);

    // Forgets the resolved titles, so the next use reads them in the current language.
    static void ResetForTesting();
};

} // namespace Quillmere::Tasks::App
