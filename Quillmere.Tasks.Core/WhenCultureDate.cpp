/*
 * Reads a typed date, with digits or a month name, into year, month and day. Tokenize splits the
 * text once, ReadWith decides from the number of parts, the place of a word and the culture's
 * order which part is which, and Make checks the ranges for all forms. If the culture's reading
 * fails, the same tokens are tried once more with the invariant culture. The tokens are views into
 * the caller's text, which must outlive the call.
 */
#include "Quillmere.Tasks.Core/WhenCultureDate.h"

#include "Quillmere.Foundation/Date.h"
#include "Quillmere.Tasks.Core/WhenParser.h"

#include <QList>
#include <QString>

namespace Quillmere::Tasks::Core {

using Foundation::Culture;
using Foundation::Date;
using Foundation::DateOrder;

namespace {

struct Token {
    bool isWord = false;
    QStringView text;
};

bool IsAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool IsDatePunctuation(QChar c)
{
    return c == u'/' || c == u'.' || c == u'-' || c == u',';
}

// Has no overflow check: callers test the length first and pass at most four digits.
int ValueOf(QStringView digits)
{
    int value = 0;
    for (QChar c : digits)
        value = value * 10 + (c.unicode() - u'0');
    return value;
}

// "H:mm" or "H:mm:ss" at the start of text; the length read, or 0.
qsizetype ReadTimeOfDay(QStringView text)
{
    qsizetype i = 0;
    // Up to three digits are taken so that an hour of three, as in "123:00", is noticed and
    // refused below.
    while (i < text.size() && i < 3 && IsAsciiDigit(text[i]))
        ++i;
    if (i == 0 || i > 2 || ValueOf(text.first(i)) > 23)
        return 0;
    for (int part = 0; part < 2; ++part) {
        if (i + 2 >= text.size() || text[i] != u':' || !IsAsciiDigit(text[i + 1]) || !IsAsciiDigit(text[i + 2])) {
            // Minutes are required, seconds are not. For "9:30:" the length is 4, and Tokenize
            // then refuses the colon left over.
            if (part == 1)
                break;
            return 0;
        }
        if (ValueOf(text.sliced(i + 1, 2)) > 59)
            return 0;
        i += 3;
    }
    return i;
}

// Splits the trimmed text into numbers and words; none for any character or separator outside the
// accepted forms. A trailing time of day is checked and dropped.
std::optional<QList<Token>> Tokenize(QStringView text)
{
    QList<Token> tokens;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        qsizetype j = i;
        if (IsAsciiDigit(text[i])) {
            while (j < n && IsAsciiDigit(text[j]))
                ++j;
            if (j < n && text[j] == u':') {
                const qsizetype length = ReadTimeOfDay(text.sliced(i));
                // A time counts only after at least one date part and with nothing but blanks
                // behind it.
                if (tokens.isEmpty() || length == 0 || !text.sliced(i + length).trimmed().isEmpty())
                    return std::nullopt;
                // The time must follow a blank: "5/5 14:30" is accepted, "5/5/14:30" is not.
                if (i == 0 || !text[i - 1].isSpace())
                    return std::nullopt;
                return tokens;
            }
            tokens.append({false, text.sliced(i, j - i)});
        } else if (text[i].isLetter()) {
            // Combining marks stay in the word, so a month name typed with separate accents is not
            // cut apart.
            while (j < n && (text[j].isLetter() || text[j].isMark()))
                ++j;
            tokens.append({true, text.sliced(i, j - i)});
        } else {
            return std::nullopt;
        }
        i = j;
        int punctuation = 0;
        QChar last;
        while (i < n && (text[i].isSpace() || IsDatePunctuation(text[i]))) {
            if (!text[i].isSpace()) {
                ++punctuation;
                last = text[i];
            }
            ++i;
        }
        // Blanks around a single mark are fine, as in "5. 5. 2025"; two marks in one gap, as in
        // "5--5", are refused.
        if (punctuation > 1)
            return std::nullopt;
        if (i == n) {
            // A final period may stay, as in "5. 5."; another trailing mark means the date is
            // incomplete.
            if (punctuation == 1 && last != u'.')
                return std::nullopt;
        } else if (i == j) {
            return std::nullopt; // two parts without a separator
        }
    }
    return tokens;
}

// The month a word names among the given names, or 0 when it names none or more than one.
int MonthOfWord(QStringView word, const Culture& names)
{
    const QString folded = WhenParser::Normalize(word.toString());
    int found = 0;
    for (int month = 1; month <= 12; ++month) {
        for (const QStringList* list : {&names.MonthNames(), &names.AbbreviatedMonthNames(),
                                        &names.MonthGenitiveNames(), &names.AbbreviatedMonthGenitiveNames()}) {
            if (WhenParser::Normalize(list->at(month - 1)) == folded) {
                // One month may match in several lists, as "May" does in full and abbreviated
                // form; only a second, different month makes the word ambiguous.
                if (found != 0 && found != month)
                    return 0;
                found = month;
            }
        }
    }
    return found;
}

// Builds the reading from parts whose roles are already decided. A null year means none was
// written; year and day must be number tokens, not words.
std::optional<WhenCultureDateReading> Make(const Token* year, int month, const Token& day)
{
    WhenCultureDateReading reading;
    if (day.text.size() > 2 || month < 1 || month > 12)
        return std::nullopt;
    reading.Month = month;
    reading.Day = ValueOf(day.text);
    int yearForLength = 2000; // a leap year: any day of any month fits when no year is written
    if (year) {
        const qsizetype digits = year->text.size();
        if (digits == 4) {
            reading.Year = ValueOf(year->text);
            reading.FullYear = true;
        } else if (digits <= 2) {
            const int shortYear = ValueOf(year->text);
            // Two-digit years turn at 50: 49 is 2049 and 50 is 1950.
            reading.Year = shortYear < 50 ? 2000 + shortYear : 1900 + shortYear;
        } else {
            return std::nullopt;
        }
        // Refuses "0000" before the month length is looked up for it.
        if (*reading.Year < 1)
            return std::nullopt;
        yearForLength = *reading.Year;
    }
    if (reading.Day < 1 || reading.Day > Date::DaysInMonth(yearForLength, month))
        return std::nullopt;
    return reading;
}

std::optional<int> MonthNumber(const Token& token)
{
    if (token.text.size() > 2)
        return std::nullopt;
    return ValueOf(token.text);
}

std::optional<WhenCultureDateReading> ReadWith(const QList<Token>& tokens, DateOrder order, const Culture& names)
{
    qsizetype words = 0;
    qsizetype wordAt = -1;
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        if (tokens[i].isWord) {
            ++words;
            wordAt = i;
        }
    }
    if (words > 1 || tokens.size() < 2 || tokens.size() > 3)
        return std::nullopt;

    if (words == 1) {
        const int month = MonthOfWord(tokens[wordAt].text, names);
        if (month == 0)
            return std::nullopt;
        // With two tokens, 1 - wordAt is the index of the number beside the month name.
        if (tokens.size() == 2)
            return Make(nullptr, month, tokens[1 - wordAt]);
        if (wordAt == 1) {
            if (tokens[0].text.size() == 4)
                return Make(&tokens[0], month, tokens[2]); // 2025 May 5
            return Make(&tokens[2], month, tokens[0]);     // 5 May 2025
        }
        if (wordAt == 0)
            return Make(&tokens[2], month, tokens[1]); // May 5, 2025
        // A month name in third place, as in "5 2025 May", is not an accepted form.
        return std::nullopt;
    }

    // A number too long for a month becomes 0, which Make refuses.
    auto monthOf = [](const Token& token) { return MonthNumber(token).value_or(0); };
    if (tokens.size() == 2) {
        if (order == DateOrder::DayMonthYear)
            return Make(nullptr, monthOf(tokens[1]), tokens[0]);
        // The month precedes the day in both remaining orders, with or without a year in front.
        return Make(nullptr, monthOf(tokens[0]), tokens[1]);
    }
    // Four leading digits are the year whatever the culture's order, so "2025-05-04" is 4 May for
    // all of them.
    if (tokens[0].text.size() == 4 || order == DateOrder::YearMonthDay)
        return Make(&tokens[0], monthOf(tokens[1]), tokens[2]);
    if (order == DateOrder::DayMonthYear)
        return Make(&tokens[2], monthOf(tokens[1]), tokens[0]);
    // Month first: "5/4/2025" is 4 May here, but 5 April in the day-first branch above.
    return Make(&tokens[2], monthOf(tokens[0]), tokens[1]);
}

} // namespace

std::optional<WhenCultureDateReading> WhenCultureDate::Read(QStringView text, const Culture& culture)
{
    const auto tokens = Tokenize(text.trimmed());
    if (!tokens)
        return std::nullopt;
    // A reading in the culture's own order is final, so an ambiguous date never reaches the
    // invariant order.
    if (auto reading = ReadWith(*tokens, culture.Order(), culture))
        return reading;
    if (culture.IsInvariant())
        return std::nullopt;
    const Culture& invariant = Culture::Invariant();
    return ReadWith(*tokens, invariant.Order(), invariant);
}

} // namespace Quillmere::Tasks::Core
