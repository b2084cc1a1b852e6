/*
 * Edits a live row list into a target order, in place. The target is checked in full before the
 * first edit, then surplus rows go and the rest are moved or inserted.
 */
#include "Quillmere.Tasks.App/Views/ListRows.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.App/Views/Items.h"

#include <QSet>

namespace Quillmere::Tasks::App::Views {

void ListRows::Reconcile(Items& items, const QList<QObject*>& target)
{
    QSet<const QObject*> keep;
    keep.reserve(target.size());
    for (const QObject* row : target) {
        if (!row)
            throw Foundation::ArgumentNullException(QStringLiteral("target"));
        if (keep.contains(row))
            throw Foundation::ArgumentException(QStringLiteral("A row stands twice in the list."),
                                                QStringLiteral("target"));
        keep.insert(row);
    }

    // Going backwards, a removal does not shift the indexes still to be visited.
    for (int i = items.Count() - 1; i >= 0; --i)
        if (!keep.contains(items.At(i)))
            items.RemoveAt(i);

    // Rows before i already match the target, and a row stands once, so its search starts at i.
    for (int i = 0; i < target.size(); ++i) {
        QObject* const wanted = target.at(i);
        if (i < items.Count() && items.At(i) == wanted)
            continue;
        // With A, B, C and target C, A, D, B is already gone; C moves from 1 to 0, A then matches,
        // and D is inserted at 2.
        const int found = items.IndexOf(wanted, i);
        if (found >= 0)
            items.Move(found, i);
        else
            items.Insert(i, wanted);
    }
}

} // namespace Quillmere::Tasks::App::Views
