#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace Quillmere::Tasks::App {

// One row of a filterable choice list (the tag and person pickers).
struct FilterChoice {
    // The chosen thing's id; none for the create row and for a clearing row.
    std::optional<QString> Id;
    QString Title;
    // One icon-font character shown before the title.
    QString Glyph;
    // The row is the current choice (shown with a check mark).
    bool IsChecked = false;
    // The row clears the current choice.
    bool IsClear = false;

    bool operator==(const FilterChoice&) const = default;
};

// A picked row and the filter text (trimmed) at that moment.
struct FilterPick {
    FilterChoice Choice;
    QString Text;

    bool operator==(const FilterPick&) const = default;
};

// The rows a filter list shows for a typed text, and the row to select.
struct FilterRows {
    QList<FilterChoice> Rows;
    qsizetype Index = -1;

    bool operator==(const FilterRows&) const = default;
};

// The ordering rules of the filter list. Pure.
class FilterChoices {
public:
    // A blank text keeps the choices (index 0, or -1 without choices). Otherwise the non-clearing
    // choices that match the trimmed text (QuickFindMatch::Filter with the readings), then a create row
    // (the create format's "{0}" replaced by the trimmed text) unless some row's title equals the text
    // ignoring case in the current locale, then every clearing row; the index is that exact row's, else
    // 0. A null text: ArgumentNullException ("text").
    static FilterRows Apply(const QList<FilterChoice>& choices, const QString& text, const QString& createFormat,
                            const QString& createGlyph, const QStringList& readings);

    // The two texts are equal ignoring case under the current locale's collation.
    static bool SameTitle(const QString& a, const QString& b);
};

} // namespace Quillmere::Tasks::App
