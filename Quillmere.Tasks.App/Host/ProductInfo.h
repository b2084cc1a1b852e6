#pragma once

#include <QString>

#include <optional>

namespace Quillmere::Tasks::App {

// The program's name and version as the build stamped them (CMake cache values
// QUILLMERE_PRODUCT_DISPLAY_NAME and QUILLMERE_PRODUCT_VERSION).
class ProductInfo {
public:
    // The build metadata entry "ProductDisplayName", or "Tasks" when the build carries none.
    static QString DisplayName();
    // The version in three parts (major.minor.build), or "1.0.0" when none is stamped.
    static QString Version();
    // The version text as stamped, or none.
    static std::optional<QString> StampedVersion();
    // The value of the first build metadata entry whose key equals the key (ordinal), or none.
    static std::optional<QString> ReadMetadata(const QString& key);
};

} // namespace Quillmere::Tasks::App
