#pragma once

#include <QString>

namespace Quillmere::Tasks::Core {

// Turns HTML (task bodies of outside services, HTML pasted into the notes) into canonical notes text.
class MarkupNotesText {
public:
    // One left-to-right scan: comments and the content of script, style and head are dropped; text is
    // entity-decoded and its white space collapsed outside "pre"; "br" and block elements break lines; a
    // closing table cell adds a tab. A "<" with no closing ">" ends the text there. Never fails.
    static QString Project(const QString& html);
};

} // namespace Quillmere::Tasks::Core
