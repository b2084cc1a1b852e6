#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace Quillmere::Tasks::Core {

// Recognises web addresses: absolute URIs with the scheme "http" or "https" (any letter case) and a host.
class WebUri {
public:
    // The address as an absolute URI, or none when the text is not an absolute web address.
    static std::optional<QUrl> Absolute(const QString& text);
    static bool IsAbsolute(const QString& text) { return Absolute(text).has_value(); }
};

} // namespace Quillmere::Tasks::Core
