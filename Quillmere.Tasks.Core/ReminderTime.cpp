/*
 * Turns typed clock text into the stored "HH:mm" form. Parse first rewrites bare digit groups with
 * a colon, then tries the neutral formats through ParseExact, and asks QLocale with the culture's
 * own formats only when all of those fail. The first format that fits wins, so the order of the
 * attempts decides how a text is read. Both paths end in a QTime, from which only hour and minute
 * are written out.
 */
#include "Quillmere.Tasks.Core/ReminderTime.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Core/CaseFolding.h"

#include <QStringList>
#include <QTime>

#include <algorithm>
#include <array>

namespace Quillmere::Tasks::Core {

using Quillmere::Foundation::ArgumentNullException;
using Quillmere::Foundation::Culture;

namespace {

// The culture-neutral formats, tried in this order. "H"/"h" read one or two digits, "HH" and "mm" exactly
// two, "tt" the designator "AM" or "PM"; "%" only marks a format of one letter; other characters stand
// for themselves.
constexpr std::array<const char16_t*, 9> NeutralFormats{u"H:mm",    u"HH:mm", u"%H",     u"HHmm", u"Hmm",
                                                        u"h:mm tt", u"h tt",  u"h:mmtt", u"htt"};

bool IsAsciiDigit(QChar c)
{
    // QChar::isDigit would also accept digits of other scripts, for which subtracting u'0' in
    // ReadDigits gives no usable value.
    return c >= u'0' && c <= u'9';
}

// Reads min..max digits (as many as there are, up to max) at `at`.
std::optional<int> ReadDigits(QStringView text, qsizetype& at, int min, int max)
{
    int value = 0;
    int count = 0;
    while (count < max && at < text.size() && IsAsciiDigit(text[at])) {
        value = value * 10 + (text[at].unicode() - u'0');
        ++at;
        ++count;
    }
    // The position has already moved past the digits read, so a caller has to give up on the whole
    // format here rather than try another token.
    if (count < min)
        return std::nullopt;
    return value;
}

// Walks the format in runs of equal letters while advancing through the text. It succeeds only if
// each token matches, the text is used up and an hour was read.
std::optional<QTime> ParseExact(QStringView text, QStringView format)
{
    std::optional<int> hour;
    bool twelveHour = false;
    std::optional<bool> afternoon;
    int minute = 0;

    qsizetype at = 0;
    for (qsizetype f = 0; f < format.size();) {
        const QChar token = format[f];
        qsizetype run = 1;
        while (f + run < format.size() && format[f + run] == token)
            ++run;
        f += run;

        if (token == u'%')
            continue;
        if (token == u'H' || token == u'h') {
            // The read is greedy: a single letter takes a second digit whenever there is one.
            hour = ReadDigits(text, at, run == 1 ? 1 : 2, 2);
            if (!hour)
                return std::nullopt;
            twelveHour = token == u'h';
        } else if (token == u'm') {
            const std::optional<int> read = ReadDigits(text, at, 2, 2);
            if (!read)
                return std::nullopt;
            minute = *read;
        } else if (token == u't') {
            const QStringView designator = text.mid(at, 2);
            if (CaseFolding::Equals(designator, u"AM"))
                afternoon = false;
            else if (CaseFolding::Equals(designator, u"PM"))
                afternoon = true;
            else
                return std::nullopt;
            at += 2;
        } else {
            for (qsizetype i = 0; i < run; ++i, ++at) {
                if (at >= text.size() || text[at] != token)
                    return std::nullopt;
            }
        }
    }
    // Leftover text refuses the format: "9:30 PM" fits "H:mm" up to the blank, fails here, and is
    // read later by "h:mm tt".
    if (at != text.size() || !hour)
        return std::nullopt;

    int h = *hour;
    if (twelveHour) {
        // A 12-hour clock: 12 AM is midnight and 12 PM noon.
        if (h > 12 || !afternoon)
            return std::nullopt;
        // The remainder turns 12 into 0 before the half day is added: 12 AM gives 0, 12 PM gives
        // 12, 9 PM gives 21.
        h = (h % 12) + (*afternoon ? 12 : 0);
    }
    if (h > 23 || minute > 59)
        return std::nullopt;
    return QTime(h, minute);
}

// A Qt time format without its time-zone part ("t", "(t)"), quoted literals kept.
QString WithoutZone(const QString& format)
{
    QString result;
    bool quoted = false;
    for (QChar c : format) {
        if (c == u'\'')
            quoted = !quoted;
        // Only an unquoted t belongs to the zone: "HH:mm:ss (t)" becomes "HH:mm:ss ()", and the
        // empty brackets and the blank are removed below.
        if (!quoted && c == u't')
            continue;
        result.append(c);
    }
    result.replace(QStringLiteral("()"), QString());
    return result.trimmed();
}

// The culture's own time formats, each also with a one-digit hour allowed.
QStringList CultureFormats(const QLocale& locale)
{
    QStringList formats;
    for (const QString& format :
         {locale.timeFormat(QLocale::ShortFormat), WithoutZone(locale.timeFormat(QLocale::LongFormat))}) {
        QString oneDigitHour = format;
        oneDigitHour.replace(QStringLiteral("HH"), QStringLiteral("H"))
            .replace(QStringLiteral("hh"), QStringLiteral("h"));
        // The culture's own spelling comes before its one-digit variant; a format without a
        // doubled hour letter yields the same string twice and is kept once.
        for (const QString& candidate : {format, oneDigitHour}) {
            if (!candidate.isEmpty() && !formats.contains(candidate))
                formats.append(candidate);
        }
    }
    return formats;
}

} // namespace

std::optional<QString> ReminderTime::Parse(const QString& text, const Culture* culture)
{
    // Checked before the text, so an absent culture throws even when the text is blank.
    if (!culture)
        throw ArgumentNullException(QStringLiteral("culture"));

    QString typed = text.trimmed();
    if (typed.isEmpty())
        return std::nullopt;
    // "930" becomes "9:30" and "0745" becomes "07:45". Without the colon the greedy hour of "Hmm"
    // would take "93" from "930" and leave one digit for the minutes.
    if ((typed.size() == 3 || typed.size() == 4) && std::all_of(typed.cbegin(), typed.cend(), IsAsciiDigit))
        typed.insert(typed.size() - 2, u':');

    std::optional<QTime> time;
    for (const char16_t* format : NeutralFormats) {
        time = ParseExact(typed, QStringView(format));
        if (time)
            break;
    }
    if (!time) {
        const QLocale& locale = culture->Locale();
        for (const QString& format : CultureFormats(locale)) {
            const QTime read = locale.toTime(typed, format);
            if (read.isValid()) {
                time = read;
                break;
            }
        }
    }
    if (!time)
        return std::nullopt;
    // Both fields are padded with zeros to two digits, so 9:05 is stored as "09:05".
    return QStringLiteral("%1:%2").arg(time->hour(), 2, 10, QChar(u'0')).arg(time->minute(), 2, 10, QChar(u'0'));
}

} // namespace Quillmere::Tasks::Core
