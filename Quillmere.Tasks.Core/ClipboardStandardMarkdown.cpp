#include "Quillmere.Tasks.Core/ClipboardStandardMarkdown.h"

#include <QStringView>

#include <algorithm>

namespace Quillmere::Tasks::Core {

namespace {

constexpr int TabWidth = 4;

// Tabs in the leading run of spaces and tabs become the spaces up to the next multiple of four columns.
QString ExpandLeadingTabs(const QString& line)
{
    qsizetype k = 0;
    while (k < line.size() && (line[k] == u' ' || line[k] == u'\t'))
        ++k;
    if (!line.first(k).contains(u'\t'))
        return line;
    QString out;
    int column = 0;
    for (qsizetype i = 0; i < k; ++i) {
        const int width = line[i] == u'\t' ? TabWidth - column % TabWidth : 1;
        out.append(QString(width, u' '));
        column += width;
    }
    out.append(QStringView(line).sliced(k));
    return out;
}

bool IsBlank(QStringView line)
{
    return std::all_of(line.begin(), line.end(), [](QChar c) { return c.isSpace(); });
}

int Indent(QStringView line)
{
    int k = 0;
    while (k < line.size() && line[k] == u' ')
        ++k;
    return k;
}

QStringView TrimStart(QStringView text)
{
    qsizetype k = 0;
    while (k < text.size() && text[k].isSpace())
        ++k;
    return text.sliced(k);
}

// "[ ]", "[x]" or "[X]" at the start, followed by the end or a space.
bool HasCheckBox(QStringView text)
{
    if (text.size() < 3 || text[0] != u'[' || text[2] != u']')
        return false;
    const QChar box = text[1];
    if (box != u' ' && box != u'x' && box != u'X')
        return false;
    return text.size() == 3 || text[3] == u' ';
}

bool IsChecked(QStringView box)
{
    return box[1] == u'x' || box[1] == u'X';
}

// A list item with a check box: its box state and the text after the box (possibly empty).
struct BoxItem {
    bool Checked = false;
    QString Text;
};

std::optional<BoxItem> BoxItemOf(QStringView line)
{
    const int marker = ClipboardStandardMarkdown::MarkerLength(line.toString());
    if (marker == 0)
        return std::nullopt;
    const QStringView rest = line.sliced(marker).trimmed();
    if (!HasCheckBox(rest))
        return std::nullopt;
    return BoxItem{IsChecked(rest), rest.size() > 4 ? rest.sliced(4).trimmed().toString() : QString()};
}

struct Continuation {
    QList<QString> Lines; // blank lines as empty lines
    qsizetype Next = 0;   // the index of the first line after the item
};

// The lines after an item indented by at least the marker length; a run of blank lines belongs to the item
// only when the next non-blank line is indented enough.
Continuation ReadContinuation(const QList<QString>& lines, qsizetype from, int markerLength)
{
    Continuation result;
    qsizetype j = from;
    while (j < lines.size()) {
        if (IsBlank(lines[j])) {
            qsizetype k = j;
            while (k < lines.size() && IsBlank(lines[k]))
                ++k;
            if (k >= lines.size() || Indent(lines[k]) < markerLength)
                break;
            for (; j < k; ++j)
                result.Lines.append(QString());
            continue;
        }
        if (Indent(lines[j]) < markerLength)
            break;
        result.Lines.append(lines[j]);
        ++j;
    }
    result.Next = j;
    return result;
}

QString DecodeNote(QStringView line)
{
    if (line.startsWith(u"\\\\") || line.startsWith(u"\\- [ ] ") || line.startsWith(u"\\- [x] "))
        return line.sliced(1).toString();
    return line.toString();
}

QString ReadNotes(const QList<QString>& lines, qsizetype from)
{
    int smallest = -1;
    for (qsizetype k = from; k < lines.size(); ++k) {
        if (!IsBlank(lines[k]))
            smallest = smallest < 0 ? Indent(lines[k]) : std::min(smallest, Indent(lines[k]));
    }
    if (smallest < 0)
        return QStringLiteral("");
    QList<QString> notes;
    for (qsizetype k = from; k < lines.size(); ++k)
        notes.append(IsBlank(lines[k]) ? QString() : DecodeNote(QStringView(lines[k]).sliced(smallest)));
    while (!notes.isEmpty() && notes.front().isEmpty())
        notes.removeFirst();
    while (!notes.isEmpty() && notes.back().isEmpty())
        notes.removeLast();
    return notes.join(u'\n');
}

// A title that begins with a bracket link gives the link to the notes and keeps its label.
void WithLeadingLink(ClipboardTask& task)
{
    const QString& title = task.Title;
    if (!title.startsWith(u'['))
        return;
    const qsizetype middle = title.indexOf(u"](", 1);
    if (middle < 0)
        return;
    const qsizetype close = title.indexOf(u')', middle + 3);
    if (close < 0)
        return;
    const QString link = title.first(close + 1);
    task.Title = title.sliced(1, middle - 1) + title.sliced(close + 1);
    task.Notes = task.Notes.isEmpty() ? link : link + u'\n' + task.Notes;
}

// Reads the item whose marker line is at index i; none when the whole reading fails.
std::optional<ClipboardTask> ReadRoot(const QList<QString>& lines, qsizetype& i, int markerLength)
{
    ClipboardTask task;
    QStringView title = QStringView(lines[i]).sliced(markerLength).trimmed();
    if (HasCheckBox(title)) {
        task.Completed = IsChecked(title);
        title = title.size() > 4 ? title.sliced(4).trimmed() : QStringView();
    }
    if (title.isEmpty())
        return std::nullopt;
    task.Title = title.toString();

    const Continuation continuation = ReadContinuation(lines, i + 1, markerLength);
    qsizetype k = 0;
    for (; k < continuation.Lines.size(); ++k) {
        const auto item = BoxItemOf(TrimStart(continuation.Lines[k]));
        if (!item)
            break;
        if (item->Text.isEmpty())
            return std::nullopt; // a box without text right after the checklist
        task.Checklist.append(ClipboardChecklistItem{item->Text, item->Checked});
    }
    task.Notes = ReadNotes(continuation.Lines, k);
    WithLeadingLink(task);
    i = continuation.Next;
    return task;
}

} // namespace

int ClipboardStandardMarkdown::MarkerLength(const QString& line)
{
    const qsizetype n = line.size();
    if (n <= 1)
        return 0;
    qsizetype marker = 0;
    const QChar first = line[0];
    if (first == u'*' || first == u'+' || first == u'-') {
        marker = 1;
    } else {
        qsizetype digits = 0;
        while (digits < n && line[digits] >= u'0' && line[digits] <= u'9')
            ++digits;
        if (digits < 1 || digits > 9 || digits >= n || (line[digits] != u'.' && line[digits] != u')'))
            return 0;
        marker = digits + 1;
    }
    if (marker >= n || line[marker] != u' ')
        return 0;
    qsizetype spaces = 0;
    while (marker + spaces < n && line[marker + spaces] == u' ')
        ++spaces;
    return int(spaces < 5 ? marker + spaces : marker + 1);
}

std::optional<QList<ClipboardTask>> ClipboardStandardMarkdown::Import(const QList<QString>& lines)
{
    QList<QString> expanded;
    expanded.reserve(lines.size());
    for (const QString& line : lines)
        expanded.append(ExpandLeadingTabs(line));

    QList<ClipboardTask> tasks;
    qsizetype i = 0;
    while (i < expanded.size()) {
        const QString& line = expanded[i];
        if (IsBlank(line)) {
            ++i;
            continue;
        }
        const int marker = MarkerLength(line);
        if (marker == 0) {
            tasks.append(ClipboardTask{line.trimmed(), false, QStringLiteral(""), {}});
            ++i;
            continue;
        }
        auto task = ReadRoot(expanded, i, marker);
        if (!task)
            return std::nullopt;
        tasks.append(std::move(*task));
    }
    return tasks;
}

} // namespace Quillmere::Tasks::Core
