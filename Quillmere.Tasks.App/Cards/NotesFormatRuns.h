#pragma once

#include "Quillmere.Tasks.Core/MarkdownSpan.h"

#include <QList>
#include <QString>

namespace Quillmere::Tasks::App::Controls {

// How one run of the raw notes text is shown.
struct NotesRunFormat {
    enum class Color { Text, Link, Marker };

    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool Code = false;
    // Level-1 headings are set in the subtitle size; every other run in the box's own size.
    bool Subtitle = false;
    Color Foreground = Color::Text;

    bool IsPlain() const { return *this == NotesRunFormat{}; }
    bool operator==(const NotesRunFormat&) const = default;
};

// One run of the text: [Start, End) in UTF-16 units of the canonical notes text.
struct NotesFormatRun {
    int Start = 0;
    int End = 0;
    NotesRunFormat Format;

    bool operator==(const NotesFormatRun&) const = default;
};

// A clickable link of the formatted text: a bracket link to a safe address.
struct NotesLink {
    Core::MarkdownLinkSource Source;
    QString Url;

    bool operator==(const NotesLink&) const = default;
};

// The formatting of raw Markdown notes, shown in place: one Markdown parse of the whole text gives the
// runs that differ from plain text, in text order, never overlapping. Spans take their bold, italic and
// code; headings are bold (level 1 also in the subtitle size); a span whose address is safe (an
// absolute http or https address) is underlined in the link colour. Of a bracket link to a safe
// address the brackets and parentheses are in the marker colour and the address is shown like the
// label; such links are also the clickable ones. The heading and list markers stay plain. Pure.
class NotesFormatRuns {
public:
    struct Result {
        QList<NotesFormatRun> Runs;
        QList<NotesLink> Links;
    };

    static Result Of(const QString& text);
    static QList<NotesFormatRun> Runs(const QString& text) { return Of(text).Runs; }
    // The clickable links alone (after the box's own undo or redo nothing else is needed).
    static QList<NotesLink> Links(const QString& text) { return Of(text).Links; }

    static bool IsSafeUrl(const QString& url);
};

} // namespace Quillmere::Tasks::App::Controls
