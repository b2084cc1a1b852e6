/*
 * Turns RTF bytes into text in one forward pass. Run saves and restores a GroupState at the
 * braces, sends a backslash to ControlWord, which passes on to Symbol or Word, and gives other
 * bytes to Text. Text gathers undecoded bytes in m_bytes, while Emit adds finished characters to
 * m_text after flushing those bytes, so document order is kept. Both first consume m_pendingSkip,
 * the fallback characters still to be dropped after a Unicode escape.
 */
#include "Quillmere.Tasks.App/Cards/RtfPlainText.h"

#include <QStringDecoder>

#include <array>
#include <vector>

namespace Quillmere::Tasks::App::Controls {

namespace {

// Compares ASCII ranges directly, so the result does not depend on the locale, and a byte above
// 0x7F, negative where char is signed, is simply no letter.
bool IsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Gives -1 for a character that is no hex digit; Symbol tests for that before it combines two
// digits.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Destinations whose content is not body text.
bool IsSkippedDestination(const QByteArray& word)
{
    // Names match exactly and by case, which is why the left, right and first-page variants of
    // header and footer stand beside the plain words. Of a field only the instruction is listed,
    // so its result stays body text.
    static const std::array<const char*, 30> names = {"fonttbl",
                                                      "colortbl",
                                                      "stylesheet",
                                                      "info",
                                                      "pict",
                                                      "object",
                                                      "header",
                                                      "headerl",
                                                      "headerr",
                                                      "headerf",
                                                      "footer",
                                                      "footerl",
                                                      "footerr",
                                                      "footerf",
                                                      "footnote",
                                                      "listtable",
                                                      "listoverridetable",
                                                      "revtbl",
                                                      "rsidtbl",
                                                      "generator",
                                                      "xmlnstbl",
                                                      "themedata",
                                                      "colorschememapping",
                                                      "datastore",
                                                      "latentstyles",
                                                      "filetbl",
                                                      "fldinst",
                                                      "nonshppict",
                                                      "private",
                                                      "bkmkstart"};
    for (const char* name : names)
        if (word == name)
            return true;
    return false;
}

// Copied at an opening brace and restored at the closing one. A nested group thus inherits both
// values, and a change made inside a group ends with it. Skip is never cleared in any other way.
struct GroupState {
    bool Skip = false;
    int UnicodeSkip = 1; // \ucN: fallback characters after each \uN
};

// Good for a single Run, because position, code page and collected text are not reset. It keeps a
// reference to the input, which must outlive it.
class Reader {
public:
    explicit Reader(const QByteArray& rtf) : m_data(rtf) {}

    std::optional<QString> Run()
    {
        if (!m_data.startsWith("{\\rtf"))
            return std::nullopt;
        // Holds the states of the enclosing groups, while state is the one in force. The prefix
        // test above guarantees that the first byte handled is an opening brace.
        std::vector<GroupState> groups;
        GroupState state;
        while (m_pos < m_data.size()) {
            const char c = m_data[m_pos];
            if (c == '{') {
                // The test comes before the push, so 100 open groups are accepted and the 101st
                // makes the document unreadable.
                if (static_cast<int>(groups.size()) >= RtfPlainText::MaxDepth)
                    return std::nullopt;
                groups.push_back(state);
                ++m_pos;
                continue;
            }
            if (c == '}') {
                if (groups.empty())
                    return std::nullopt;
                state = groups.back();
                groups.pop_back();
                ++m_pos;
                m_pendingSkip = 0;
                // The document ends with its outermost group; bytes after that brace are not
                // looked at.
                if (groups.empty())
                    return Finish();
                continue;
            }
            if (c == '\\') {
                ControlWord(state);
                continue;
            }
            ++m_pos;
            // A raw line break is only layout of the RTF source. It adds no text and does not use
            // up a fallback character.
            if (c == '\r' || c == '\n')
                continue;
            Text(state, static_cast<unsigned char>(c));
        }
        // The outermost group never closed: a cut-off document.
        return std::nullopt;
    }

private:
    void ControlWord(GroupState& state)
    {
        ++m_pos; // the backslash
        if (m_pos >= m_data.size())
            return;
        const char c = m_data[m_pos];
        if (!IsLetter(c)) {
            ++m_pos;
            Symbol(state, c);
            return;
        }
        const qsizetype start = m_pos;
        while (m_pos < m_data.size() && IsLetter(m_data[m_pos]) && m_pos - start < 32)
            ++m_pos;
        const QByteArray word = m_data.mid(start, m_pos - start);
        bool hasNumber = false;
        bool negative = false;
        long long number = 0;
        if (m_pos < m_data.size() && m_data[m_pos] == '-') {
            negative = true;
            ++m_pos;
        }
        const qsizetype digits = m_pos;
        // At most ten digits are taken, so the value cannot overflow a long long, however long the
        // digit run is.
        while (m_pos < m_data.size() && IsDigit(m_data[m_pos]) && m_pos - digits < 10) {
            number = number * 10 + (m_data[m_pos] - '0');
            hasNumber = true;
            ++m_pos;
        }
        if (negative)
            number = -number;
        // One space belongs to the control word: "\b bold" yields "bold" without a leading blank.
        // A second space would be text.
        if (m_pos < m_data.size() && m_data[m_pos] == ' ')
            ++m_pos;
        Word(state, word, hasNumber, number);
    }

    void Symbol(GroupState& state, char c)
    {
        switch (c) {
        case '\'': {
            if (m_pos + 2 > m_data.size())
                return;
            // For "\'e9" the digits are 14 and 9, giving byte 14 * 16 + 9 = 233, which then waits
            // for decoding like a plain byte. A pair with a bad digit is consumed and adds
            // nothing.
            const int high = HexValue(m_data[m_pos]);
            const int low = HexValue(m_data[m_pos + 1]);
            m_pos += 2;
            if (high >= 0 && low >= 0)
                Text(state, static_cast<unsigned char>(high * 16 + low));
            return;
        }
        case '*':
            state.Skip = true; // an optional destination this reader does not know
            return;
        case '~':
            Emit(state, QChar(0x00A0));
            return;
        case '_':
            Emit(state, QChar(0x2011));
            return;
        case '-':
            return; // optional hyphen
        case '\\':
        case '{':
        case '}':
            Text(state, static_cast<unsigned char>(c));
            return;
        // A backslash before a line break is a paragraph break. With CR LF only the CR arrives
        // here; Run ignores the LF, so one "\n" results.
        case '\r':
        case '\n':
            Emit(state, QChar(u'\n'));
            return;
        default:
            return;
        }
    }

    void Word(GroupState& state, const QByteArray& word, bool hasNumber, long long number)
    {
        if (word == "bin") {
            // Binary data: skipped as a whole, bounded by what is left.
            const long long length = hasNumber && number > 0 ? number : 0;
            // Comparing with the bytes left, before any addition, keeps the position within the
            // data. A "\bin500" with 10 bytes left moves to the end, and Run then reports a
            // cut-off document.
            m_pos = length > m_data.size() - m_pos ? m_data.size() : m_pos + static_cast<qsizetype>(length);
            return;
        }
        if (IsSkippedDestination(word)) {
            state.Skip = true;
            return;
        }
        if (word == "ansicpg" && hasNumber) {
            m_codePage = static_cast<int>(number);
            return;
        }
        if (word == "uc" && hasNumber) {
            // The count is held to 0 to 16; with 0, nothing after an escape is treated as a
            // fallback.
            state.UnicodeSkip = number < 0 ? 0 : static_cast<int>(std::min<long long>(number, 16));
            return;
        }
        if (word == "u" && hasNumber) {
            long long code = number;
            // The number is a signed 16-bit value, so higher code units arrive negative: -10179
            // becomes 55357 (0xD83D) and -8704 becomes 56832 (0xDE00). Emitted one after the
            // other, these surrogates form a single character.
            if (code < 0)
                code += 65536;
            if (code >= 0 && code <= 0xFFFF)
                Emit(state, QChar(static_cast<char16_t>(code)));
            m_pendingSkip = state.UnicodeSkip;
            return;
        }
        if (word == "par" || word == "line" || word == "row" || word == "sect" || word == "page") {
            Emit(state, QChar(u'\n'));
            return;
        }
        // A cell ends in a tab and a row in a line break, so a row with cells a and b reads
        // "a\tb\t\n".
        if (word == "tab" || word == "cell") {
            Emit(state, QChar(u'\t'));
            return;
        }
        static const std::array<std::pair<const char*, char16_t>, 8> characters = {{{"emdash", 0x2014},
                                                                                    {"endash", 0x2013},
                                                                                    {"bullet", 0x2022},
                                                                                    {"lquote", 0x2018},
                                                                                    {"rquote", 0x2019},
                                                                                    {"ldblquote", 0x201C},
                                                                                    {"rdblquote", 0x201D},
                                                                                    {"emspace", 0x2003}}};
        // A word that matches nothing here either has no effect, which is how formatting words
        // disappear.
        for (const auto& [name, ch] : characters) {
            if (word == name) {
                Emit(state, QChar(ch));
                return;
            }
        }
    }

    // One byte of text in the document's code page.
    void Text(const GroupState& state, unsigned char byte)
    {
        if (m_pendingSkip > 0) {
            --m_pendingSkip;
            return;
        }
        if (state.Skip)
            return;
        // Bytes are gathered, not decoded singly, because a character can span several: in UTF-8,
        // C3 and A9 only together make one letter.
        m_bytes.append(static_cast<char>(byte));
    }

    void Emit(const GroupState& state, QChar c)
    {
        if (m_pendingSkip > 0) {
            --m_pendingSkip; // a fallback of a \uN, whatever form it takes
            return;
        }
        if (state.Skip)
            return;
        // The waiting bytes stand earlier in the document than this character, so they must be
        // decoded and appended first.
        FlushBytes();
        m_text.append(c);
    }

    void FlushBytes()
    {
        if (m_bytes.isEmpty())
            return;
        m_text.append(Decode(m_bytes));
        m_bytes.clear();
    }

    // Tries the decoders in turn. A converter that reports an error is passed over like a missing
    // one, and the last resort maps each byte to one character, so some text comes back for any
    // input.
    QString Decode(const QByteArray& bytes) const
    {
        // Code page 65001 is UTF-8; the Windows code pages Qt knows by name; else Latin-1.
        if (m_codePage == 65001)
            return QString::fromUtf8(bytes);
        if (m_codePage > 0) {
            QStringDecoder decoder(QByteArray("windows-") + QByteArray::number(m_codePage));
            if (decoder.isValid()) {
                QString text = decoder.decode(bytes);
                if (!decoder.hasError())
                    return text;
            }
        }
        if (m_codePage != 1252)
            return QString::fromLatin1(bytes);
        // Windows-1252 by hand where Qt has no converter for it: Latin-1 but for 0x80-0x9F.
        static const std::array<char16_t, 32> high = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
                                                      0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
        QString text = QString::fromLatin1(bytes);
        // Only the 32 positions that differ from Latin-1 are replaced: byte 0x93 has index 19 and
        // becomes 0x201C, a left double quote. Bytes with no assigned character become 0xFFFD.
        for (QChar& c : text) {
            if (c.unicode() >= 0x80 && c.unicode() < 0xA0)
                c = QChar(high[c.unicode() - 0x80]);
        }
        return text;
    }

    // Text after the last emitted character is still undecoded at this point. A document without
    // body text gives an empty string, which differs from the nullopt of an unreadable one.
    std::optional<QString> Finish()
    {
        FlushBytes();
        return m_text;
    }

    const QByteArray& m_data;
    qsizetype m_pos = 0;
    // Used when the document names no code page. It applies to the whole document, so it is not
    // part of GroupState.
    int m_codePage = 1252;
    int m_pendingSkip = 0;
    QByteArray m_bytes;
    QString m_text;
};

} // namespace

// The size is checked before any scanning. The Reader lives only for this call, so its reference
// to the bytes stays valid throughout.
std::optional<QString> RtfPlainText::Read(const QByteArray& rtf)
{
    if (rtf.size() > MaxBytes)
        return std::nullopt;
    return Reader(rtf).Run();
}

} // namespace Quillmere::Tasks::App::Controls
