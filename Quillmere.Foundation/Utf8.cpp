/*
 * Converts text between UTF-16 and UTF-8 and checks UTF-16 for lone surrogates. Encoding is done
 * by the overload that fills a caller's buffer; the returning overload only wraps it. Both
 * decoding functions run one loop over the bytes, and a flag decides whether the first invalid
 * subsequence ends it or is replaced. No state outlives a call.
 */
#include "Quillmere.Foundation/Utf8.h"

namespace Quillmere::Foundation {

void ToUtf8(QStringView text, QByteArray& out)
{
    // At most three bytes per code unit: a pair of two units becomes four bytes.
    out.resize(text.size() * 3);
    // Taken after the resize, which may move the storage. The writes below check no bounds and
    // rely on that size.
    char* p = out.data();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t cp = text[i].unicode();
        if (cp < 0x80) {
            *p++ = char(cp);
            continue;
        }
        if (QChar::isHighSurrogate(cp) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode())) {
            // D83D DE00 becomes U+1F600 and is written as F0 9F 98 80; the extra step of i keeps
            // the low half from being read again as a lone surrogate.
            cp = QChar::surrogateToUcs4(char16_t(cp), text[i + 1].unicode());
            ++i;
        } else if (QChar::isSurrogate(cp)) {
            cp = 0xFFFD;
        }
        if (cp < 0x800) {
            *p++ = char(0xC0 | (cp >> 6));
            *p++ = char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            *p++ = char(0xE0 | (cp >> 12));
            *p++ = char(0x80 | ((cp >> 6) & 0x3F));
            *p++ = char(0x80 | (cp & 0x3F));
        } else {
            *p++ = char(0xF0 | (cp >> 18));
            *p++ = char(0x80 | ((cp >> 12) & 0x3F));
            *p++ = char(0x80 | ((cp >> 6) & 0x3F));
            *p++ = char(0x80 | (cp & 0x3F));
        }
    }
    // Cuts the worst-case size down to the bytes written.
    out.resize(p - out.data());
}

QByteArray ToUtf8(QStringView text)
{
    QByteArray out;
    ToUtf8(text, out);
    return out;
}

namespace {

// Decodes UTF-8. Every maximal invalid subsequence either becomes one U+FFFD (lenient) or ends the
// decoding with none (strict). Overlong forms, surrogates and values past U+10FFFF are invalid.
std::optional<QString> DecodeUtf8(QByteArrayView bytes, bool strict)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    QString out;
    // Enough for any input: no sequence yields more UTF-16 units than it has bytes (four bytes
    // give two units).
    out.reserve(n);
    qsizetype i = 0;
    while (i < n) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            out.append(QChar(char16_t(b)));
            ++i;
            continue;
        }
        int extra;
        char32_t cp;
        unsigned char lo = 0x80, hi = 0xBF; // allowed range of the second byte
        // C0 and C1 are left out because they could only start overlong forms of values below
        // 0x80.
        if (b >= 0xC2 && b <= 0xDF) {
            extra = 1;
            cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            extra = 2;
            cp = b & 0x0F;
            // A smaller second byte would be overlong: E0 80 AF would give U+002F, which fits in
            // one byte.
            if (b == 0xE0)
                lo = 0xA0;
            // ED A0 80 would be U+D800, so stopping at 9F shuts out the surrogates.
            if (b == 0xED)
                hi = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            extra = 3;
            cp = b & 0x07;
            if (b == 0xF0)
                lo = 0x90;
            // F4 8F BF BF is U+10FFFF, the last valid value.
            if (b == 0xF4)
                hi = 0x8F;
        } else {
            if (strict)
                return std::nullopt;
            out.append(QChar(char16_t(0xFFFD)));
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        bool ok = true;
        for (int k = 0; k < extra; ++k, ++j) {
            const unsigned char lower = k == 0 ? lo : 0x80;
            const unsigned char upper = k == 0 ? hi : 0xBF;
            if (j >= n || p[j] < lower || p[j] > upper) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (p[j] & 0x3F);
        }
        if (!ok) {
            if (strict)
                return std::nullopt;
            out.append(QChar(char16_t(0xFFFD)));
            // Resumes at the byte that failed, not after it, since it may start a character: E2 82
            // 41 gives one U+FFFD and then "A".
            i = j;
            continue;
        }
        if (cp >= 0x10000) {
            out.append(QChar(QChar::highSurrogate(cp)));
            out.append(QChar(QChar::lowSurrogate(cp)));
        } else {
            out.append(QChar(char16_t(cp)));
        }
        i = j;
    }
    return out;
}

} // namespace

std::optional<QString> FromUtf8Strict(QByteArrayView bytes)
{
    return DecodeUtf8(bytes, true);
}

QString FromUtf8Lenient(QByteArrayView bytes)
{
    // The dereference holds because only the strict paths return none.
    return *DecodeUtf8(bytes, false);
}

bool IsWellFormedUtf16(QStringView text)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 >= n || !QChar::isLowSurrogate(text[i + 1].unicode()))
                return false;
            ++i;
        } else if (QChar::isLowSurrogate(c)) {
            return false;
        }
    }
    return true;
}

} // namespace Quillmere::Foundation
