#pragma once

#include "Quillmere.Tasks.Sync.Client/TodoRow.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace Quillmere::Tasks::Sync::Client {

// Puts the rows of Anytime in its order: by the rank of their area (the project's, else their
// own), the rank of their project, their project, the rank of their heading, their heading, their
// own rank and their id. An absent value comes first; texts compare by code point, as SQLite's
// BINARY collation compares the UTF-8 the store holds them in (every one of these columns holds a
// text or NULL).
//
// The rows of one place (the same project, heading and own area, so the same first five keys) are
// few against the list: each row finds its place by a hash, the places are sorted, and then only
// each place's own rows. The order so costs close to linear time in the rows, where a sort of the
// whole list on seven keys grew by a logarithm (and SQLite's carried every column along).
class AnytimeOrder {
public:
    struct Ranks {
        std::optional<QString> Area;
        std::optional<QString> Project;
        std::optional<QString> Heading;
    };

    // One row of the list; ranks() answers the ranks it was read with, asked for the first row of
    // each place only.
    template <typename ReadRanks>
    void Add(TodoRow row, ReadRanks ranks)
    {
        Key key{row.ProjectId, row.HeadingId, row.AreaId};
        auto found = m_placeIndex.constFind(key);
        int index = 0;
        if (found == m_placeIndex.constEnd()) {
            index = int(m_places.size());
            m_places.push_back(Place{ranks(), row.ProjectId, row.HeadingId});
            m_placeIndex.insert(std::move(key), index);
        } else {
            index = *found;
            // The row shares the place's texts: fewer blocks to free, scattered, when a list of
            // tens of thousands of rows goes away.
            row.ProjectId = found.key().Project;
            row.HeadingId = found.key().Heading;
            row.AreaId = found.key().Area;
        }
        ShareStatus(row.Status);
        m_placeOf.push_back(index);
        m_rows.append(std::move(row));
    }

    // The rows added, in order (the order is left empty).
    QList<TodoRow> Take();

    // Code point order of two texts, an absent one first: <0, 0 or >0.
    static int Compare(const std::optional<QString>& a, const std::optional<QString>& b);

private:
    struct Key {
        std::optional<QString> Project;
        std::optional<QString> Heading;
        std::optional<QString> Area;
        bool operator==(const Key&) const = default;
    };
    struct Place {
        Ranks Ranked;
        std::optional<QString> Project;
        std::optional<QString> Heading;
    };
    friend size_t qHash(const Key& key, size_t seed) noexcept;
    // The status as one of the constant texts when it is one of them.
    static void ShareStatus(QString& status);
    // <0, 0 or >0 by the first five keys.
    static int ComparePlaces(const Place& a, const Place& b);

    QList<TodoRow> m_rows;
    std::vector<int> m_placeOf; // per row
    std::vector<Place> m_places;
    QHash<Key, int> m_placeIndex;
};

} // namespace Quillmere::Tasks::Sync::Client
