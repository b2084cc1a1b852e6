/*
 * Turns a to-do's plain values into what its card shows and what a commit does, without touching a
 * widget or the model. The two commit decisions compare the text in the box with a baseline and
 * with the text stored now, and answer an instruction the caller has to carry out: nothing, write,
 * or show the stored text again.
 */
#include "Quillmere.Tasks.App/Cards/CardRules.h"

#include "Quillmere.Tasks.App/Controls/CultureFormats.h"
#include "Quillmere.Tasks.App/Controls/DeadlineText.h"
#include "Quillmere.Tasks.App/Lists/Lists.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.Core/NotesText.h"

namespace Quillmere::Tasks::App::Controls {

namespace {

const QString TodayGlyph = QString(QChar(0xE734));
const QString EveningGlyph = QString(QChar(0xE708));
const QString DateGlyph = QString(QChar(0xE787));

} // namespace

CardRules::When CardRules::WhenOf(const std::optional<QString>& whenDate, bool evening, Foundation::Date today,
                                  const Foundation::Culture& culture)
{
    if (!whenDate)
        return {};
    if (*whenDate == QStringLiteral("someday"))
        return {true, Lists::Someday().Glyph, Strings::Get(QStringLiteral("Lists_Someday"))};
    const std::optional<Foundation::Date> date = DeadlineText::TryDate(*whenDate);
    if (!date)
        return {};
    if (*date == today) {
        if (evening)
            return {true, EveningGlyph, Strings::Get(QStringLiteral("Card_ThisEvening"))};
        return {true, TodayGlyph, Strings::Get(QStringLiteral("Lists_Today"))};
    }
    // A past date without the evening flag falls through and shows as a plain date.
    if (*date < today && evening)
        return {true, TodayGlyph, Strings::Get(QStringLiteral("Lists_Today"))};
    return {true, DateGlyph, CultureFormats::Format(*date, u"ddd, d MMM", culture)};
}

CardRules::Shown CardRules::ShownFor(const Facts& facts)
{
    Shown shown;
    shown.WhenRow = facts.HasWhen;
    shown.DeadlineRow = facts.HasDeadline;
    shown.PersonRow = facts.HasPerson;
    shown.RepeatField = facts.HasRepeat;
    shown.TagsField = facts.HasTags;
    // Tags do not count here: a to-do with tags alone has TagsField set and FieldRows not.
    shown.FieldRows = facts.HasWhen || facts.HasDeadline || facts.HasPerson || facts.HasRepeat;
    shown.WhenButton = !facts.HasWhen;
    shown.TagsButton = !facts.HasTags;
    shown.PersonButton = !facts.HasPerson;
    shown.ChecklistButton = !facts.HasChecklist;
    shown.RepeatButton = !facts.HasRepeat;
    shown.DeadlineButton = !facts.HasDeadline;
    return shown;
}

CardRules::TitleCommit CardRules::DecideTitle(bool dropEdits, bool isNew, const QString& boxText,
                                              const QString& baseline, const QString& modelTitle)
{
    if (dropEdits)
        return {};
    const QString title = boxText.trimmed();
    const QString base = baseline.trimmed();
    // A new to-do skips the empty and baseline tests, so a box cleared over the model title "Milk"
    // writes an empty title.
    if ((!title.isEmpty() || isNew) && (title != base || isNew) && title != modelTitle)
        return {TitleCommit::Kind::Write, title};
    // With "Buy milk" as baseline and model title, a box of " Buy milk " is no edit after trimming
    // and reverts to the model's text. Emptying that box matches neither case and gives Nothing.
    if (!isNew && title == base && boxText != modelTitle)
        return {TitleCommit::Kind::Revert, modelTitle};
    return {};
}

CardRules::NotesCommit CardRules::DecideNotes(bool bound, bool dropEdits, const QString& editorText,
                                              const QString& baseline, const std::optional<QString>& hostNotes)
{
    if (dropEdits)
        return {};
    const QString notes = Core::NotesText::Canonical(editorText);
    // With baseline "a" and host notes "b", an editor still at "a" reloads "b", while an editor at
    // "c" writes "c": a local edit wins over the host's change.
    if (!bound || notes == Core::NotesText::Canonical(baseline)) {
        if (bound && hostNotes && Core::NotesText::Canonical(*hostNotes) != Core::NotesText::Canonical(baseline))
            return {NotesCommit::Kind::Reload, *hostNotes};
        return {};
    }
    return {NotesCommit::Kind::Write, notes};
}

} // namespace Quillmere::Tasks::App::Controls
