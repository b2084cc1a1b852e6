#pragma once

#include <QString>

namespace Quillmere::Tasks::App::Controls {

// Tooltip text that shows exactly as given. A tooltip is a label that reads its text as rich text when
// Qt::mightBeRichText says it looks like some (a known tag or "&lt;" before the first line break) and as
// plain text otherwise, so a name is passed on unchanged when Qt would show it plain, and only a name
// that would be read as markup is turned into markup that shows its characters, spaces and line breaks.
class ToolTipText {
public:
    static QString Plain(const QString& text);
};

} // namespace Quillmere::Tasks::App::Controls
