// links: QuillmereTasksApp
// HTML from the clipboard or a drop (with or without a CF_HTML header and fragment markers): cutting
// the fragment and projecting it to notes text must never fail, and the result is canonical.
#include "Quillmere.Tasks.App/Cards/NotesPasteText.h"
#include "Quillmere.Tasks.Core/Markdown.h"

#include <QString>

#include <cstddef>
#include <cstdint>

using namespace Quillmere::Tasks;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QString html;
    if (size > 0 && (data[0] & 1)) {
        for (size_t i = 1; i + 1 < size; i += 2)
            html.append(QChar(char16_t(data[i] | (data[i + 1] << 8))));
    } else if (size > 0) {
        html = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    }
    App::Controls::NotesPasteText::HtmlFragment(html);
    const QString notes = App::Controls::NotesPasteText::FromHtml(html);
    if (notes.contains(u'\r'))
        __builtin_trap();
    Core::Markdown::Parse(notes);
    return 0;
}
