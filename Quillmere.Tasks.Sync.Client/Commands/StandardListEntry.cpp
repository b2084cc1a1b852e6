/*
 * Renders a list entry as record text. The nested to-do, project and series are turned into text
 * first and passed as optionals, so a missing one reaches RecordText as none and not as an empty
 * text.
 */
#include "Quillmere.Tasks.Sync.Client/Commands/StandardListEntry.h"

#include "Quillmere.Tasks.Sync.Client/RecordText.h"

namespace Quillmere::Tasks::Sync::Client::Commands {

namespace {

// Takes a present series; ToString checks the optional before calling it.
QString SeriesText(const SeriesSnapshot& series)
{
    return RecordText(u"SeriesSnapshot")
        .Add(u"TemplateId", series.TemplateId)
        .Add(u"Role", series.Role)
        .Add(u"Rule", series.Rule)
        .Add(u"Paused", series.Paused)
        .Add(u"Ended", series.Ended)
        .Add(u"PreviousCopyId", series.PreviousCopyId)
        .Add(u"CanCreateNext", series.CanCreateNext)
        .Add(u"DeadlineWaiting", series.DeadlineWaiting)
        .Text();
}

} // namespace

QString StandardListEntry::ToString() const
{
    std::optional<QString> fraction;
    // Seventeen significant digits are enough to read any double back exactly, at the price of
    // long texts: 0.1 prints as 0.10000000000000001.
    if (Fraction)
        fraction = QString::number(*Fraction, 'g', 17);
    return RecordText(u"StandardListEntry")
        .Add(u"Key", Key)
        .Add(u"Kind", Kind)
        .Add(u"Todo", Todo ? std::optional<QString>(Todo->ToString()) : std::nullopt)
        .Add(u"Project", Project ? std::optional<QString>(Project->ToString()) : std::nullopt)
        .Add(u"Title", Title)
        .Add(u"Fraction", fraction)
        .Add(u"ProjectId", ProjectId)
        .Add(u"Icon", Icon)
        .Add(u"Date", Date)
        .Add(u"Capsule", Capsule)
        .Add(u"Subtitle", Subtitle)
        .Add(u"Count", static_cast<std::int64_t>(Count))
        .Add(u"IsToday", IsToday)
        .Add(u"Series", Series ? std::optional<QString>(SeriesText(*Series)) : std::nullopt)
        .Add(u"DeadlineWaiting", DeadlineWaiting)
        .Text();
}

} // namespace Quillmere::Tasks::Sync::Client::Commands
