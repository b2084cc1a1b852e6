#pragma once

#include "Quillmere.Foundation/Instant.h"

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace Quillmere::Foundation {

// The HTTP date of a Date header: written in the preferred form ("Sun, 06 Nov 1994 08:49:37 GMT",
// whole seconds, the fraction dropped), read in any of the three forms HTTP allows (also
// "Sunday, 06-Nov-94 08:49:37 GMT" and "Sun Nov  6 08:49:37 1994"). The name of the day is not
// checked against the date. Anything else, an impossible date or time included, reads as none.
class HttpDate {
public:
    static QByteArray Format(Instant instant);
    static std::optional<Instant> Parse(QByteArrayView text);
};

} // namespace Quillmere::Foundation
