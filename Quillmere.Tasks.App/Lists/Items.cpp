/*
 * Keeps distinct, non-null row pointers and reports each edit. Arguments are checked before m_rows
 * changes and the signal comes last, so a refused call leaves the rows as they were and a slot
 * already sees the new state. Remove goes through RemoveAt, so both raise the same signal.
 */
#include "Quillmere.Tasks.App/Lists/Items.h"

#include "Quillmere.Foundation/Errors.h"

#include <QSet>

namespace Quillmere::Tasks::App::Views {

namespace {

void CheckIndex(int index, int count)
{
    if (index < 0 || index >= count)
        throw Foundation::ArgumentOutOfRangeException(QStringLiteral("index"));
}

} // namespace

QObject* Items::At(int index) const
{
    CheckIndex(index, Count());
    return m_rows.at(index);
}

int Items::IndexOf(const QObject* row, int from) const
{
    return static_cast<int>(m_rows.indexOf(row, from));
}

void Items::Insert(int index, QObject* row)
{
    if (!row)
        throw Foundation::ArgumentNullException(QStringLiteral("row"));
    // One more than the count, as index may equal Count() to append: with 3 rows, 3 passes and 4
    // fails.
    CheckIndex(index, Count() + 1);
    if (m_rows.contains(row))
        throw Foundation::ArgumentException(QStringLiteral("The row is already in the list."), QStringLiteral("row"));
    m_rows.insert(index, row);
    Q_EMIT inserted(index, row);
}

void Items::Move(int from, int to)
{
    CheckIndex(from, Count());
    CheckIndex(to, Count());
    if (from == to)
        return;
    m_rows.move(from, to);
    Q_EMIT moved(from, to, m_rows.at(to));
}

void Items::RemoveAt(int index)
{
    CheckIndex(index, Count());
    // Taken out before the signal, which still needs the pointer once the index no longer names
    // it.
    QObject* const row = m_rows.takeAt(index);
    Q_EMIT removed(index, row);
}

bool Items::Remove(const QObject* row)
{
    const int index = IndexOf(row);
    if (index < 0)
        return false;
    RemoveAt(index);
    return true;
}

void Items::Reset(const QList<QObject*>& rows)
{
    // The whole input is checked here first, so a duplicate near its end cannot leave the list
    // half replaced.
    QSet<const QObject*> seen;
    seen.reserve(rows.size());
    for (QObject* row : rows) {
        if (!row)
            throw Foundation::ArgumentNullException(QStringLiteral("rows"));
        if (seen.contains(row))
            throw Foundation::ArgumentException(QStringLiteral("A row stands twice in the list."),
                                                QStringLiteral("rows"));
        seen.insert(row);
    }
    m_rows = rows;
    Q_EMIT reset();
}

} // namespace Quillmere::Tasks::App::Views
