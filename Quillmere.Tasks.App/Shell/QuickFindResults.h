#pragma once

#include "Quillmere.Tasks.App/Lists/Sections.h"
#include "Quillmere.Tasks.Sync.Client/AreaRow.h"
#include "Quillmere.Tasks.Sync.Client/ContactRow.h"
#include "Quillmere.Tasks.Sync.Client/HeadingRow.h"
#include "Quillmere.Tasks.Sync.Client/ProjectRow.h"
#include "Quillmere.Tasks.Sync.Client/TagRow.h"
#include "Quillmere.Tasks.Sync.Client/TodoRow.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace Quillmere::Tasks::App {

// The kind of one quick-find row.
enum class QuickFindKind : std::int32_t {
    Caption = 0,
    Separator = 1,
    List = 2,
    Area = 3,
    Project = 4,
    Person = 5,
    Heading = 6,
    View = 7,
    Tag = 8,
    Todo = 9,
    ContinueSearch = 10,
    Hint = 11,
};

// The member name ("Caption", "ContinueSearch").
QString ToString(QuickFindKind kind);

// A place quick find can open: a list key with its title and icon-font glyph.
struct QuickFindTarget {
    QuickFindKind Kind = QuickFindKind::List;
    QString Key;
    QString Title;
    QString Glyph;

    bool operator==(const QuickFindTarget&) const = default;
};

// One row of the quick-find popup. Rows are values: a change makes a copy. Item (the row model shown
// for a to-do row) compares by identity.
struct QuickFindEntry {
    QuickFindKind Kind = QuickFindKind::Caption;
    QString Key;
    QString Title;
    std::optional<QString> Subtitle;
    std::optional<QString> Glyph;
    std::optional<QString> TodoId;
    bool IsCurrent = false;
    std::int32_t Due = 0;
    std::int32_t Count = 0;
    std::optional<Sync::Client::TodoRow> Row;
    QPointer<QObject> Item;

    // Everything but the caption, separators and the hint.
    bool CanBeChosen() const
    {
        return Kind != QuickFindKind::Caption && Kind != QuickFindKind::Separator && Kind != QuickFindKind::Hint;
    }

    bool operator==(const QuickFindEntry& other) const
    {
        return Kind == other.Kind && Key == other.Key && Title == other.Title && Subtitle == other.Subtitle &&
               Glyph == other.Glyph && TodoId == other.TodoId && IsCurrent == other.IsCurrent && Due == other.Due &&
               Count == other.Count && Row == other.Row && Item.data() == other.Item.data();
    }
};

// Where a chosen row leads: the list key to select, the to-do to reveal in it, and whether the query
// field of an opened search list takes the focus.
struct QuickFindNavigation {
    QString Key;
    std::optional<QString> RevealTodoId;
    bool FocusQuery = false;

    bool operator==(const QuickFindNavigation&) const = default;
};

// The rows of quick find. Pure functions; any thread.
class QuickFindResults {
public:
    static inline const QString RecentTitle = QStringLiteral("Recent");
    static inline const QString ContinueSearchTitle = QStringLiteral("Continue Search");
    static inline const QString HintTitle = QStringLiteral("Quickly switch lists, find to-dos, search for tags\u2026");
    // The most recent targets shown for an empty query, and the to-dos shown for a query.
    static constexpr int MaxRecent = 6;
    static constexpr int MaxTodos = 3;

    // The temporary views, the built-in lists, the open projects without area each followed by its
    // headings, each area followed by its open projects and their headings, the contacts and the tags in
    // tree order. Null projects, areas, headings or tags: ArgumentNullException naming them; null
    // contacts count as none.
    static QList<QuickFindTarget> Targets(const QList<Sync::Client::ProjectRow>* projects,
                                          const QList<Sync::Client::AreaRow>* areas,
                                          const QList<Sync::Client::HeadingRow>* headings,
                                          const QList<Sync::Client::TagRow>* tags,
                                          const QList<Sync::Client::ContactRow>* contacts);

    // The rows of a blank query: "Recent", at most six targets (the current key first, then the history
    // from its latest visit back, each key once, headings and unknown keys skipped), then the hint. Null
    // targets or history: ArgumentNullException ("targets", "history").
    static QList<QuickFindEntry> Recent(const QList<QuickFindTarget>* targets, const QStringList* history,
                                        const QString& currentKey);

    // The rows of a query: the matching targets best grade first (target order within a grade), the
    // first three found to-dos, then "Continue Search", with separators between the groups. Null query,
    // readings, targets or found: ArgumentNullException naming them.
    static QList<QuickFindEntry> For(const QString* query, const QStringList* readings,
                                     const QList<QuickFindTarget>* targets, const QList<Sync::Client::TodoRow>* found,
                                     const ProjectsById* projects, const AreasById* areas);

    // The key of the list that holds the to-do: its open project, else (open and outside projects) its
    // area when known, else none (an open to-do in no known container); a closed to-do, or one whose
    // project is missing or not open, is in the Logbook. Null arguments: ArgumentNullException ("todo",
    // "projects", "areas").
    static std::optional<QString> OwnerKey(const Sync::Client::TodoRow* todo, const ProjectsById* projects,
                                           const AreasById* areas);

    // The row of a target.
    static QuickFindEntry Row(const QuickFindTarget& target);

    // Convenience overloads over references.
    static QList<QuickFindEntry> For(const QString& query, const QStringList& readings,
                                     const QList<QuickFindTarget>& targets, const QList<Sync::Client::TodoRow>& found,
                                     const ProjectsById& projects, const AreasById& areas)
    {
        return For(&query, &readings, &targets, &found, &projects, &areas);
    }
    static QList<QuickFindEntry> Recent(const QList<QuickFindTarget>& targets, const QStringList& history,
                                        const QString& currentKey)
    {
        return Recent(&targets, &history, currentKey);
    }
    static std::optional<QString> OwnerKey(const Sync::Client::TodoRow& todo, const ProjectsById& projects,
                                           const AreasById& areas)
    {
        return OwnerKey(&todo, &projects, &areas);
    }
};

} // namespace Quillmere::Tasks::App
