#pragma once

#include "Quillmere.Tasks.Sync.Client/Commands/SeriesSnapshot.h"
#include "Quillmere.Tasks.Sync.Client/HeadingRow.h"
#include "Quillmere.Tasks.Sync.Client/ProjectRow.h"
#include "Quillmere.Tasks.Sync.Client/TodoRow.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>
#include <variant>

namespace Quillmere::Tasks::App {

// The entries a list definition builds: immutable values compared member by member. Key is computed and
// unique within one built sequence; the list matches its row models to entries by kind and Key.
// ToString gives "Type { Member = value, ..., Key = key }" with booleans "True"/"False" and none empty.

// A group header: a real group, a separator (empty title) or a link row (Link set).
struct HeaderEntry {
    QString HeaderKey;
    QString Title;
    std::optional<QString> Glyph;
    std::optional<double> Fraction;
    std::optional<int> Count;
    std::optional<QString> ProjectId;
    std::optional<QString> Caption;
    std::optional<QString> Link;
    std::optional<QString> Icon;

    const QString& Key() const { return HeaderKey; }
    bool operator==(const HeaderEntry&) const = default;
    QString ToString() const;
};

struct TodoEntry {
    Sync::Client::TodoRow Row;
    std::optional<QString> Subtitle;
    std::optional<QString> Capsule;
    // Show the subtitle even where the list's option is off.
    bool ShowSubtitle = false;
    bool HasNewMark = false;
    // The to-do's repeat state; none lets the list look it up.
    std::optional<Sync::Client::Commands::SeriesSnapshot> Series;

    const QString& Key() const { return Row.Id; }
    bool operator==(const TodoEntry&) const = default;
    QString ToString() const;
};

struct ProjectEntry {
    Sync::Client::ProjectRow Row;
    double Fraction = 0;
    std::optional<QString> Subtitle;
    std::optional<int> Count;

    const QString& Key() const { return Row.Id; }
    bool operator==(const ProjectEntry&) const = default;
    QString ToString() const;
};

struct HeadingEntry {
    Sync::Client::HeadingRow Row;

    const QString& Key() const { return Row.Id; }
    bool operator==(const HeadingEntry&) const = default;
    QString ToString() const;
};

// One entry of a built list.
using ListEntry = std::variant<HeaderEntry, TodoEntry, ProjectEntry, HeadingEntry>;
using ListEntries = QList<ListEntry>;

// The entry's Key and text form.
const QString& KeyOf(const ListEntry& entry);
QString ToString(const ListEntry& entry);

// A built list after the tag filter: the entries, the tag ids present among the list's source rows and
// the selected ids that are present.
struct FilteredListEntries {
    ListEntries Entries;
    QSet<QString> Present;
    QSet<QString> Selected;

    bool operator==(const FilteredListEntries&) const = default;
};

} // namespace Quillmere::Tasks::App
