#pragma once

#include "Quillmere.Foundation/Instant.h"

#include <QByteArray>

namespace Quillmere::Foundation {

// The HTTP date of a Date header, written in the preferred form ("Sun, 06 Nov 1994 08:49:37 GMT",
// whole seconds, the fraction dropped).
class HttpDate {
public:
    static QByteArray Format(Instant instant);
};

} // namespace Quillmere::Foundation
