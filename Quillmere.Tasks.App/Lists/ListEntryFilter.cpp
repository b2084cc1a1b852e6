#include "Quillmere.Tasks.App/Lists/ListEntryFilter.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"

namespace Quillmere::Tasks::App {

namespace {

bool IsHeaderOrHeading(const ListEntry& entry)
{
    return std::holds_alternative<HeaderEntry>(entry) || std::holds_alternative<HeadingEntry>(entry);
}

// A header without a link, or a heading: removed when nothing of its own follows it.
bool IsRemovableWhenEmpty(const ListEntry& entry)
{
    if (const auto* header = std::get_if<HeaderEntry>(&entry))
        return !header->Link;
    return std::holds_alternative<HeadingEntry>(entry);
}

} // namespace

FilteredListEntries ListEntryFilter::Apply(Sync::Client::LocalStore* store, const ListEntries& entries,
                                           const QList<Sync::Client::TodoRow>& sourceRows,
                                           const QSet<QString>& selectedTagIds)
{
    if (!store)
        throw Foundation::ArgumentNullException(QStringLiteral("store"));
    FilteredListEntries result;
    result.Present = store->TagsPresent(sourceRows);
    for (const QString& id : selectedTagIds)
        if (result.Present.contains(id))
            result.Selected.insert(id);
    if (result.Selected.isEmpty()) {
        result.Entries = entries;
        return result;
    }

    QList<Sync::Client::TodoRow> rows;
    for (const ListEntry& entry : entries)
        if (const auto* todo = std::get_if<TodoEntry>(&entry))
            rows.append(todo->Row);
    QStringList selected(result.Selected.cbegin(), result.Selected.cend());
    selected.sort();
    QSet<QString> passed;
    for (const Sync::Client::TodoRow& row : store->FilterByTags(rows, selected))
        passed.insert(row.Id);

    ListEntries kept;
    for (const ListEntry& entry : entries) {
        const auto* todo = std::get_if<TodoEntry>(&entry);
        if (!todo || passed.contains(todo->Row.Id))
            kept.append(entry);
    }
    // Walking backwards lets a removal expose the header before it.
    for (qsizetype i = kept.size() - 1; i >= 0; --i) {
        if (!IsRemovableWhenEmpty(kept[i]))
            continue;
        if (i == kept.size() - 1 || IsHeaderOrHeading(kept[i + 1]))
            kept.removeAt(i);
    }
    result.Entries = kept;
    return result;
}

} // namespace Quillmere::Tasks::App
