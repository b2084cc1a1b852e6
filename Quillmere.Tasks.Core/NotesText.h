#pragma once

#include <QString>

namespace Quillmere::Tasks::Core {

// Notes are stored and compared in one canonical form whose only line break is "\n".
class NotesText {
public:
    // An absent (null) text gives the empty text; otherwise every CR LF becomes "\n",
    // then every remaining CR becomes "\n".
    static QString Canonical(const QString& text);

    // The plain text of the rich edit box: its one trailing CR dropped, then canonical.
    static QString FromRichEdit(const QString& text);
};

} // namespace Quillmere::Tasks::Core
