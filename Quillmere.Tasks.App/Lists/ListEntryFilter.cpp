/*
 * Narrows a built list to the to-dos matching the selected tags. The selection is first cut down
 * to tags present among the source rows; if nothing is left, the entries pass through untouched.
 * Otherwise the links filter runs over the source rows when a project header needs a count, and
 * over the rows of the entries to decide which to-dos stay. A last backward pass drops the headers
 * and headings left empty.
 */
#include "Quillmere.Tasks.App/Lists/ListEntryFilter.h"

#include <QHash>

#include <algorithm>
#include <utility>

namespace Quillmere::Tasks::App {

namespace {

// Link headers count here too: although never removed themselves, they end the group before them,
// so a plain header directly above one is empty.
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

FilteredListEntries ListEntryFilter::Apply(const Sync::Client::TagLinks& links, const ListEntries& entries,
                                           const QList<Sync::Client::TodoRow>& sourceRows,
                                           const QSet<QString>& selectedTagIds)
{
    return Apply(links, entries, sourceRows, Present(links, sourceRows), selectedTagIds);
}

FilteredListEntries ListEntryFilter::Apply(const Sync::Client::TagLinks& links, const ListEntries& entries,
                                           const QList<Sync::Client::TodoRow>& sourceRows, QSet<QString> present,
                                           const QSet<QString>& selectedTagIds)
{
    FilteredListEntries result;
    result.Present = std::move(present);
    // A selected tag that no source row carries is dropped here, so it cannot empty the list.
    result.Selected = Effective(selectedTagIds, result.Present);
    if (result.Selected.isEmpty()) {
        result.Entries = entries;
        return result;
    }

    QList<Sync::Client::TodoRow> rows;
    for (const ListEntry& entry : entries)
        if (const auto* todo = std::get_if<TodoEntry>(&entry))
            rows.append(todo->Row);
    // A QSet has no defined order; sorting hands the filter the same list for the same selection.
    QStringList selected(result.Selected.cbegin(), result.Selected.cend());
    selected.sort();
    // A project header that counts its project's rows counts those the filter keeps.
    const bool counts = std::any_of(entries.cbegin(), entries.cend(), [](const ListEntry& entry) {
        const auto* header = std::get_if<HeaderEntry>(&entry);
        return header && header->Count && header->ProjectId;
    });
    // Counted from the source rows, not from the entries, so a project's matching rows count even
    // when the list has no entry for them.
    QHash<QString, int> keptOfProject;
    if (counts)
        for (const Sync::Client::TodoRow& row : links.Filter(sourceRows, selected))
            if (row.ProjectId)
                ++keptOfProject[*row.ProjectId];
    QSet<QString> passed;
    for (const Sync::Client::TodoRow& row : links.Filter(rows, selected))
        passed.insert(row.Id);

    ListEntries kept;
    for (const ListEntry& entry : entries) {
        if (const auto* header = std::get_if<HeaderEntry>(&entry); header && header->Count && header->ProjectId) {
            HeaderEntry counted = *header;
            // A project without kept rows is absent from the hash and gets 0; its header stays
            // until the pass below looks at what follows it.
            counted.Count = keptOfProject.value(*header->ProjectId);
            kept.append(std::move(counted));
            continue;
        }
        const auto* todo = std::get_if<TodoEntry>(&entry);
        if (!todo || passed.contains(todo->Row.Id))
            kept.append(entry);
    }
    // Walking backwards lets a removal expose the header before it.
    for (qsizetype i = kept.size() - 1; i >= 0; --i) {
        if (!IsRemovableWhenEmpty(kept[i]))
            continue;
        // For header A, heading H, header B, to-do: B stays because a to-do follows, H goes
        // because B follows, then A goes because B now follows it. The size is read again each
        // time since removals shrink the list, and a removal shifts only entries already visited.
        if (i == kept.size() - 1 || IsHeaderOrHeading(kept[i + 1]))
            kept.removeAt(i);
    }
    result.Entries = kept;
    return result;
}

QSet<QString> ListEntryFilter::Present(const Sync::Client::TagLinks& links, const QList<Sync::Client::TodoRow>& rows)
{
    QSet<QString> carried = links.Present(rows);
    if (carried.isEmpty())
        return carried;
    QSet<QString> present;
    // Carried ids that are deleted or missing from the tag list fall out here.
    for (const Sync::Client::TagRow& tag : links.Tags())
        if (!tag.Deleted && carried.contains(tag.Id))
            present.insert(tag.Id);
    return present;
}

QSet<QString> ListEntryFilter::Effective(const QSet<QString>& selectedTagIds, const QSet<QString>& present)
{
    QSet<QString> selected;
    for (const QString& id : selectedTagIds)
        if (present.contains(id))
            selected.insert(id);
    return selected;
}

QSet<QString> ListEntryFilter::Effective(const Sync::Client::TagLinks& links, const QSet<QString>& selectedTagIds,
                                         const QList<Sync::Client::TodoRow>& rows)
{
    // Deleted tags leave the selection before the rows are searched, which gives the same answer
    // as filtering them out of the present tags afterwards.
    QSet<QString> tags;
    for (const Sync::Client::TagRow& tag : links.Tags())
        if (!tag.Deleted && selectedTagIds.contains(tag.Id))
            tags.insert(tag.Id);
    return links.PresentOf(tags, rows);
}

} // namespace Quillmere::Tasks::App
