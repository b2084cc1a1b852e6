/*
 * Keeps the checklist column list next to the reader that depends on its order, and builds the
 * record's text form.
 */
#include "Quillmere.Tasks.Sync.Client/ChecklistRow.h"

#include "Quillmere.Tasks.Sync.Client/RecordText.h"
#include "Quillmere.Tasks.Sync.Client/RowColumns.h"

namespace Quillmere::Tasks::Sync::Client {

using namespace RowColumns;

const QString& ChecklistRow::Columns()
{
    static const QString text = QStringLiteral("c.id, c.todo_id, c.rank, c.title, c.checked");
    return text;
}

ChecklistRow ChecklistRow::Read(const Foundation::SqliteStatement& row)
{
    // Positions match Columns(). The title falls back to an empty but non-null QString, which
    // matters because ChecklistSplitCommands refuses null text.
    return ChecklistRow{row.Text(0), row.Text(1), Text(row, 2), Text(row, 3).value_or(QStringLiteral("")),
                        Flag(row, 4)};
}

QString ChecklistRow::ToString() const
{
    return RecordText(u"ChecklistRow")
        .Add(u"Id", Id)
        .Add(u"TodoId", TodoId)
        .Add(u"Rank", Rank)
        .Add(u"Title", Title)
        .Add(u"Checked", Checked)
        .Text();
}

} // namespace Quillmere::Tasks::Sync::Client
