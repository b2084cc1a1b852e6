#include "Quillmere.Tasks.Core/WebUri.h"

namespace Quillmere::Tasks::Core {

std::optional<QUrl> WebUri::Absolute(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    // The text must begin with the scheme itself: QUrl would otherwise tolerate leading blanks.
    const QChar first = text[0];
    if (!((first >= u'a' && first <= u'z') || (first >= u'A' && first <= u'Z')))
        return std::nullopt;
    for (const QChar c : text) {
        if (c.isSpace())
            return std::nullopt;
    }
    QUrl url(text, QUrl::TolerantMode);
    if (!url.isValid() || url.isRelative())
        return std::nullopt;
    const QString scheme = url.scheme(); // QUrl keeps schemes in lower case
    if (scheme != u"http" && scheme != u"https")
        return std::nullopt;
    if (url.host().isEmpty())
        return std::nullopt;
    return url;
}

} // namespace Quillmere::Tasks::Core
