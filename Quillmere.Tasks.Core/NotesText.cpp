/*
 * Brings line breaks into the canonical form in one pass, and returns text without a CR unchanged.
 */
#include "Quillmere.Tasks.Core/NotesText.h"

namespace Quillmere::Tasks::Core {

QString NotesText::Canonical(const QString& text)
{
    if (text.isNull())
        return QStringLiteral("");
    if (!text.contains(u'\r'))
        return text;
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == u'\r') {
            out.append(u'\n');
            // Takes CR LF as one break: "a\r\n\rb" becomes "a\n\nb".
            if (i + 1 < n && text[i + 1] == u'\n')
                ++i;
        } else {
            out.append(c);
        }
    }
    return out;
}

QString NotesText::FromRichEdit(const QString& text)
{
    // Must come before Canonical, which would turn the trailing CR into a "\n".
    if (text.endsWith(u'\r'))
        return Canonical(text.first(text.size() - 1));
    return Canonical(text);
}

} // namespace Quillmere::Tasks::Core
