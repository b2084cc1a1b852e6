/*
 * Turns tasks into lines of text and turns pasted text back into tasks by trying three readings,
 * the strictest first. Export and the own-format reader are two halves of one contract: what
 * EscapeTitle and EscapeNote write, ReadTitle and ReadNote must undo. While reading, ReadOwnFormat
 * hands ReadTask a shared line index that moves forward task by task. A single line that does not
 * fit rejects the whole reading, and the next reading starts again from the first line, so results
 * of two readings never mix.
 */
#include "Quillmere.Tasks.Core/ClipboardMarkdown.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Core/ClipboardStandardMarkdown.h"
#include "Quillmere.Tasks.Core/ClipboardText.h"
#include "Quillmere.Tasks.Core/NotesText.h"

#include <QStringView>

#include <optional>

namespace Quillmere::Tasks::Core {

namespace {

// Open and Done must have equal length (six characters): ReadTitle cuts off either one by the size
// of Open.
constexpr QStringView Open = u"- [ ] ";
constexpr QStringView Done = u"- [x] ";
constexpr QStringView Indent = u"    ";

// Keeps a title on one line. The backslash is doubled so that a typed backslash followed by "n"
// becomes "\\n" and does not come back as a line feed.
QString EscapeTitle(const QString& title)
{
    QString out;
    out.reserve(title.size());
    for (const QChar c : title) {
        if (c == u'\\')
            out.append(u"\\\\");
        else if (c == u'\n')
            out.append(u"\\n");
        else if (c == u'\r')
            out.append(u"\\r");
        else
            out.append(c);
    }
    return out;
}

// Writer and reader share this test, so ReadNote accepts a leading backslash exactly where
// EscapeNote would have put one.
bool NeedsNoteEscape(QStringView line)
{
    return line.startsWith(u'\\') || line.startsWith(Open) || line.startsWith(Done);
}

QString EscapeNote(const QString& line)
{
    return NeedsNoteEscape(line) ? u'\\' + line : line;
}

struct TitleLine {
    QString Title;
    bool Completed = false;
};

// A task line of the own format: its box and unescaped title; none when the line is not one.
std::optional<TitleLine> ReadTitle(QStringView line)
{
    TitleLine result;
    if (line.startsWith(Done))
        result.Completed = true;
    else if (!line.startsWith(Open))
        return std::nullopt;
    const QStringView rest = line.sliced(Open.size());
    result.Title.reserve(rest.size());
    bool visible = false;
    for (qsizetype i = 0; i < rest.size(); ++i) {
        QChar c = rest[i];
        if (c == u'\\') {
            // A backslash at the very end escapes nothing, so the line is not of this format.
            if (++i >= rest.size())
                return std::nullopt;
            const QChar escaped = rest[i];
            if (escaped == u'\\')
                c = u'\\';
            else if (escaped == u'n')
                c = u'\n';
            else if (escaped == u'r')
                c = u'\r';
            else
                return std::nullopt;
        }
        // Escaped line breaks count as white space too, so a title of only blanks and "\n" is
        // refused below.
        visible = visible || !c.isSpace();
        result.Title.append(c);
    }
    if (!visible)
        return std::nullopt;
    return result;
}

// A note line of the own format (after its indent); none when it is escaped wrongly.
std::optional<QString> ReadNote(QStringView rest)
{
    if (rest.startsWith(u'\\')) {
        const QStringView line = rest.sliced(1);
        // "\- [ ] a" reads as "- [ ] a", but "\abc" is refused because Export would have written
        // "abc" unescaped.
        if (!NeedsNoteEscape(line))
            return std::nullopt;
        return line.toString();
    }
    if (NeedsNoteEscape(rest))
        return std::nullopt;
    return rest.toString();
}

// Expects i at a title line and leaves it at the first line not used. After a failure i stands
// somewhere inside the task, so the caller must give up the reading.
std::optional<ClipboardTask> ReadTask(const QList<QStringView>& lines, qsizetype& i)
{
    const auto head = ReadTitle(lines[i]);
    if (!head)
        return std::nullopt;
    ClipboardTask task{head->Title, head->Completed, QStringLiteral(""), {}};
    ++i;
    for (; i < lines.size() && lines[i].startsWith(Indent); ++i) {
        const auto item = ReadTitle(lines[i].sliced(Indent.size()));
        if (!item)
            return std::nullopt;
        task.Checklist.append(ClipboardChecklistItem{item->Title, item->Completed});
    }
    // Indented lines are checklist items before the first empty line and notes after it. Further
    // empty lines in between are skipped.
    if (i < lines.size() && lines[i].isEmpty()) {
        while (i < lines.size() && lines[i].isEmpty())
            ++i;
        QList<QString> notes;
        for (; i < lines.size() && lines[i].startsWith(Indent); ++i) {
            auto note = ReadNote(lines[i].sliced(Indent.size()));
            if (!note)
                return std::nullopt;
            notes.append(std::move(*note));
        }
        task.Notes = notes.join(u'\n');
    }
    return task;
}

std::optional<QList<ClipboardTask>> ReadOwnFormat(const QList<QStringView>& lines)
{
    QList<ClipboardTask> tasks;
    qsizetype i = 0;
    while (i < lines.size()) {
        if (lines[i].isEmpty()) {
            ++i;
            continue;
        }
        auto task = ReadTask(lines, i);
        if (!task)
            return std::nullopt;
        tasks.append(std::move(*task));
    }
    // Input of only empty lines ends here with an empty list, which counts as success and keeps
    // Import from trying the other readings.
    return tasks;
}

} // namespace

QString ClipboardMarkdown::Export(const QList<ClipboardTask>& tasks)
{
    QList<QString> lines;
    for (const ClipboardTask& task : tasks) {
        lines.append((task.Completed ? Done : Open).toString() + EscapeTitle(task.Title));
        for (const ClipboardChecklistItem& item : task.Checklist)
            lines.append(Indent.toString() + (item.Checked ? Done : Open).toString() + EscapeTitle(item.Title));
        if (task.Notes.isEmpty())
            continue;
        // Without this separator ReadTask would take the notes for checklist items.
        lines.append(QString());
        const QString notes = NotesText::Canonical(task.Notes);
        // An empty note line still gets its four spaces, which tell it apart from the fully empty
        // line that ends the notes.
        for (const QStringView line : QStringView(notes).split(u'\n'))
            lines.append(Indent.toString() + EscapeNote(line.toString()));
    }
    if (lines.isEmpty())
        return QStringLiteral(""); // never absent: the text goes on to readers that refuse an absent one
    return lines.join(u'\n');
}

QList<ClipboardTask> ClipboardMarkdown::Import(const QString& text)
{
    if (text.isNull())
        throw Foundation::ArgumentNullException(QStringLiteral("text"));
    // The views below point into this string, so it must outlive them.
    const QString canonical = NotesText::Canonical(text);
    const QList<QStringView> views = QStringView(canonical).split(u'\n');
    if (auto own = ReadOwnFormat(views))
        return *own;

    QList<QString> lines;
    lines.reserve(views.size());
    for (const QStringView line : views)
        lines.append(line.toString());
    if (auto standard = ClipboardStandardMarkdown::Import(lines))
        return *standard;

    // Nothing is stripped here: a lone "- [ ]" fails both readings above and becomes a task with
    // that very title.
    QList<ClipboardTask> tasks;
    for (const QString& line : ClipboardText::NonEmptyLines(text))
        tasks.append(ClipboardTask{line, false, QStringLiteral(""), {}});
    return tasks;
}

} // namespace Quillmere::Tasks::Core
