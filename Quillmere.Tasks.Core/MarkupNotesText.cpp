/*
 * Projects HTML onto plain notes text in one pass over the input. Run cuts the input into
 * comments, tags and text; Tag changes the scan state, and Append writes text according to it.
 * Line breaks are not written at once: Break only marks one as pending, and the next written
 * character puts it out. So neighbouring block tags make one line break, and none appears at the
 * start or the end because of a tag.
 */
#include "Quillmere.Tasks.Core/MarkupNotesText.h"

#include "Quillmere.Tasks.Core/HtmlEntities.h"
#include "Quillmere.Tasks.Core/NotesText.h"

#include <QStringView>

#include <array>

namespace Quillmere::Tasks::Core {

namespace {

// Names are in lower case, as Tag passes them.
constexpr std::array<QStringView, 19> BlockTags = {
    u"p", u"div", u"section", u"article", u"header", u"footer", u"li", u"ul", u"ol", u"blockquote",
    u"h1", u"h2", u"h3", u"h4", u"h5", u"h6", u"table", u"tr", u"pre",
};

bool IsBlockTag(QStringView name)
{
    for (const QStringView tag : BlockTags) {
        if (tag == name)
            return true;
    }
    return false;
}

// A no-break space is not in this set, so it survives as text.
bool IsCollapsible(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\f' || c == u'\r';
}

bool IsAsciiLetterOrDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9');
}

class Projection {
public:
    QString Run(QStringView html)
    {
        const qsizetype n = html.size();
        qsizetype i = 0;
        while (i < n) {
            // An unclosed comment ends the text, like an unclosed tag.
            if (html.sliced(i).startsWith(u"<!--")) {
                const qsizetype end = html.indexOf(u"-->", i + 4);
                if (end < 0)
                    break;
                i = end + 3;
                continue;
            }
            if (html[i] == u'<') {
                const qsizetype end = TagEnd(html, i + 1);
                if (end < 0)
                    break; // an unclosed tag ends the text
                Tag(html.sliced(i + 1, end - i - 1));
                i = end + 1;
                continue;
            }
            qsizetype next = html.indexOf(u'<', i);
            if (next < 0)
                next = n;
            // Entities are decoded only after the text has been cut from the tags, so a decoded
            // "<" is never read as markup.
            if (m_skipping.isEmpty())
                Append(HtmlEntities::Decode(html.sliced(i, next - i)), m_preformatted);
            i = next;
        }
        // Preformatted text is copied raw and can still hold CRs.
        return NotesText::Canonical(m_out);
    }

private:
    // The index of the ">" that closes a tag begun before i, quoted values passed over; -1 when none.
    static qsizetype TagEnd(QStringView html, qsizetype i)
    {
        // A null quote means outside quotes. In <a title="x>y"> the first ">" is passed over.
        QChar quote;
        for (const qsizetype n = html.size(); i < n; ++i) {
            const QChar c = html[i];
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
            } else if (c == u'"' || c == u'\'') {
                quote = c;
            } else if (c == u'>') {
                return i;
            }
        }
        return -1;
    }

    void Tag(QStringView inside)
    {
        inside = inside.trimmed();
        const bool closing = inside.startsWith(u'/');
        if (closing)
            inside = inside.sliced(1);
        qsizetype length = 0;
        while (length < inside.size() && IsAsciiLetterOrDigit(inside[length]))
            ++length;
        const QString name = inside.first(length).toString().toLower();

        // While an element is skipped, only its own closing tag has an effect.
        if (!m_skipping.isEmpty()) {
            if (closing && name == m_skipping)
                m_skipping.clear();
            return;
        }
        if (name.isEmpty())
            return; // document type, processing instruction and the like
        if (!closing && (name == u"script" || name == u"style" || name == u"head")) {
            m_skipping = name;
            return;
        }
        // A tab after the last cell disappears when the row's closing tag calls Break, so a row of
        // a and b becomes "a\tb".
        if (name == u"br" || IsBlockTag(name))
            Break();
        else if (closing && (name == u"td" || name == u"th"))
            Append(QStringLiteral("\t"), true);
        // Set after Break, so white space before "pre" is trimmed but white space at the end of
        // its content is kept.
        if (name == u"pre")
            m_preformatted = !closing;
    }

    void Break()
    {
        if (!m_preformatted) {
            qsizetype end = m_out.size();
            while (end > 0 && (m_out[end - 1] == u' ' || m_out[end - 1] == u'\t'))
                --end;
            m_out.truncate(end);
        }
        if (!m_out.isEmpty())
            m_breakPending = true;
    }

    void Append(const QString& text, bool raw)
    {
        for (const QChar c : text) {
            if (raw || !IsCollapsible(c)) {
                // A line break already at the end, as "pre" content may leave, is not doubled.
                if (m_breakPending && !m_out.isEmpty() && m_out.back() != u'\n')
                    m_out.append(u'\n');
                m_breakPending = false;
                // Other white space is dropped at the start of a line and otherwise shrinks to one
                // space.
                m_out.append(c);
            } else if (!m_breakPending && !m_out.isEmpty()) {
                const QChar last = m_out.back();
                if (last != u' ' && last != u'\t' && last != u'\n')
                    m_out.append(u' ');
            }
        }
    }

    QString m_out;
    // The name of the element whose content is being dropped; empty when text is kept.
    QString m_skipping;
    bool m_breakPending = false;
    bool m_preformatted = false;
};

} // namespace

QString MarkupNotesText::Project(const QString& html)
{
    // Run does not reset its state, so each call needs a fresh Projection.
    return Projection().Run(html);
}

} // namespace Quillmere::Tasks::Core
