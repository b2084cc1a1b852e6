/*
 * Makes text keys that order rows, so that a row can go between two others without changing their
 * keys. A key is a head letter that codes the length of the integer part, the integer's digits,
 * and a fraction that may be empty. Between steps the integer at an open end of the list and
 * otherwise asks KeyBetween, which steps the integer or lets Midpoint halve the fraction; the
 * device's digit is appended last.
 */
#include "Quillmere.Tasks.Sync.Core/Rank.h"

#include "Quillmere.Foundation/Errors.h"

using namespace Quillmere::Foundation;

namespace Quillmere::Tasks::Sync::Core {

namespace {

constexpr int Base = 62;
constexpr int MaxRetries = 256;

[[noreturn]] void InvalidKey(const QString& key)
{
    throw ArgumentException(QStringLiteral("Invalid order key '") + key + QStringLiteral("'."), QString());
}

// Compares by code unit, not by locale. The alphabet ascends in that order ("Z" before "a"), so
// text order and digit order agree.
bool Less(const QString& a, const QString& b)
{
    return QStringView(a).compare(QStringView(b), Qt::CaseSensitive) < 0;
}

QChar Digit(int value)
{
    return Rank::Alphabet[value];
}

QString Text(QChar c)
{
    return QString(c);
}

// Every character of the text is a digit of the alphabet; otherwise the key it came from is refused.
void RequireDigits(QStringView digits, const QString& key)
{
    for (const QChar c : digits)
        if (Rank::DigitValue(c) < 0)
            InvalidKey(key);
}

QString Empty()
{
    return QStringLiteral("");
}

} // namespace

const QString& Rank::SmallestInteger()
{
    static const QString smallest = QStringLiteral("A") + QString(26, u'0');
    return smallest;
}

int Rank::DigitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'A' && u <= u'Z')
        return u - u'A' + 10;
    if (u >= u'a' && u <= u'z')
        return u - u'a' + 36;
    return -1;
}

// The length counts the head itself: "a" (97) and "Z" (90) give 2, "z" and "A" give 27. Integers
// grow longer away from the step between "Z" and "a", and the head alone orders integers of
// different length.
int Rank::IntegerLength(QChar head)
{
    const char16_t c = head.unicode();
    if (c >= u'a' && c <= u'z')
        return c - 95;
    if (c >= u'A' && c <= u'Z')
        return 92 - c;
    throw ArgumentException(QStringLiteral("Invalid order key head '") + head + QStringLiteral("'."), QString());
}

QString Rank::IntegerPart(const QString& key)
{
    if (key.isEmpty())
        InvalidKey(key);
    const int n = IntegerLength(key[0]);
    if (key.size() < n)
        InvalidKey(key);
    // A character outside the alphabet anywhere after the head has no digit value: the key is refused
    // here, before any step reads its digits.
    RequireDigits(QStringView(key).mid(1), key);
    return key.left(n);
}

bool Rank::IsValid(QStringView key)
{
    if (key.isEmpty())
        return false;
    const char16_t head = key[0].unicode();
    if (!(head >= u'a' && head <= u'z') && !(head >= u'A' && head <= u'Z'))
        return false;
    const int n = IntegerLength(key[0]);
    if (key.size() < n)
        return false;
    for (const QChar c : key.mid(1))
        if (DigitValue(c) < 0)
            return false;
    if (key == SmallestInteger())
        return false;
    // A zero may end the integer part ("a0") but not a fraction: no key fits between "a1" and
    // "a10".
    return key.size() == n || key.back() != u'0';
}

void Rank::Validate(const QString& key)
{
    if (IsValid(key))
        return;
    IntegerPart(key); // a bad head, a key too short or a character outside the alphabet fails here
    InvalidKey(key);
}

// Adds one with carry from the last digit: "a9" gives "aA". When the carry leaves the digits, the
// head moves on and the length follows it: "az" gives "b00", "Yzz" gives "Z0", and "Zz" crosses to
// "a0".
QString Rank::Increment(const QString& integerPart)
{
    if (integerPart.isEmpty())
        InvalidKey(integerPart);
    RequireDigits(QStringView(integerPart).mid(1), integerPart);
    const QChar head = integerPart[0];
    QString digits = integerPart.mid(1);
    bool carry = true;
    for (qsizetype i = digits.size() - 1; carry && i >= 0; --i) {
        const int d = DigitValue(digits[i]) + 1;
        if (d == Base) {
            digits[i] = u'0';
        } else {
            digits[i] = Digit(d);
            carry = false;
        }
    }
    if (!carry)
        return head + digits;
    if (head == u'Z')
        return QStringLiteral("a0");
    if (head == u'z')
        return QString();
    const QChar next(char16_t(head.unicode() + 1));
    if (next.unicode() > u'a' && next.unicode() <= u'z')
        digits.append(u'0');
    else
        digits.chop(1);
    return next + digits;
}

// Mirrors Increment with a borrow: "b00" gives "az", "a0" gives "Zz", "Z0" gives "Yzz".
QString Rank::Decrement(const QString& integerPart)
{
    if (integerPart.isEmpty())
        InvalidKey(integerPart);
    RequireDigits(QStringView(integerPart).mid(1), integerPart);
    const QChar head = integerPart[0];
    QString digits = integerPart.mid(1);
    bool borrow = true;
    for (qsizetype i = digits.size() - 1; borrow && i >= 0; --i) {
        const int d = DigitValue(digits[i]) - 1;
        if (d < 0) {
            digits[i] = u'z';
        } else {
            digits[i] = Digit(d);
            borrow = false;
        }
    }
    if (!borrow)
        return head + digits;
    if (head == u'a')
        return QStringLiteral("Zz");
    if (head == u'A')
        return QString();
    const QChar previous(char16_t(head.unicode() - 1));
    if (previous.unicode() >= u'A' && previous.unicode() < u'Z')
        digits.append(u'z');
    else
        digits.chop(1);
    return previous + digits;
}

// Finds a fraction strictly between a and b that does not end in zero. An empty a counts as zero,
// a null b as one past the top digit: "" and null take (0 + 62) / 2 = 31, "V".
QString Rank::Midpoint(const QString& a, const QString& b)
{
    const bool hasB = !b.isNull();
    if (hasB && !Less(a, b))
        throw ArgumentException(QStringLiteral("Midpoint: '") + a + QStringLiteral("' >= '") + b + QStringLiteral("'."),
                                QString());
    if ((!a.isEmpty() && a.back() == u'0') || (hasB && !b.isEmpty() && b.back() == u'0'))
        throw ArgumentException(QStringLiteral("Trailing zero in fractional part."), QString());
    RequireDigits(a, a);
    if (hasB)
        RequireDigits(b, b);

    // Leading digits shared with b are copied and the rest is solved alone, with a padded by
    // zeros: "" and "01" keep "0" and leave "" against "1". As b is above a and has no trailing
    // zero, the loop stops before b runs out.
    if (hasB) {
        qsizetype n = 0;
        while (n < b.size()) {
            const QChar ca = n < a.size() ? a[n] : QChar(u'0');
            if (ca != b[n])
                break;
            ++n;
        }
        if (n > 0)
            return b.left(n) + Midpoint(a.size() > n ? a.mid(n) : Empty(), b.mid(n));
    }

    const int da = a.isEmpty() ? 0 : DigitValue(a[0]);
    const int db = hasB ? DigitValue(b[0]) : Base;
    if (db - da > 1) {
        // Round half to even: 2.5 -> 2, 15.5 -> 16.
        const int sum = da + db;
        int mid = sum / 2;
        if (sum % 2 != 0 && mid % 2 != 0)
            ++mid;
        return Text(Digit(mid));
    }
    // The first digits are neighbours here, so b's first digit alone lies above a and below the
    // longer b: "1" and "25" give "2".
    if (hasB && b.size() > 1)
        return b.left(1);
    // With b a single digit or absent, a's digit is kept and the rest has no upper bound: "1" and
    // "2" give "1V".
    return Digit(da) + Midpoint(a.size() > 1 ? a.mid(1) : Empty(), QString());
}

// Prefers a whole integer, which keeps keys short, and turns to the fraction when none fits: null
// and "a0V" give "a0", null and "a0" give "Zz", "a0V" and null give "a1".
QString Rank::KeyBetween(const QString& a, const QString& b)
{
    if (!a.isNull())
        Validate(a);
    if (!b.isNull())
        Validate(b);
    if (a.isNull() && b.isNull())
        return QStringLiteral("a0");
    if (a.isNull()) {
        const QString ib = IntegerPart(b);
        const QString fb = b.mid(ib.size());
        if (ib == SmallestInteger())
            return ib + Midpoint(Empty(), fb);
        if (Less(ib, b))
            return ib;
        const QString previous = Decrement(ib);
        if (previous.isNull())
            throw InvalidOperationException(QStringLiteral("Cannot decrement any more."));
        return previous;
    }
    if (!b.isNull() && !Less(a, b))
        throw ArgumentException(QStringLiteral("'") + a + QStringLiteral("' must be < '") + b + QStringLiteral("'."),
                                QString());
    const QString ia = IntegerPart(a);
    const QString fa = a.mid(ia.size());
    if (b.isNull()) {
        const QString next = Increment(ia);
        return next.isNull() ? ia + Midpoint(fa, QString()) : next;
    }
    const QString ib = IntegerPart(b);
    const QString fb = b.mid(ib.size());
    if (ia == ib)
        return ia + Midpoint(fa, fb);
    const QString next = Increment(ia);
    if (next.isNull())
        throw InvalidOperationException(QStringLiteral("Cannot increment any more."));
    // "a0" and "a2" give "a1". For "a0" and "a1" the next integer is not below b, so a's own
    // fraction is raised: "a0V".
    if (Less(next, b))
        return next;
    return ia + Midpoint(fa, QString());
}

// Keys made with different device digits differ even between the same neighbours. Zero is refused
// because it would end a fraction. At an open end a whole integer step is taken: after "a0V",
// digit "5" gives "a15".
QString Rank::Between(const QString& before, const QString& after, QChar deviceDigit)
{
    if (DigitValue(deviceDigit) <= 0)
        throw ArgumentException(QStringLiteral("Device digit must be a non-zero rank digit."),
                                QStringLiteral("deviceDigit"));
    if (before.isNull() && after.isNull())
        return QStringLiteral("a0") + deviceDigit;
    if (before.isNull()) {
        const QString ib = IntegerPart(after);
        if (ib != SmallestInteger())
            return Decrement(ib) + deviceDigit;
    } else if (after.isNull()) {
        const QString next = Increment(IntegerPart(before));
        if (!next.isNull())
            return next + deviceDigit;
    }

    QString k = KeyBetween(before, after);
    if (!after.isNull()) {
        int retries = 0;
        // k is below after, but k with its digit need not be: between "a0" and "a1V" k is "a1",
        // and digit "z" makes "a1z", above "a1V". The next k is "a1G", and "a1Gz" fits.
        while (!Less(k + deviceDigit, after)) {
            if (++retries > MaxRetries)
                throw InvalidOperationException(QStringLiteral("Rank loop: before='") + before
                                                + QStringLiteral("' after='") + after + QStringLiteral("' key='") + k
                                                + QStringLiteral("'."));
            k = KeyBetween(k, after);
        }
    }
    return k + deviceDigit;
}

bool Rank::NeedsRebalance(const QString& rank)
{
    if (rank.isNull())
        throw ArgumentNullException(QStringLiteral("rank"));
    return rank.size() > RebalanceLength;
}

} // namespace Quillmere::Tasks::Sync::Core
