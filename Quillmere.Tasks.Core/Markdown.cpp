#include "Quillmere.Tasks.Core/Markdown.h"

#include "Quillmere.Tasks.Core/NotesText.h"

#include <QStringView>

#include <algorithm>

namespace Quillmere::Tasks::Core {

namespace {

// Emphasis inside emphasis is read recursively; past this depth further markers stay literal text, so
// that crafted notes cannot exhaust the stack.
constexpr int MaxEmphasisDepth = 32;

constexpr QStringView Fence = u"```";

bool IsWhite(QChar c)
{
    return c.isSpace();
}

bool IsLetterOrDigit(char32_t cp)
{
    switch (QChar::category(cp)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Number_DecimalDigit:
        return true;
    default:
        return false;
    }
}

// The code point that ends just before index i (i > 0), a surrogate pair read as one.
char32_t CodePointBefore(QStringView text, qsizetype i)
{
    const QChar c = text[i - 1];
    if (c.isLowSurrogate() && i >= 2 && text[i - 2].isHighSurrogate())
        return QChar::surrogateToUcs4(text[i - 2], c);
    return c.unicode();
}

// The code point that begins at index i, a surrogate pair read as one.
char32_t CodePointAt(QStringView text, qsizetype i)
{
    const QChar c = text[i];
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(c, text[i + 1]);
    return c.unicode();
}

bool StartsWithIgnoringAsciiCase(QStringView text, qsizetype i, QStringView prefix)
{
    if (text.size() - i < prefix.size())
        return false;
    for (qsizetype k = 0; k < prefix.size(); ++k) {
        char16_t a = text[i + k].unicode();
        if (a >= u'A' && a <= u'Z')
            a = char16_t(a - u'A' + u'a');
        if (a != prefix[k].unicode())
            return false;
    }
    return true;
}

bool IsTrailingPunctuation(QChar c)
{
    switch (c.unicode()) {
    case u'.':
    case u',':
    case u';':
    case u':':
    case u'!':
    case u'?':
    case u')':
    case u'\'':
    case u'"':
        return true;
    default:
        return false;
    }
}

// Remembers the answer of a forward search whose start only grows during one walk of a text: the first
// match at or after an earlier start is still the first match at or after a later start up to it, and no
// match after an earlier start means none after a later one. This keeps every walk linear.
struct Memo {
    qsizetype From = -1;
    qsizetype Found = -1;

    template <typename Search>
    qsizetype Get(qsizetype from, Search search)
    {
        if (From >= 0 && From <= from && (Found < 0 || Found >= from))
            return Found;
        From = from;
        Found = search(from);
        return Found;
    }
};

// One walk over the content of a line (or of an emphasis) at a position of the canonical text.
class InlineReader {
public:
    InlineReader(QStringView text, bool bold, bool italic, int position, int depth, QList<MarkdownSpan>& spans)
        : m_text(text), m_bold(bold), m_italic(italic), m_position(position), m_depth(depth), m_spans(spans)
    {
    }

    void Run()
    {
        const qsizetype n = m_text.size();
        qsizetype i = 0;
        while (i < n) {
            if (const qsizetype next = InlineSpan(i); next >= 0) {
                i = next;
                continue;
            }
            if (const qsizetype next = EmphasisAt(i); next >= 0) {
                i = next;
                continue;
            }
            // A plain character continues the run kept so far: whatever consumed text since the run's
            // last character flushed the run first.
            if (m_bufferStart == m_bufferEnd)
                m_bufferStart = i;
            m_bufferEnd = ++i;
        }
        Flush();
    }

private:
    int At(qsizetype i) const { return m_position + int(i); }

    // The first blank at or after from; -1 when none.
    qsizetype FirstWhite(qsizetype from) const
    {
        const auto it = std::find_if(m_text.begin() + from, m_text.end(), IsWhite);
        return it == m_text.end() ? -1 : qsizetype(it - m_text.begin());
    }

    void Flush()
    {
        if (m_bufferStart == m_bufferEnd)
            return;
        m_spans.append(MarkdownSpan{m_text.sliced(m_bufferStart, m_bufferEnd - m_bufferStart).toString(), m_bold,
                                    m_italic, false, std::nullopt, At(m_bufferStart), std::nullopt});
        m_bufferStart = m_bufferEnd;
    }

    void Append(MarkdownSpan span)
    {
        Flush();
        m_spans.append(std::move(span));
    }

    // A code span, a bracket link or a bare web address at i: appends it and answers the index after it,
    // or -1 when there is none.
    qsizetype InlineSpan(qsizetype i)
    {
        const QChar c = m_text[i];
        if (c == u'`')
            return CodeSpan(i);
        if (c == u'[')
            return Link(i);
        if (c == u'h' || c == u'H')
            return BareUrlAt(i);
        return -1;
    }

    qsizetype CodeSpan(qsizetype i)
    {
        const qsizetype close = m_backtick.Get(i + 1, [&](qsizetype from) { return m_text.indexOf(u'`', from); });
        if (close <= i + 1)
            return -1; // a lone backtick or an empty pair is plain text
        Append(MarkdownSpan{m_text.sliced(i + 1, close - i - 1).toString(), m_bold, m_italic, true, std::nullopt,
                            At(i + 1), std::nullopt});
        return close + 1;
    }

    qsizetype Link(qsizetype i)
    {
        const qsizetype mid = m_linkMiddle.Get(i + 1, [&](qsizetype from) { return m_text.indexOf(u"](", from); });
        if (mid < 0 || mid == i + 1)
            return -1;
        const qsizetype close = m_linkClose.Get(mid + 2, [&](qsizetype from) { return m_text.indexOf(u')', from); });
        if (close < 0 || close == mid + 2)
            return -1;
        // A target with a blank is no link. The first blank after the middle is remembered like the
        // markers: looking through the whole target again for each "[" that shares its ")" would be
        // quadratic in text with many "[" before one far ")".
        const qsizetype blank = m_linkBlank.Get(mid + 2, [&](qsizetype from) { return FirstWhite(from); });
        if (blank >= 0 && blank < close)
            return -1;
        MarkdownLinkSource source;
        source.Start = At(i);
        source.LabelStart = source.Start + 1;
        source.LabelEnd = At(mid);
        source.UrlStart = source.LabelEnd + 2;
        source.UrlEnd = At(close);
        source.End = source.UrlEnd + 1;
        Append(MarkdownSpan{m_text.sliced(i + 1, mid - i - 1).toString(), m_bold, m_italic, false,
                            m_text.sliced(mid + 2, close - mid - 2).toString(), source.LabelStart, source});
        return close + 1;
    }

    qsizetype BareUrlAt(qsizetype i)
    {
        if (!StartsWithIgnoringAsciiCase(m_text, i, u"http://") && !StartsWithIgnoringAsciiCase(m_text, i, u"https://"))
            return -1;
        if (i > 0 && IsLetterOrDigit(CodePointBefore(m_text, i)))
            return -1;
        qsizetype end = m_blank.Get(i, [&](qsizetype from) { return FirstWhite(from); });
        if (end < 0)
            end = m_text.size();
        if (end != m_trimmedFrom) {
            // The scheme ends in "/", which is never cut, so the cut depends on the end alone.
            qsizetype cut = end;
            while (cut > i && IsTrailingPunctuation(m_text[cut - 1]))
                --cut;
            m_trimmedFrom = end;
            m_trimmedTo = cut;
        }
        const QStringView address = m_text.sliced(i, m_trimmedTo - i);
        if (address.endsWith(u"://"))
            return -1;
        const int start = At(i);
        const int stop = start + int(address.size());
        const QString url = address.toString();
        Append(MarkdownSpan{url, m_bold, m_italic, false, url, start,
                            MarkdownLinkSource{start, stop, start, stop, start, stop}});
        return m_trimmedTo;
    }

    // Strong or plain emphasis at i: reads the enclosed text and answers the index after the closing
    // marker, or -1 when there is none.
    qsizetype EmphasisAt(qsizetype i)
    {
        if (m_depth >= MaxEmphasisDepth)
            return -1;
        const QChar marker = m_text[i];
        if (marker != u'*' && marker != u'_')
            return -1;
        const bool star = marker == u'*';
        const qsizetype n = m_text.size();
        if (i + 1 < n && m_text[i + 1] == marker) {
            Memo& memo = star ? m_strongStar : m_strongUnderscore;
            const QStringView doubled = star ? QStringView(u"**") : QStringView(u"__");
            const qsizetype close = memo.Get(i + 2, [&](qsizetype from) { return m_text.indexOf(doubled, from); });
            if (close > i + 2) {
                Enclose(i + 2, close, true);
                return close + 2;
            }
        }
        if (!OpensEmphasis(i))
            return -1;
        const qsizetype close = ClosingEmphasis(i);
        if (close < 0)
            return -1;
        Enclose(i + 1, close, false);
        return close + 1;
    }

    void Enclose(qsizetype from, qsizetype to, bool strong)
    {
        Flush();
        InlineReader(m_text.sliced(from, to - from), m_bold || strong, m_italic || !strong, At(from), m_depth + 1,
                     m_spans)
            .Run();
    }

    bool OpensEmphasis(qsizetype i) const
    {
        if (i + 1 >= m_text.size() || IsWhite(m_text[i + 1]))
            return false;
        if (m_text[i] == u'_' && i > 0 && IsLetterOrDigit(CodePointBefore(m_text, i)))
            return false;
        return true;
    }

    qsizetype ClosingEmphasis(qsizetype i)
    {
        const QChar marker = m_text[i];
        Memo& memo = marker == u'*' ? m_closeStar : m_closeUnderscore;
        return memo.Get(i + 2, [&](qsizetype from) {
            const qsizetype n = m_text.size();
            for (qsizetype j = m_text.indexOf(marker, from); j >= 0; j = m_text.indexOf(marker, j + 1)) {
                if (IsWhite(m_text[j - 1]))
                    continue;
                if (j + 1 < n && m_text[j + 1] == marker)
                    continue;
                if (marker == u'_' && j + 1 < n && IsLetterOrDigit(CodePointAt(m_text, j + 1)))
                    continue;
                return j;
            }
            return qsizetype(-1);
        });
    }

    QStringView m_text;
    bool m_bold;
    bool m_italic;
    int m_position;
    int m_depth;
    QList<MarkdownSpan>& m_spans;

    // The plain text not yet written as a span: [m_bufferStart, m_bufferEnd) of m_text, taken in one
    // piece when it ends rather than a character at a time.
    qsizetype m_bufferStart = 0;
    qsizetype m_bufferEnd = 0;

    Memo m_backtick;
    Memo m_linkMiddle;
    Memo m_linkClose;
    Memo m_linkBlank;
    Memo m_blank;
    qsizetype m_trimmedFrom = -1;
    qsizetype m_trimmedTo = -1;
    Memo m_strongStar;
    Memo m_strongUnderscore;
    Memo m_closeStar;
    Memo m_closeUnderscore;
};

QList<MarkdownSpan> Inline(QStringView text, int position)
{
    QList<MarkdownSpan> spans;
    InlineReader(text, false, false, position, 0, spans).Run();
    return spans;
}

qsizetype HashRun(QStringView line)
{
    qsizetype k = 0;
    while (k < line.size() && line[k] == u'#')
        ++k;
    return k;
}

qsizetype AsciiDigitRun(QStringView line)
{
    qsizetype k = 0;
    while (k < line.size() && line[k] >= u'0' && line[k] <= u'9')
        ++k;
    return k;
}

MarkdownBlock ParseLine(QStringView line, int p)
{
    MarkdownBlock block;
    if (const qsizetype hashes = HashRun(line); hashes >= 1 && hashes <= 3 && line.sliced(hashes).startsWith(u' ')) {
        block.Kind = MarkdownBlockKind::Heading;
        block.Level = int(hashes);
        block.Spans = Inline(line.sliced(hashes + 1), p + int(hashes) + 1);
        return block;
    }
    if (line.startsWith(u"- ") || line.startsWith(u"* ")) {
        block.Kind = MarkdownBlockKind::Bullet;
        block.Spans = Inline(line.sliced(2), p + 2);
        return block;
    }
    if (const qsizetype digits = AsciiDigitRun(line); digits > 0 && line.sliced(digits).startsWith(u". ")) {
        block.Kind = MarkdownBlockKind::Numbered;
        block.Number = line.first(digits).toString();
        block.Spans = Inline(line.sliced(digits + 2), p + int(digits) + 2);
        return block;
    }
    block.Spans = Inline(line, p);
    return block;
}

bool IsFence(QStringView line)
{
    qsizetype k = 0;
    while (k < line.size() && IsWhite(line[k]))
        ++k;
    return line.sliced(k).startsWith(Fence);
}

} // namespace

QList<MarkdownBlock> Markdown::Parse(const QString& notes)
{
    const QString text = NotesText::Canonical(notes);
    QList<MarkdownBlock> blocks;
    if (text.isEmpty())
        return blocks;
    const QList<QStringView> lines = QStringView(text).split(u'\n');
    blocks.reserve(lines.size());
    const int length = int(text.size());
    int p = 0;
    for (qsizetype k = 0; k < lines.size(); ++k) {
        const QStringView line = lines[k];
        if (!IsFence(line)) {
            blocks.append(ParseLine(line, p));
            p += int(line.size()) + 1;
            continue;
        }
        const int codeStart = std::min(p + int(line.size()) + 1, length);
        p += int(line.size()) + 1;
        QString code;
        bool first = true;
        for (++k; k < lines.size(); ++k) {
            const QStringView codeLine = lines[k];
            p += int(codeLine.size()) + 1;
            if (IsFence(codeLine))
                break;
            if (!first)
                code.append(u'\n');
            code.append(codeLine);
            first = false;
        }
        MarkdownBlock block;
        block.Kind = MarkdownBlockKind::Code;
        block.Spans.append(MarkdownSpan{code, false, false, true, std::nullopt, codeStart, std::nullopt});
        blocks.append(std::move(block));
    }
    return blocks;
}

} // namespace Quillmere::Tasks::Core
