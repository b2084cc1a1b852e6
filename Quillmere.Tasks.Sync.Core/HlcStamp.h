#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>

namespace Quillmere::Tasks::Sync::Core {

// The three parts of a stamp text.
struct HlcParts {
    std::int64_t Milliseconds = 0;
    std::int32_t Counter = 0;
    QString Device;

    bool operator==(const HlcParts& other) const
    {
        return Milliseconds == other.Milliseconds && Counter == other.Counter && Device.isNull() == other.Device.isNull()
            && Device == other.Device;
    }
};

// Formats and parses stamp texts: 15 digits of Unix milliseconds, "-", 6 digits of counter, "-",
// the device id. Ordinal text order is stamp order. Stateless and safe from any thread.
class HlcStamp {
public:
    static constexpr std::int64_t MaxMilliseconds = 999'999'999'999'999; // 15 digits
    static constexpr std::int32_t MaxCounter = 999'999;                   // 6 digits

    // Milliseconds outside 0..999999999999999: ArgumentOutOfRangeException("milliseconds"); counter
    // outside 0..999999: likewise ("counter"); absent or empty device: ArgumentException("device").
    // Checked in that order. Every stamp text it makes therefore has the fixed widths.
    static QString Format(std::int64_t milliseconds, std::int32_t counter, const QString& device);

    // Absent stamp: ArgumentNullException("stamp"). Text that is 23 characters or shorter, lacks "-" at
    // position 15 or 22, or whose milliseconds or counter read as negative: FormatException
    // "Not an HLC stamp: '<stamp>'.". Numeric parts that are not integers (invariant rules: white space
    // around and one leading sign allowed): FormatException "The input string '<part>' was not in a
    // correct format.".
    static HlcParts Parse(const QString& stamp);
    // Whether the text is a stamp exactly as Format writes it: 15 ASCII digits, "-", 6 ASCII digits,
    // "-" and a device id of at least one character. Only such stamps order by their text as by
    // their parts; Parse also reads forms with blanks or a sign, which order otherwise.
    static bool IsFixedForm(QStringView stamp);
};

} // namespace Quillmere::Tasks::Sync::Core
