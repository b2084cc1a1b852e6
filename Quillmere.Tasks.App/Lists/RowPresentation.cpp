/*
 * Decides how a to-do's row looks in a given list and writes that to the row model. For only
 * computes: it combines the list's context with the stored row into a RowAppearance. Apply calls
 * For first, then hands the row and the result to the item, so both paths share one set of rules.
 */
#include "Quillmere.Tasks.App/Lists/RowPresentation.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.App/Lists/DeadlineSections.h"
#include "Quillmere.Tasks.App/Lists/TodoItem.h"

namespace Quillmere::Tasks::App {

using Views::RowView;

namespace {

// The lists that do not group their rows by date, so the row itself says when.
bool IsDateless(RowView view)
{
    return view == RowView::Project || view == RowView::Area || view == RowView::Tag || view == RowView::Search ||
           view == RowView::QuickFind;
}

} // namespace

RowAppearance RowPresentation::For(const RowContext* context, const Sync::Client::TodoRow* row, Foundation::Date today,
                                   const Foundation::Culture* culture)
{
    if (!context)
        throw Foundation::ArgumentNullException(QStringLiteral("context"));
    if (!row)
        throw Foundation::ArgumentNullException(QStringLiteral("row"));
    if (!culture)
        throw Foundation::ArgumentNullException(QStringLiteral("culture"));
    const bool dateless = IsDateless(context->View);
    RowAppearance appearance;
    appearance.Capsule = context->Capsule;
    // The context's own capsule wins. One is derived from the row only when the context has none
    // and the list is dateless; elsewhere it stays empty.
    if (!appearance.Capsule && dateless)
        appearance.Capsule = DeadlineSections::Capsule(row, today, culture);
    appearance.ShowsTodayMark = context->ShowsTodayMark;
    // Quick find rows never have an enabled check, whatever the context says.
    appearance.CheckEnabled = context->CheckEnabled && context->View != RowView::QuickFind;
    // A someday row is faint only in a dateless list, unless the context asks for a faint check
    // anyway.
    appearance.FaintCheck = context->FaintCheck || (dateless && row->WhenDate == u"someday");
    appearance.Subtitle = context->Subtitle;
    appearance.Highlight = context->Highlight;
    // Needs all three: the Today list, the context's mark and an open row, so a row loses the mark
    // once it is completed.
    appearance.HasNewMark = context->View == RowView::Today && context->HasNewMark && row->Status == u"open";
    return appearance;
}

void RowPresentation::Apply(TodoItem* item, const RowContext& context, const Sync::Client::TodoRow& row,
                            Foundation::Date today, const Foundation::Culture* culture,
                            const std::optional<Sync::Client::Commands::SeriesSnapshot>& series)
{
    // Checked before For runs, so a null item is reported as "item" even when the culture is null
    // as well.
    if (!item)
        throw Foundation::ArgumentNullException(QStringLiteral("item"));
    const RowAppearance appearance = For(&context, &row, today, culture);
    // The series, the repeat mark, a waiting template's deadline and the list's today mark are applied
    // together with the stored row, so nothing notifies a value that it then takes back.
    TodoItem::Presentation presentation;
    // The pointer is set even when the optional is empty, so having no series is passed on too. It
    // refers to the caller's object, which must live through the call.
    presentation.Series = &series;
    presentation.ShowsTodayMark = appearance.ShowsTodayMark;
    item->Apply(row, today, culture, &presentation);
    item->SetSeries(series);
    item->SetCheckEnabled(appearance.CheckEnabled);
    item->SetFaintCheck(appearance.FaintCheck);
    item->SetSubtitle(appearance.Subtitle);
    item->SetHighlight(appearance.Highlight);
    item->SetCapsule(appearance.Capsule);
    item->SetHasNewMark(appearance.HasNewMark);
}

} // namespace Quillmere::Tasks::App
