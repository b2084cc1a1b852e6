// links: QuillmereTasksCore
// HTML from outside services and the clipboard through the entity decoder and the projection to notes
// text, and the projected text on through the readers that receive it (notes Markdown, clipboard tasks).
#include "Quillmere.Tasks.Core/ClipboardMarkdown.h"
#include "Quillmere.Tasks.Core/HtmlEntities.h"
#include "Quillmere.Tasks.Core/Markdown.h"
#include "Quillmere.Tasks.Core/MarkupNotesText.h"

#include <QString>

#include <cstddef>
#include <cstdint>

using namespace Quillmere::Tasks::Core;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QString html;
    if (size > 0 && (data[0] & 1)) {
        for (size_t i = 1; i + 1 < size; i += 2)
            html.append(QChar(char16_t(data[i] | (data[i + 1] << 8))));
    } else if (size > 0) {
        html = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    }

    // A reference is never shorter than what it stands for.
    if (HtmlEntities::Decode(html).size() > html.size())
        __builtin_trap();

    const QString notes = MarkupNotesText::Project(html);
    if (notes.contains(u'\r') || notes.isNull())
        __builtin_trap();
    Markdown::Parse(notes);
    ClipboardMarkdown::Import(notes);
    return 0;
}
