/*
 * Converts between a stamp's three parts and its fixed-width text. Format checks the ranges and
 * pads the numbers with zeros, which is what makes plain text comparison agree with comparing
 * milliseconds, then counter, then device. Parse reverses this but accepts blanks and signs inside
 * the numeric parts, while IsFixedForm accepts only the strict form. All three rely on the same
 * position constants.
 */
#include "Quillmere.Tasks.Sync.Core/HlcStamp.h"

#include "Quillmere.Foundation/Errors.h"

#include <QChar>

using namespace Quillmere::Foundation;

namespace Quillmere::Tasks::Sync::Core {

namespace {

// The layout is milliseconds at 0 to 14, a dash at 15, the counter at 16 to 21, a dash at 22 and
// the device from 23 on. For example, 42, 7 and "ab" give "000000000000042-000007-ab".
constexpr qsizetype MillisecondsWidth = 15;
constexpr qsizetype CounterWidth = 6;
constexpr qsizetype FirstDash = 15;
constexpr qsizetype SecondDash = 22;
constexpr qsizetype DevicePosition = 23;

// Writes value left-padded with zeros to width digits.
void AppendPadded(QChar* out, std::int64_t value, qsizetype width)
{
    // Fills from the right, so 42 at width 6 becomes 000042. The value must not be negative and
    // must fit the width, as higher digits would be dropped; Format checks both beforehand.
    for (qsizetype i = width - 1; i >= 0; --i) {
        out[i] = QChar(char16_t(u'0' + value % 10));
        value /= 10;
    }
}

bool IsBlank(char16_t c)
{
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

// An integer under the invariant culture's integer rules: white space around, one leading sign,
// ASCII digits. The parts are at most 15 characters, so no overflow is possible.
std::int64_t ParseInteger(QStringView text)
{
    qsizetype i = 0;
    qsizetype end = text.size();
    while (i < end && IsBlank(text[i].unicode()))
        ++i;
    while (end > i && IsBlank(text[end - 1].unicode()))
        --end;
    bool negative = false;
    if (i < end && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    // Reached for blank text and for a lone sign, neither of which has a digit.
    if (i >= end)
        throw FormatException(QStringLiteral("The input string '%1' was not in a correct format.").arg(text));
    std::int64_t value = 0;
    for (; i < end; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            throw FormatException(QStringLiteral("The input string '%1' was not in a correct format.").arg(text));
        value = value * 10 + (c - u'0');
    }
    return negative ? -value : value;
}

[[noreturn]] void NotAStamp(const QString& stamp)
{
    throw FormatException(QStringLiteral("Not an HLC stamp: '") + stamp + QStringLiteral("'."));
}

} // namespace

QString HlcStamp::Format(std::int64_t milliseconds, std::int32_t counter, const QString& device)
{
    if (milliseconds < 0 || milliseconds > MaxMilliseconds)
        throw ArgumentOutOfRangeException(QStringLiteral("milliseconds"));
    if (counter < 0 || counter > MaxCounter)
        throw ArgumentOutOfRangeException(QStringLiteral("counter"));
    if (device.isEmpty())
        throw ArgumentException(QStringLiteral("The device id must not be empty."), QStringLiteral("device"));

    // The text starts uninitialised; the two numbers, two dashes and the device together fill
    // every position.
    QString text(DevicePosition + device.size(), Qt::Uninitialized);
    QChar* out = text.data();
    AppendPadded(out, milliseconds, MillisecondsWidth);
    out[FirstDash] = u'-';
    AppendPadded(out + FirstDash + 1, counter, CounterWidth);
    out[SecondDash] = u'-';
    std::copy(device.cbegin(), device.cend(), out + DevicePosition);
    return text;
}

HlcParts HlcStamp::Parse(const QString& stamp)
{
    if (stamp.isNull())
        throw ArgumentNullException(QStringLiteral("stamp"));
    // The length is tested first, which keeps both index reads in range and guarantees a device of
    // at least one character.
    if (stamp.size() <= DevicePosition || stamp[FirstDash] != u'-' || stamp[SecondDash] != u'-')
        NotAStamp(stamp);
    const QStringView view(stamp);
    HlcParts parts;
    parts.Milliseconds = ParseInteger(view.mid(0, MillisecondsWidth));
    const std::int64_t counter = ParseInteger(view.mid(FirstDash + 1, CounterWidth));
    // A sign is allowed by the number rules, but no stamp has a negative part: one would order wrongly
    // against every other stamp and could not be formatted again.
    if (parts.Milliseconds < 0 || counter < 0)
        NotAStamp(stamp);
    // Six characters give at most 999999, so the narrowing loses nothing.
    parts.Counter = std::int32_t(counter);
    // Takes everything after the second dash, so a device id may itself contain dashes.
    parts.Device = stamp.mid(DevicePosition);
    return parts;
}

bool HlcStamp::IsFixedForm(QStringView stamp)
{
    if (stamp.size() <= DevicePosition || stamp[FirstDash] != u'-' || stamp[SecondDash] != u'-')
        return false;
    // Compares with '0' to '9' directly, because QChar::isDigit would also accept digits of other
    // scripts, which sort differently.
    const auto digits = [&](qsizetype from, qsizetype count) {
        for (qsizetype i = from; i < from + count; ++i)
            if (stamp[i] < u'0' || stamp[i] > u'9')
                return false;
        return true;
    };
    return digits(0, MillisecondsWidth) && digits(FirstDash + 1, CounterWidth);
}

} // namespace Quillmere::Tasks::Sync::Core
