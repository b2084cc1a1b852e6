/*
 * Gives contacts a text form and a locale-aware display order.
 */
#include "Quillmere.Tasks.Sync.Client/ContactRow.h"

#include "Quillmere.Tasks.Sync.Client/RecordText.h"

#include <QCollator>

#include <algorithm>

namespace Quillmere::Tasks::Sync::Client {

QString ContactRow::ToString() const
{
    return RecordText(u"ContactRow").Add(u"Id", Id).Add(u"Title", Title).Text();
}

QList<ContactRow> ContactRow::ByName(QList<ContactRow> contacts)
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(contacts.begin(), contacts.end(), [&](const ContactRow& a, const ContactRow& b) {
        // A contact without a title sorts as if its title were empty. Titles differing only in
        // case compare equal, so the id decides and the order doesn't depend on the input's.
        const int byTitle = collator.compare(a.Title.value_or(QString()), b.Title.value_or(QString()));
        if (byTitle != 0)
            return byTitle < 0;
        return QString::compare(a.Id, b.Id, Qt::CaseSensitive) < 0;
    });
    return contacts;
}

} // namespace Quillmere::Tasks::Sync::Client
