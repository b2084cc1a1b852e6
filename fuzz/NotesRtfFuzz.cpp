// links: QuillmereTasksApp
// RTF from the clipboard or a drop is outside data: the reader must give text or nothing for any bytes,
// within its bounds, and what it gives goes on through the paste pipeline (canonical text, Markdown).
#include "Quillmere.Tasks.App/Cards/RtfPlainText.h"
#include "Quillmere.Tasks.Core/Markdown.h"
#include "Quillmere.Tasks.Core/MarkdownEditing.h"
#include "Quillmere.Tasks.Core/NotesText.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

using namespace Quillmere::Tasks;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray rtf(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto text = App::Controls::RtfPlainText::Read(rtf);
    if (!text)
        return 0;
    // Every text byte, escape or control word yields at most one UTF-16 unit.
    if (text->size() > rtf.size())
        __builtin_trap();
    const QString notes = Core::NotesText::FromRichEdit(*text);
    if (notes.contains(u'\r'))
        __builtin_trap();
    Core::Markdown::Parse(notes);
    try {
        Core::MarkdownEditing::Paste(QStringLiteral("word"), 0, 4, notes);
    } catch (...) {
    }
    return 0;
}
