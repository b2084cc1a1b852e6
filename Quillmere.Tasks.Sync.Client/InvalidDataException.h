#pragma once

#include "Quillmere.Foundation/Errors.h"

namespace Quillmere::Tasks::Sync::Client {

// Data read from a file is not what it should be (a backup that fails its integrity check).
class InvalidDataException : public Foundation::Exception {
public:
    using Exception::Exception;
};

} // namespace Quillmere::Tasks::Sync::Client
