/*
 * Reduces clipboard or dropped data to notes text, trying plain text, then RTF, then HTML, and
 * stopping at the first that yields a result. HTML first goes through HtmlFragment, which cuts
 * away the clipboard header and surroundings, and is then projected to text. HasText looks only at
 * the formats offered, so Of can still return nothing after it said true, as with unreadable RTF
 * and no HTML.
 */
#include "Quillmere.Tasks.App/Cards/NotesPasteText.h"

#include "Quillmere.Tasks.App/Cards/RtfPlainText.h"
#include "Quillmere.Tasks.Core/MarkupNotesText.h"
#include "Quillmere.Tasks.Core/NotesText.h"

#include <QMimeData>
#include <QStringList>

namespace Quillmere::Tasks::App::Controls {

namespace {

const QString RtfFormats[] = {QStringLiteral("text/rtf"), QStringLiteral("application/rtf")};

// The number after "Name:" on a header line, or -1.
qsizetype HeaderNumber(const QString& header, QLatin1StringView name)
{
    const qsizetype at = header.indexOf(name);
    if (at < 0)
        return -1;
    qsizetype i = at + name.size();
    qsizetype value = 0;
    int digits = 0;
    // Digits must follow the colon directly, and at most ten are read: "StartFragment:0000000105"
    // gives 105, while a space after the colon gives -1.
    while (i < header.size() && header[i].isDigit() && digits < 10) {
        value = value * 10 + header[i].digitValue();
        ++i;
        ++digits;
    }
    return digits > 0 ? value : -1;
}

} // namespace

QString NotesPasteText::HtmlFragment(const QString& html)
{
    QString result = html;
    if (html.startsWith(QLatin1StringView("Version:"))) {
        const qsizetype firstTag = html.indexOf(u'<');
        // Only the part before the first tag is searched, so the same words in the page's own text
        // are not taken for offsets.
        const QString header = firstTag < 0 ? html : html.left(firstTag);
        const qsizetype start = HeaderNumber(header, QLatin1StringView("StartFragment:"));
        const qsizetype end = HeaderNumber(header, QLatin1StringView("EndFragment:"));
        // The offsets count UTF-8 bytes, so the cut is made on bytes: "é" is one unit in the
        // QString but two bytes here, and would shift every later position.
        const QByteArray bytes = html.toUtf8();
        // A missing number arrives as -1 and fails these checks, as do reversed offsets or an end
        // past the data.
        if (start >= 0 && end >= start && end <= bytes.size())
            result = QString::fromUtf8(bytes.mid(start, end - start));
        else
            result = firstTag < 0 ? QString() : html.mid(firstTag);
    }
    const QLatin1StringView open("<!--StartFragment-->");
    const QLatin1StringView close("<!--EndFragment-->");
    // This also runs on HTML without a header. Without an opening marker the text stays whole;
    // without a closing one everything after the opening marker is kept.
    const qsizetype begin = result.indexOf(open);
    if (begin >= 0) {
        const qsizetype from = begin + open.size();
        const qsizetype stop = result.indexOf(close, from);
        result = stop < 0 ? result.mid(from) : result.mid(from, stop - from);
    }
    return result;
}

QString NotesPasteText::FromHtml(const QString& html)
{
    return Core::MarkupNotesText::Project(HtmlFragment(html));
}

bool NotesPasteText::HasText(const QMimeData* data)
{
    if (!data)
        return false;
    if (data->hasText() || data->hasHtml())
        return true;
    for (const QString& format : RtfFormats)
        if (data->hasFormat(format))
            return true;
    return false;
}

std::optional<QString> NotesPasteText::Of(const QMimeData* data)
{
    if (!data)
        return std::nullopt;
    if (data->hasText())
        return Core::NotesText::Canonical(data->text());
    for (const QString& format : RtfFormats) {
        if (!data->hasFormat(format))
            continue;
        // A failed read does not end the search: the next RTF format is tried, then HTML.
        if (const auto text = RtfPlainText::Read(data->data(format)))
            return Core::NotesText::FromRichEdit(*text);
    }
    if (data->hasHtml())
        return FromHtml(data->html());
    return std::nullopt;
}

} // namespace Quillmere::Tasks::App::Controls
