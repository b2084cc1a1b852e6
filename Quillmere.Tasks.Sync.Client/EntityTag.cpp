/*
 * Keeps a select list and its reader together: Read takes the columns by position, in the order
 * Columns names them, and the query must alias its table as e.
 */
#include "Quillmere.Tasks.Sync.Client/EntityTag.h"

#include "Quillmere.Tasks.Sync.Client/RecordText.h"

namespace Quillmere::Tasks::Sync::Client {

const QString& EntityTag::Columns()
{
    static const QString text = QStringLiteral("e.entity_type, e.entity_id, e.tag_id");
    return text;
}

EntityTag EntityTag::Read(const Foundation::SqliteStatement& row)
{
    return EntityTag{row.Text(0), row.Text(1), row.Text(2)};
}

QString EntityTag::ToString() const
{
    return RecordText(u"EntityTag").Add(u"EntityType", EntityType).Add(u"EntityId", EntityId).Add(u"TagId", TagId).Text();
}

} // namespace Quillmere::Tasks::Sync::Client
