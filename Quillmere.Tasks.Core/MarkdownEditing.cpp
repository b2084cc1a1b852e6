/*
 * Computes the notes editor's formatting edits; nothing is kept between calls. Apply and Paste
 * first make the text canonical and fit the selection into it, and the helpers rely on this, since
 * they slice without checking the selection again. Apply hands the command to Pair (markers around
 * a selection), Link, CodeBlock or Lines (prefixes at line starts). Pair, Link and CodeBlock first
 * look for their own markup and remove it, and add it only when it is not there. Each result is
 * built by Replace as a new string, so the views into the canonical text need to live only until
 * the call returns.
 */
#include "Quillmere.Tasks.Core/MarkdownEditing.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Core/NotesText.h"
#include "Quillmere.Tasks.Core/WebUri.h"

#include <QList>
#include <QStringView>

#include <algorithm>

namespace Quillmere::Tasks::Core {

using Foundation::ArgumentException;
using PrefixChange = MarkdownEditing::PrefixChange;

namespace {

constexpr QStringView Fence = u"```";

// The one way every result is made: the text with [at, at + removeLength) replaced by insert.
MarkdownEdit Replace(QStringView text, int at, int removeLength, QStringView insert, int newStart, int newLength)
{
    // The result is a separate string, so insert may be a view into text itself, as when Pair
    // passes the bare selection. The new selection is taken as given: callers must already have
    // worked it out for the new text.
    QString out;
    out.reserve(text.size() - removeLength + insert.size());
    out.append(text.first(at));
    out.append(insert);
    out.append(text.sliced(at + removeLength));
    return MarkdownEdit{out, newStart, newLength};
}

int Size(QStringView text)
{
    return int(text.size());
}

int IndexOf(QStringView text, QChar c, int from)
{
    // Qt counts a negative start index back from the end, so it has to be ruled out here.
    if (from < 0 || from >= text.size())
        return -1;
    return int(text.indexOf(c, from));
}

// The last c at or before from; -1 when from is negative.
int LastIndexOf(QStringView text, QChar c, int from)
{
    // A start of -1 skips the loop. LineBounds relies on this: for a selection at 0 it gets -1,
    // and adding 1 gives line start 0.
    for (int i = std::min(from, Size(text) - 1); i >= 0; --i) {
        if (text[i] == c)
            return i;
    }
    return -1;
}

// The number of consecutive "*" from index from, moving by step (+1 or -1).
int Stars(QStringView text, int from, int step)
{
    int count = 0;
    for (int i = from; i >= 0 && i < text.size() && text[i] == u'*'; i += step)
        ++count;
    return count;
}

// True when position lies between the two halves of a surrogate pair. The start and the end of the
// text never do.
bool SplitsSurrogate(QStringView text, int position)
{
    return position > 0 && position < text.size() && text[position - 1].isHighSurrogate()
        && text[position].isLowSurrogate();
}

int SnapToCharacter(QStringView text, int position)
{
    return SplitsSurrogate(text, position) ? position - 1 : position;
}

// Toggles a marker that stands just inside the selection or just outside it. Because "*" is also
// half of "**", a single star counts as present only in an odd run of stars: around "**a**" the
// run is 2, so Italic wraps it to "***a***"; there the run is 3, and Italic takes one star from
// each side.
MarkdownEdit Pair(QStringView text, int start, int length, QStringView marker)
{
    const int k = Size(marker);
    const bool star = marker == u"*";
    const QStringView selection = text.sliced(start, length);
    // Requiring 2 * k units keeps the opening and closing marker from sharing characters: a
    // selected "**" alone is not an empty bold pair.
    if (length >= 2 * k && selection.startsWith(marker) && selection.endsWith(marker)
        && (!star || Stars(selection, 0, 1) % 2 == 1)) {
        return Replace(text, start, length, selection.sliced(k, length - 2 * k), start, length - 2 * k);
    }
    // The bounds are tested before slicing, because sliced needs a range that lies within the
    // text.
    if (start >= k && start + length + k <= text.size() && text.sliced(start - k, k) == marker
        && text.sliced(start + length, k) == marker && (!star || Stars(text, start - 1, -1) % 2 == 1)) {
        return Replace(text, start - k, length + 2 * k, selection, start - k, length);
    }
    // The selection stays on the same characters, k further right. An empty selection leaves the
    // caret between the two markers.
    const QString wrapped = marker.toString() + selection.toString() + marker.toString();
    return Replace(text, start, length, wrapped, start + k, length);
}

// The ")" that closes the "(" at from (a backslash makes the next character literal); -1 when none.
int LinkEnd(QStringView text, int from)
{
    // Counts nesting, so in "(a(b)c)" read from index 0 the result is 6, not the inner ")" at 4.
    int depth = 0;
    for (int i = from; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\\') {
            ++i;
        } else if (c == u'(') {
            ++depth;
        } else if (c == u')') {
            if (depth == 1)
                return i;
            if (depth > 1)
                --depth;
        }
    }
    return -1;
}

MarkdownEdit Link(QStringView text, int start, int length)
{
    const QStringView selection = text.sliced(start, length);
    const int end = start + length;
    // Only the label is selected. In "[a](u)" with start 1 and end 2, close is 5, so 5 - 1 + 2 = 6
    // units from index 0 give way to "a".
    if (start >= 1 && text[start - 1] == u'[' && text.sliced(end).startsWith(u"](")) {
        const int close = LinkEnd(text, end + 1);
        if (close >= 0)
            return Replace(text, start - 1, close - start + 2, selection, start - 1, length);
    }
    if (selection.startsWith(u'[')) {
        const int middle = int(selection.indexOf(u"](", 1));
        // The link must end exactly with the selection. With "[a](u) b" selected, the ")" comes
        // too early and the selection is wrapped as ordinary text.
        if (middle >= 1 && LinkEnd(text, start + middle + 1) == end - 1) {
            const QStringView label = selection.sliced(1, middle - 1);
            return Replace(text, start, length, label, start, Size(label));
        }
    }
    // The target is left empty, and the selection stays on the label.
    const QString wrapped = QStringLiteral("[") + selection.toString() + QStringLiteral("]()");
    return Replace(text, start, length, wrapped, start + 1, length);
}

// The line break itself lies outside the range, so an empty line has First equal to End.
struct LineRange {
    int First = 0; // where the first selected line starts
    int End = 0;   // where the last selected line ends (its "\n" or the text's end)
};

LineRange LineBounds(QStringView text, int start, int length)
{
    const int first = LastIndexOf(text, u'\n', start - 1) + 1;
    // Looks from the last selected character, not from the position after it. In "a\nb" with the
    // first two units selected, last is the "\n" at 1, so the line "b" is not touched.
    const int last = length > 0 ? start + length - 1 : start;
    const int end = IndexOf(text, u'\n', last);
    return LineRange{first, end < 0 ? Size(text) : end};
}

// The length of the list or heading prefix at the start of rest:
// "#{1,6}\s+", "[-*+] " with an optional box "[ ] ", "[x] ", "[X] " or "[~] ", or "\d+\. ".
int ExistingPrefix(QStringView rest)
{
    const int n = Size(rest);
    int hashes = 0;
    while (hashes < n && rest[hashes] == u'#')
        ++hashes;
    // The whole run of white space after the hashes belongs to the prefix. Seven hashes, or hashes
    // that end the line, are no heading prefix.
    if (hashes >= 1 && hashes <= 6 && hashes < n && rest[hashes].isSpace()) {
        int k = hashes;
        while (k < n && rest[k].isSpace())
            ++k;
        return k;
    }
    if (n >= 2 && (rest[0] == u'-' || rest[0] == u'*' || rest[0] == u'+') && rest[1] == u' ') {
        // The box is tested before the plain bullet is accepted: "- [x] a" gives 6, while 2 would
        // leave "[x] " behind as text.
        if (n >= 6 && rest[2] == u'[' && rest[4] == u']' && rest[5] == u' ') {
            const QChar box = rest[3];
            if (box == u' ' || box == u'x' || box == u'X' || box == u'~')
                return 6;
        }
        return 2;
    }
    int digits = 0;
    while (digits < n && rest[digits].isDigit())
        ++digits;
    if (digits > 0 && rest.sliced(digits).startsWith(u". "))
        return digits + 2;
    return 0;
}

// LinePrefix handles the two indent commands before it asks, so they never need a prefix from
// here.
QStringView PrefixOf(MarkdownCommand command)
{
    switch (command) {
    case MarkdownCommand::Heading:
        return u"# ";
    case MarkdownCommand::List:
        return u"- ";
    case MarkdownCommand::NumberedList:
        return u"1. ";
    case MarkdownCommand::TaskList:
        return u"- [ ] ";
    default:
        return {};
    }
}

// Works out the change for one line without applying it. Each line is decided on its own, so a
// mixed selection can lose the prefix on some lines and gain it on others.
PrefixChange LinePrefix(QStringView text, int lineStart, int lineEnd, MarkdownCommand command)
{
    const QStringView line = text.sliced(lineStart, lineEnd - lineStart);
    if (command == MarkdownCommand::IncreaseIndent)
        return PrefixChange{lineStart, 0, QStringLiteral("  ")};
    if (command == MarkdownCommand::DecreaseIndent) {
        // Takes away at most two spaces and no tabs; a line without leading spaces gets an empty
        // change.
        int spaces = 0;
        while (spaces < 2 && spaces < line.size() && line[spaces] == u' ')
            ++spaces;
        return PrefixChange{lineStart, spaces, QString()};
    }
    // Indentation stays in front of the prefix, so nested items keep their depth.
    int indent = 0;
    while (indent < line.size() && (line[indent] == u' ' || line[indent] == u'\t'))
        ++indent;
    const QStringView prefix = PrefixOf(command);
    const int existing = ExistingPrefix(line.sliced(indent));
    // Only an identical prefix is removed; another one is replaced. Heading turns "# a" into "a",
    // but "## a" into "# a".
    if (line.sliced(indent, existing) == prefix)
        return PrefixChange{lineStart + indent, existing, QString()};
    return PrefixChange{lineStart + indent, existing, prefix.toString()};
}

// Carries a position of the old text into the new one; changes must be in ascending order. A
// position inside a replaced prefix keeps its offset up to the new prefix's length: when "- [ ] "
// becomes "- ", offset 4 becomes 2. A position exactly at a pure insertion moves behind it, so a
// caret at the start of "x" ends up after the new "- ".
int MapPosition(int position, const QList<PrefixChange>& changes)
{
    int shift = 0;
    for (const PrefixChange& change : changes) {
        if (position < change.Start)
            break;
        if (position < change.Start + change.Length)
            return change.Start + shift + std::min(position - change.Start, Size(change.Text));
        shift += Size(change.Text) - change.Length;
    }
    return position + shift;
}

MarkdownEdit Lines(QStringView text, int start, int length, MarkdownCommand command)
{
    const LineRange range = LineBounds(text, start, length);
    QList<PrefixChange> changes;
    // Runs at least once, so a caret on an empty line still yields a change.
    for (int lineStart = range.First;;) {
        int lineEnd = IndexOf(text, u'\n', lineStart);
        if (lineEnd < 0 || lineEnd > range.End)
            lineEnd = range.End;
        changes.append(LinePrefix(text, lineStart, lineEnd, command));
        if (lineEnd >= range.End)
            break;
        lineStart = lineEnd + 1;
    }
    QString block;
    int cursor = range.First;
    // Copies what lies between the changes: the rest of the previous line, its "\n" and the next
    // line's indentation.
    for (const PrefixChange& change : changes) {
        block.append(text.sliced(cursor, change.Start - cursor));
        block.append(change.Text);
        cursor = change.Start + change.Length;
    }
    block.append(text.sliced(cursor, range.End - cursor));
    // Both edges are mapped through the same changes, so the selection grows or shrinks with the
    // prefixes inside it.
    const int newStart = MapPosition(start, changes);
    const int newEnd = MapPosition(start + length, changes);
    return Replace(text, range.First, range.End - range.First, block, newStart, newEnd - newStart);
}

MarkdownEdit CodeBlock(QStringView text, int start, int length)
{
    const LineRange range = LineBounds(text, start, length);
    const QStringView block = text.sliced(range.First, range.End - range.First);
    // The fences are part of the selection. Eight units are the least, four for "```\n" and four
    // for "\n```"; in the seven units of "```\n```" both would claim the same "\n".
    if (start == range.First && start + length == range.End && block.size() >= 8 && block.startsWith(u"```\n")
        && block.endsWith(u"\n```")) {
        const QStringView inside = block.sliced(4, block.size() - 8);
        return Replace(text, range.First, Size(block), inside, range.First, Size(inside));
    }
    if (range.First >= 1 && range.End < text.size()) {
        // The character at range.First - 1 is the "\n" that ends the previous line, so the search
        // for that line's start begins one before it.
        const int previousStart = LastIndexOf(text, u'\n', range.First - 2) + 1;
        const QStringView previous = text.sliced(previousStart, range.First - 1 - previousStart);
        int nextEnd = IndexOf(text, u'\n', range.End + 1);
        if (nextEnd < 0)
            nextEnd = Size(text);
        const QStringView next = text.sliced(range.End + 1, nextEnd - range.End - 1);
        if (previous == Fence && next == Fence) {
            // A selection that ends just after the block's "\n" holds that "\n", which goes with the
            // closing fence; the selection keeps only what is left of its text, the block.
            const int end = std::min(start + length, range.End);
            return Replace(text, previousStart, nextEnd - previousStart, block, start - 4, end - start);
        }
    }
    // The fences go around whole lines even when only part of a line is selected. The opening
    // fence and its "\n" push the selection 4 units to the right.
    const QString wrapped = QStringLiteral("```\n") + block.toString() + QStringLiteral("\n```");
    return Replace(text, range.First, Size(block), wrapped, start + 4, length);
}

} // namespace

MarkdownEdit MarkdownEditing::Apply(const QString& text, int start, int length, MarkdownCommand command)
{
    const QString canonical = NotesText::Canonical(text);
    const QStringView t(canonical);
    start = std::clamp(start, 0, Size(t));
    // Bounding length by what remains after start, before the two are added, keeps the sum within
    // the text.
    length = std::clamp(length, 0, Size(t) - start);
    // Both edges are snapped before length is computed again. Snapping keeps their order, so
    // length cannot become negative.
    int end = SnapToCharacter(t, start + length);
    start = SnapToCharacter(t, start);
    length = end - start;

    // There is no default case: a value outside the enumeration leaves the switch and reaches the
    // throw.
    switch (command) {
    case MarkdownCommand::Bold:
        return Pair(t, start, length, u"**");
    case MarkdownCommand::Italic:
        return Pair(t, start, length, u"*");
    case MarkdownCommand::StrikeThrough:
        return Pair(t, start, length, u"~~");
    case MarkdownCommand::Highlight:
        return Pair(t, start, length, u"::");
    case MarkdownCommand::Code:
        return Pair(t, start, length, u"`");
    case MarkdownCommand::Link:
        return Link(t, start, length);
    case MarkdownCommand::CodeBlock:
        return CodeBlock(t, start, length);
    case MarkdownCommand::Heading:
    case MarkdownCommand::List:
    case MarkdownCommand::NumberedList:
    case MarkdownCommand::TaskList:
    case MarkdownCommand::IncreaseIndent:
    case MarkdownCommand::DecreaseIndent:
        return Lines(t, start, length, command);
    }
    throw ArgumentException(QStringLiteral("The value is not a formatting command."), QStringLiteral("command"));
}

// Unlike Apply, refuses a selection edge inside a surrogate pair instead of moving it.
MarkdownEdit MarkdownEditing::Paste(const QString& text, int start, int length, const QString& pasted)
{
    const QString canonical = NotesText::Canonical(text);
    const QStringView t(canonical);
    start = std::clamp(start, 0, Size(t));
    if (SplitsSurrogate(t, start))
        throw ArgumentException(QStringLiteral("Selection splits a surrogate pair."), QStringLiteral("start"));
    length = std::clamp(length, 0, Size(t) - start);
    if (SplitsSurrogate(t, start + length))
        throw ArgumentException(QStringLiteral("Selection splits a surrogate pair."), QStringLiteral("start"));

    const QString p = NotesText::Canonical(pasted);
    QString insert = p;
    if (length > 0) {
        // Trimming serves only the address test and the link target, so an address copied with a
        // line break around it still makes a link. Anything else goes in untrimmed.
        const QString address = p.trimmed();
        if (WebUri::IsAbsolute(address))
            insert = QStringLiteral("[") + t.sliced(start, length).toString() + QStringLiteral("](") + address
                + QStringLiteral(")");
    }
    // With 4 units selected at 4 and an address of 10 units, the insertion is 4 + 10 + 4 = 18 long
    // and the caret lands at 22.
    return Replace(t, start, length, insert, start + Size(insert), 0);
}

} // namespace Quillmere::Tasks::Core
