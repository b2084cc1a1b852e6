#pragma once

#include "Quillmere.Tasks.Sync.Client/TagLinks.h"
#include "Quillmere.Tasks.Sync.Client/TodoRow.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace Quillmere::Tasks::App {

// How often the rows a list offers the tags of (its tag source rows) carry each tag: a row's own tags as
// the row names them, its project's and its area's as the tag links hold them. A full read of the list
// counts every source row once; after that a patch hands over the rows that left the source rows and
// those that joined them, so the tags the tag filter bar offers are known again at the cost of those
// rows, not of the list.
//
// A row counts a tag as often as it carries it (itself and through its project, say): only whether a
// count is above zero matters, and a row is taken away exactly as it was added, since what it adds is a
// function of the row alone. The tag links must stay those of the full read: the writes a patch puts in
// place change no tag and no project's or area's tags or area (any such write reads the list whole).
class ListTagCounts {
public:
    // Counts every row.
    ListTagCounts(Sync::Client::TagLinks links, const QList<Sync::Client::TodoRow>& rows);

    // A row that joined the source rows.
    void Add(const Sync::Client::TodoRow& row) { Apply(row, 1); }
    // A row that left them, as it was added.
    void Remove(const Sync::Client::TodoRow& row) { Apply(row, -1); }

    // The tags the rows carry that are still tags: a tag deleted while rows still name it offers no chip.
    QSet<QString> Present() const;
    // Every tag id the rows carry with how often they carry it; none with a count of zero.
    const QHash<QString, int>& Counts() const { return m_counts; }
    // Whether a tag came into the rows or left them (a count rose from zero or fell to it) since the last
    // call, or since the full count; clears the mark.
    bool TakePresenceChanged();
    const Sync::Client::TagLinks& Links() const { return m_links; }

private:
    void Apply(const Sync::Client::TodoRow& row, int by);
    void Bump(const QString& tagId, int by);
    // The ids of a "tags" text, parsed once per distinct text: rows share a few combinations of tags.
    const QStringList& OwnTags(const std::optional<QString>& tagsJson);

    Sync::Client::TagLinks m_links;
    QHash<QString, int> m_counts;
    QHash<QString, QStringList> m_parsed;
    bool m_presenceChanged = false;
};

} // namespace Quillmere::Tasks::App
