#pragma once

#include <QChar>
#include <QString>
#include <QStringView>

namespace Quillmere::Tasks::Sync::Core {

// Base-62 fractional order keys. Ordinal text order of keys is list order. Stateless.
// Absent keys are null QStrings.
class Rank {
public:
    // The 62 digits in ascending order.
    static constexpr QStringView Alphabet = u"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    // Keys longer than this should be rebalanced by the caller.
    static constexpr int RebalanceLength = 64;

    // "A" followed by 26 "0" digits: an integer part, but not a valid key.
    static const QString& SmallestInteger();

    // A new key with before < key < after (ordinal), ending with deviceDigit. A null before means the
    // start of the list, a null after its end.
    // Errors: deviceDigit "0" or not in the alphabet: ArgumentException "Device digit must be a non-zero
    // rank digit." (param "deviceDigit"); a neighbour with a bad head, shorter than its integer part,
    // equal to SmallestInteger, with a fraction ending in "0" or with a character outside the alphabet:
    // ArgumentException "Invalid order key head '<c>'." or "Invalid order key '<key>'."; before not
    // below after: ArgumentException "'<a>' must be < '<b>'."; InvalidOperationException at the ends of
    // the key space.
    static QString Between(const QString& before, const QString& after, QChar deviceDigit);

    // True when the key has more than 64 characters; a null key: ArgumentNullException("rank").
    static bool NeedsRebalance(const QString& rank);

    // Inner steps, public for tests. Absent = null QString.
    static QString KeyBetween(const QString& a, const QString& b);
    static QString Midpoint(const QString& a, const QString& b);
    static QString Increment(const QString& integerPart); // null past the largest integer
    static QString Decrement(const QString& integerPart); // null below SmallestInteger
    static int IntegerLength(QChar head);
    static QString IntegerPart(const QString& key);
    static void Validate(const QString& key);
    // True when Validate takes the key: a head letter, at least the integer length it codes, digits
    // of the alphabet after it, not SmallestInteger, no fraction ending in "0". The one test of a
    // key's form: a device checks pulled keys with it and the server pushed ones.
    static bool IsValid(QStringView key);
    // The digit's value (its position in the alphabet), or -1.
    static int DigitValue(QChar c);
};

} // namespace Quillmere::Tasks::Sync::Core
