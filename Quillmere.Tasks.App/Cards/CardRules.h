#pragma once

#include "Quillmere.Foundation/Culture.h"
#include "Quillmere.Foundation/Date.h"

#include <QString>

#include <optional>

namespace Quillmere::Tasks::App::Controls {

// The to-do card's decisions that need no widget: what the When row shows, which rows and action
// buttons are shown, and whether a commit of the title or the notes writes. Pure.
class CardRules {
public:
    // What the When row shows.
    struct When {
        bool HasWhen = false;
        QString Glyph;
        QString Text;

        bool operator==(const When&) const = default;
    };

    // Someday: the Someday list's glyph and name; a date of today: this evening (evening) or today; a
    // past date with the evening flag: today; any other date: the calendar glyph and "ddd, d MMM" in the
    // culture; none or an unreadable date: no When.
    static When WhenOf(const std::optional<QString>& whenDate, bool evening, Foundation::Date today,
                       const Foundation::Culture& culture);

    // What the to-do has, as far as the card's rows care.
    struct Facts {
        bool HasWhen = false;
        bool HasDeadline = false;
        bool HasPerson = false;
        bool HasRepeat = false;
        bool HasTags = false;
        bool HasChecklist = false;
    };

    // Which parts show: a field row where the field is set, the action button where it is not.
    struct Shown {
        bool WhenRow = false;
        bool DeadlineRow = false;
        bool PersonRow = false;
        bool RepeatField = false;
        bool TagsField = false;
        bool FieldRows = false;
        bool WhenButton = false;
        bool TagsButton = false;
        bool PersonButton = false;
        bool ChecklistButton = false;
        bool RepeatButton = false;
        bool DeadlineButton = false;

        bool operator==(const Shown&) const = default;
    };
    static Shown ShownFor(const Facts& facts);

    // What a title commit does.
    struct TitleCommit {
        enum class Kind { Nothing, Write, Revert };
        Kind Action = Kind::Nothing;
        // Write: the trimmed title to write; Revert: the model's title to show again.
        QString Title;

        bool operator==(const TitleCommit&) const = default;
    };
    // A stored to-do never gets an empty title from the card; a title equal to the model's is not
    // written; an untouched box that differs from the model takes the model's title.
    static TitleCommit DecideTitle(bool dropEdits, bool isNew, const QString& boxText, const QString& baseline,
                                   const QString& modelTitle);

    // What a notes commit does.
    struct NotesCommit {
        enum class Kind { Nothing, Write, Reload };
        Kind Action = Kind::Nothing;
        // Write: the canonical notes to write; Reload: the host's notes to show.
        QString Notes;

        bool operator==(const NotesCommit&) const = default;
    };
    // Notes are compared in canonical form (line ends), so a change of line-end form alone writes
    // nothing. Unchanged notes take the host's current notes when those exist and differ.
    static NotesCommit DecideNotes(bool bound, bool dropEdits, const QString& editorText, const QString& baseline,
                                   const std::optional<QString>& hostNotes);
};

} // namespace Quillmere::Tasks::App::Controls
