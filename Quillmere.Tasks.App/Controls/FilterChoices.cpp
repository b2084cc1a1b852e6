/*
 * Builds the rows of a filterable list from the choices and the typed text, and decides which row
 * starts selected. Apply orders them as matches, an optional create row, then clearing rows, and
 * uses the same title comparison as SameTitle to see whether the text already names a match.
 */
#include "Quillmere.Tasks.App/Controls/FilterChoices.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.Core/QuickFindMatch.h"

#include <QCollator>

namespace Quillmere::Tasks::App {

namespace {

bool SameTitleBy(const QCollator& collator, const QString& a, const QString& b)
{
    // Either test is enough: the collator can also treat texts as equal that differ in their
    // characters.
    return a.compare(b, Qt::CaseInsensitive) == 0 || collator.compare(a, b) == 0;
}

QCollator IgnoringCase()
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

} // namespace

bool FilterChoices::SameTitle(const QString& a, const QString& b)
{
    return SameTitleBy(IgnoringCase(), a, b);
}

FilterRows FilterChoices::Apply(const QList<FilterChoice>& choices, const QString& text, const QString& createFormat,
                                const QString& createGlyph, const QStringList& readings)
{
    // A null string is refused, while an empty one counts as blank text below.
    if (text.isNull())
        throw Foundation::ArgumentNullException(QStringLiteral("text"));
    const QString trimmed = text.trimmed();
    FilterRows result;
    if (trimmed.isEmpty()) {
        result.Rows = choices;
        result.Index = choices.isEmpty() ? -1 : 0;
        return result;
    }

    // Both lists skip the clearing rows together, so an index that Filter returns for titles also
    // fits candidates.
    QList<const FilterChoice*> candidates;
    QStringList titles;
    for (const FilterChoice& choice : choices) {
        if (choice.IsClear)
            continue;
        candidates.append(&choice);
        titles.append(choice.Title);
    }
    for (const qsizetype index : Core::QuickFindMatch::Filter(titles, trimmed, readings))
        result.Rows.append(*candidates[index]);

    qsizetype exact = -1;
    const QCollator collator = IgnoringCase();
    for (qsizetype i = 0; i < result.Rows.size(); ++i) {
        if (SameTitleBy(collator, result.Rows[i].Title, trimmed)) {
            exact = i;
            break;
        }
    }
    // The create row gets no Id, which sets it apart from an existing choice.
    if (exact < 0) {
        FilterChoice create;
        create.Title = Strings::FormatText(createFormat, {trimmed});
        create.Glyph = createGlyph;
        result.Rows.append(create);
    }
    for (const FilterChoice& choice : choices)
        if (choice.IsClear)
            result.Rows.append(choice);
    // Without an exact title, 0 is the first match, or the create row when nothing matched.
    result.Index = exact >= 0 ? exact : 0;
    return result;
}

} // namespace Quillmere::Tasks::App
