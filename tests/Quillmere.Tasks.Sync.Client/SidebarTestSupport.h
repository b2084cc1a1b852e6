#pragma once

#include "Quillmere.Foundation/Errors.h"

#include "tests/common/TestSupport.h"

#include <QString>

#include <functional>

namespace Quillmere::Testing {

// "type: parameter: message" of the argument error the call throws, or "none".
template <typename Exception = Foundation::ArgumentException>
QString ArgumentFailure(const std::function<void()>& call)
{
    try {
        call();
    } catch (const Exception& e) {
        return e.ParamName() + QStringLiteral(": ") + e.Message();
    }
    return QStringLiteral("none");
}

} // namespace Quillmere::Testing
