#pragma once

#include "Quillmere.Tasks.App/Lists/ListEntries.h"
#include "Quillmere.Tasks.Sync.Client/TodoRow.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace Quillmere::Tasks::App::Views {

// An order of the to-do rows of one part of a list: the one place a list says where its rows stand.
// The list's full read arranges the rows of the part by it, and the patch that puts a written to-do
// in place finds the row's index among the part's entries by it, so the two cannot drift apart.
class ListOrder {
public:
    using Less = bool (*)(const Sync::Client::TodoRow&, const Sync::Client::TodoRow&);

    // Rank, then id: a row without a rank first, texts by code point (as the store's BINARY collation
    // compares the UTF-8 it keeps them in).
    static const ListOrder& ByRank();

    explicit constexpr ListOrder(Less less) : m_less(less) {}

    bool Before(const Sync::Client::TodoRow& a, const Sync::Client::TodoRow& b) const { return m_less(a, b); }
    // Puts the rows in this order, keeping the order of equal ones. Rows a statement already read in it
    // (the usual case) are only looked over.
    void Arrange(QList<Sync::Client::TodoRow>& rows) const;
    // Where the row goes among the entries from..to, each a TodoEntry standing in this order: before the
    // first entry it stands before.
    qsizetype IndexIn(const ListEntries& entries, qsizetype from, qsizetype to, const Sync::Client::TodoRow& row) const;

private:
    Less m_less;
};

// The order of a project's to-dos as the project's statement reads them: by the rank of their heading (a
// row without a heading first), then by rank and id. The list knows the ranks of the headings it shows;
// a row under another heading (trashed, deleted or another project's) stands by a rank only the store
// knows, and Knows answers false for it.
class ProjectOrder {
public:
    // The shown headings' ranks by id.
    explicit ProjectOrder(QHash<QString, std::optional<QString>> headingRanks);

    bool Knows(const Sync::Client::TodoRow& row) const;
    // Both rows known.
    bool Before(const Sync::Client::TodoRow& a, const Sync::Client::TodoRow& b) const;
    // The rows in this order when every one is known; else as they are (the statement's order).
    void Arrange(QList<Sync::Client::TodoRow>& rows) const;
    // As ListOrder::IndexIn, for a known row among known ones.
    qsizetype IndexIn(const ListEntries& entries, qsizetype from, qsizetype to, const Sync::Client::TodoRow& row) const;

private:
    std::optional<QString> HeadingRankOf(const Sync::Client::TodoRow& row) const;

    QHash<QString, std::optional<QString>> m_headingRanks;
};

} // namespace Quillmere::Tasks::App::Views
