#pragma once

#include <QList>
#include <QObject>

namespace Quillmere::Tasks::App::Views {

// The observable row collection of a list view: row objects (TodoItem, HeadingItem, GroupHeader,
// ProjectItem, the departures notice) in display order, compared by reference. Every edit raises one
// signal, so the list control can follow it row by row: a row that moves keeps its container, its
// selection state and its open card. The collection does not own its rows; the list's rows do, and
// they outlive their stay here. A row stands at most once. UI thread only.
class Items : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    int Count() const { return static_cast<int>(m_rows.size()); }
    bool IsEmpty() const { return m_rows.isEmpty(); }
    // Out of range fails with ArgumentOutOfRangeException ("index").
    QObject* At(int index) const;
    // -1 when the row is not here; the search starts at from.
    int IndexOf(const QObject* row, int from = 0) const;
    bool Contains(const QObject* row) const { return IndexOf(row) >= 0; }
    const QList<QObject*>& Rows() const { return m_rows; }

    // Inserts the row at index (0..Count). A null row fails with ArgumentNullException ("row"), a row that
    // is already here with ArgumentException ("row"), a bad index with ArgumentOutOfRangeException ("index").
    void Insert(int index, QObject* row);
    void Append(QObject* row) { Insert(Count(), row); }
    // Moves the row at from so that it stands at to afterwards (both 0..Count-1); nothing when equal.
    void Move(int from, int to);
    void RemoveAt(int index);
    // Removes the row when it is here; answers whether it was.
    bool Remove(const QObject* row);
    // Replaces every row at once (one reset). Same argument rules as Insert, for each row ("rows").
    void Reset(const QList<QObject*>& rows);

Q_SIGNALS:
    void inserted(int index, QObject* row);
    // The row that stood at from now stands at to.
    void moved(int from, int to, QObject* row);
    void removed(int index, QObject* row);
    void reset();

private:
    QList<QObject*> m_rows;
};

} // namespace Quillmere::Tasks::App::Views
