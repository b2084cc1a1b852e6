/*
 * Writes list entries as text and reads the key of an entry whichever kind the variant holds. Each
 * member ToString feeds its values in declaration order to a RecordText and adds the computed Key
 * last; nested rows and the repeat state go in as text already formed. The two free functions
 * dispatch on the held kind with std::visit.
 */
#include "Quillmere.Tasks.App/Lists/ListEntries.h"

#include "Quillmere.Tasks.Sync.Client/RecordText.h"

#include <QLocale>

namespace Quillmere::Tasks::App {

using Sync::Client::RecordText;

namespace {

std::optional<QString> Number(const std::optional<double>& value)
{
    if (!value)
        return std::nullopt;
    // The shortest digits that read back as the same double: 0.5 gives "0.5", with no rounding to
    // a fixed precision.
    return QString::number(*value, 'g', QLocale::FloatingPointShortest);
}

std::optional<std::int64_t> Whole(const std::optional<int>& value)
{
    if (!value)
        return std::nullopt;
    return *value;
}

std::optional<QString> SeriesText(const std::optional<Sync::Client::Commands::SeriesSnapshot>& series)
{
    if (!series)
        return std::nullopt;
    return RecordText(u"SeriesSnapshot")
        .Add(u"TemplateId", series->TemplateId)
        .Add(u"Role", series->Role)
        .Add(u"Rule", series->Rule)
        .Add(u"Paused", series->Paused)
        .Add(u"Ended", series->Ended)
        .Add(u"PreviousCopyId", series->PreviousCopyId)
        .Add(u"CanCreateNext", series->CanCreateNext)
        .Add(u"DeadlineWaiting", series->DeadlineWaiting)
        .Text();
}

} // namespace

QString HeaderEntry::ToString() const
{
    return RecordText(u"HeaderEntry")
        .Add(u"HeaderKey", HeaderKey)
        .Add(u"Title", Title)
        .Add(u"Glyph", Glyph)
        .Add(u"Fraction", Number(Fraction))
        .Add(u"Count", Whole(Count))
        .Add(u"ProjectId", ProjectId)
        .Add(u"Caption", Caption)
        .Add(u"Link", Link)
        .Add(u"Icon", Icon)
        .Add(u"Key", Key())
        .Text();
}

QString TodoEntry::ToString() const
{
    return RecordText(u"TodoEntry")
        .Add(u"Row", Row.ToString())
        .Add(u"Subtitle", Subtitle)
        .Add(u"Capsule", Capsule)
        .Add(u"ShowSubtitle", ShowSubtitle)
        .Add(u"HasNewMark", HasNewMark)
        .Add(u"Series", SeriesText(Series))
        .Add(u"Key", Key())
        .Text();
}

QString ProjectEntry::ToString() const
{
    // Fraction is a plain double here, so it becomes a filled optional and 0 is written as "0",
    // where a header without a fraction passes none.
    return RecordText(u"ProjectEntry")
        .Add(u"Row", Row.ToString())
        .Add(u"Fraction", Number(Fraction))
        .Add(u"Subtitle", Subtitle)
        .Add(u"Count", Whole(Count))
        .Add(u"Key", Key())
        .Text();
}

QString HeadingEntry::ToString() const
{
    return RecordText(u"HeadingEntry").Add(u"Row", Row.ToString()).Add(u"Key", Key()).Text();
}

const QString& KeyOf(const ListEntry& entry)
{
    // The spelled-out reference return type matters: with plain auto the lambda would return a
    // copy and KeyOf a dangling reference. The result is valid only while the entry lives.
    return std::visit([](const auto& e) -> const QString& { return e.Key(); }, entry);
}

QString ToString(const ListEntry& entry)
{
    return std::visit([](const auto& e) { return e.ToString(); }, entry);
}

} // namespace Quillmere::Tasks::App
