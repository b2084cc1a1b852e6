#pragma once

#include <QString>

#include <optional>

class QMimeData;

namespace Quillmere::Tasks::App::Controls {

// The one way clipboard and dropped data become notes text: plain text when there is some, else the
// text of RTF (our own reader), else HTML reduced to its fragment and projected to notes text; never
// rich text. The result is canonical (line breaks "\n"). Pure over the data given.
class NotesPasteText {
public:
    // None when the data holds no text, readable RTF or HTML (an image alone, for instance).
    static std::optional<QString> Of(const QMimeData* data);
    // Whether the data holds a format Of reads (text, RTF or HTML).
    static bool HasText(const QMimeData* data);

    // The HTML fragment of clipboard HTML: the part between the StartFragment and EndFragment offsets of
    // a CF_HTML header (UTF-8 byte offsets; a header with unusable offsets is cut off at its first "<"),
    // then the part between "<!--StartFragment-->" and "<!--EndFragment-->" markers when present.
    static QString HtmlFragment(const QString& html);
    // HtmlFragment, then the projection of the fragment to notes text.
    static QString FromHtml(const QString& html);
};

} // namespace Quillmere::Tasks::App::Controls
