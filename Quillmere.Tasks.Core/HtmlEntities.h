#pragma once

#include <QString>
#include <QStringView>

namespace Quillmere::Tasks::Core {

// Decodes the character references of HTML text.
//
// Named references are those of HTML 4 plus "&apos;", case-sensitive and closed by ";". Numeric references
// ("&#65;", "&#x41;") are closed by ";" too; a value of zero, a surrogate or one beyond U+10FFFF becomes
// U+FFFD, and the values 0x80 to 0x9F read as the Windows-1252 characters browsers show for them. Anything
// that is not a complete reference stays as written.
class HtmlEntities {
public:
    static QString Decode(QStringView text);
};

} // namespace Quillmere::Tasks::Core
