#pragma once

#include <QList>
#include <QObject>

namespace Quillmere::Tasks::App::Views {

class Items;

// Keeps the row objects of one list view in step with the store. For now: the in-place edit of the
// view's rows into a new target sequence.
class ListRows {
public:
    // Edits items into target with the fewest changes: one backward pass removes the rows the target
    // does not hold, one forward pass moves each row that is out of place to its index (a move, never a
    // removal and an insertion) and inserts the new ones. A row object that stays is never removed and
    // added again, so its container, selection state and open card survive; a target equal to the
    // current rows changes nothing and raises nothing. A null row fails with ArgumentNullException
    // ("target"), a row standing twice in the target with ArgumentException ("target"); items is then
    // left as it was.
    static void Reconcile(Items& items, const QList<QObject*>& target);
};

} // namespace Quillmere::Tasks::App::Views
