/*
 * Cuts pasted text into trimmed lines and, for a checklist, peels the list marker and then the box
 * off each line. ChecklistLines builds on NonEmptyLines, so its helpers get lines without outer
 * white space. The order counts, since a box is recognised only at the start of what the marker
 * leaves.
 */
#include "Quillmere.Tasks.Core/ClipboardText.h"

#include <QStringView>

namespace Quillmere::Tasks::Core {

namespace {

QStringView TrimStart(QStringView text)
{
    qsizetype k = 0;
    while (k < text.size() && text[k].isSpace())
        ++k;
    return text.sliced(k);
}

// True when index i is the end of the text or holds a space.
bool SpaceOrEnd(QStringView text, qsizetype i)
{
    return i >= text.size() || text[i] == u' ';
}

// "12. Milk" gives "Milk", while "3.5 km" and "-5" stay whole because no space follows the mark. A
// lone "-" becomes empty and is dropped by the caller.
QStringView WithoutListMarker(QStringView line)
{
    if ((line.startsWith(u'-') || line.startsWith(u'*')) && SpaceOrEnd(line, 1))
        return TrimStart(line.sliced(1));
    qsizetype digits = 0;
    while (digits < line.size() && line[digits] >= u'0' && line[digits] <= u'9')
        ++digits;
    if (digits > 0 && digits < line.size() && line[digits] == u'.' && SpaceOrEnd(line, digits + 1))
        return TrimStart(line.sliced(digits + 1));
    return line;
}

} // namespace

QList<ClipboardChecklistLine> ClipboardText::ChecklistLines(const QString& text)
{
    QList<ClipboardChecklistLine> result;
    for (const QString& line : NonEmptyLines(text)) {
        const QStringView rest = WithoutListMarker(line);
        ClipboardChecklistLine item;
        // Only a small "x" counts, so "[X] Milk" keeps its box in the title, as does "[x]Milk"
        // without the space.
        if ((rest.startsWith(u"[x]") || rest.startsWith(u"[ ]")) && SpaceOrEnd(rest, 3)) {
            item.Checked = rest[1] == u'x';
            item.Title = TrimStart(rest.sliced(3)).toString();
        } else {
            item.Title = rest.toString();
        }
        if (!item.Title.isEmpty())
            result.append(std::move(item));
    }
    return result;
}

QList<QString> ClipboardText::NonEmptyLines(const QString& text)
{
    QList<QString> lines;
    const QStringView view(text);
    qsizetype start = 0;
    // Runs one step past the last character so that the end of the text closes the final part.
    // "\r\n" yields an empty part, which is dropped.
    for (qsizetype i = 0; i <= view.size(); ++i) {
        if (i < view.size() && view[i] != u'\r' && view[i] != u'\n')
            continue;
        const QStringView part = view.sliced(start, i - start).trimmed();
        if (!part.isEmpty())
            lines.append(part.toString());
        start = i + 1;
    }
    return lines;
}

} // namespace Quillmere::Tasks::Core
