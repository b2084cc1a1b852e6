// links: QuillmereTasksCore
// When and deadline text is typed or pasted: any text, on any day, in any UI culture, must read to one of
// the three shapes of a When value or to none, never fail.
#include "Quillmere.Foundation/Culture.h"
#include "Quillmere.Foundation/Date.h"
#include "Quillmere.Tasks.Core/WhenCultureDate.h"
#include "Quillmere.Tasks.Core/WhenParser.h"

#include <QString>

#include <cstddef>
#include <cstdint>

using Quillmere::Foundation::Culture;
using Quillmere::Foundation::Date;
using namespace Quillmere::Tasks::Core;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4)
        return 0;
    // The first three bytes pick today (spread over the whole calendar, its ends included) and the culture;
    // the rest is UTF-16 text.
    const std::uint32_t pick = data[0] | (data[1] << 8) | (data[2] << 16);
    const std::int64_t day =
        pick % 16 == 0 ? Date::MaxDayNumber - (pick >> 4) % 10 : (std::int64_t{pick} * 7919) % (Date::MaxDayNumber + 1);
    const Date today = Date::FromDayNumber(day);
    static const char16_t* const cultures[]{u"", u"en-US", u"ru-RU", u"de-DE", u"es-ES", u"fr-FR"};
    const Culture* culture = Culture::Find(QStringView(cultures[data[3] % 6]));
    const QString text(reinterpret_cast<const QChar*>(data + 4), qsizetype((size - 4) / 2));

    if (const std::optional<WhenValue> value = WhenParser::Parse(text, today, culture)) {
        const bool dateAlone = value->Date && !value->Someday && !value->Evening;
        const bool someday = !value->Date && value->Someday && !value->Evening;
        const bool evening = value->Date == today && !value->Someday && value->Evening;
        if (!dateAlone && !someday && !evening)
            __builtin_trap();
        if (!value->WhenDate())
            __builtin_trap();
    }
    if (const auto reading = WhenCultureDate::Read(text, *culture)) {
        const int year = reading->Year.value_or(2000);
        if (reading->Month < 1 || reading->Month > 12 || reading->Day < 1 || year < 1 || year > 9999 ||
            reading->Day > Date::DaysInMonth(year, reading->Month))
            __builtin_trap();
    }
    return 0;
}
