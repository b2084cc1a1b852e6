// links: QuillmereTasksCore
// Pasted and stored notes text through the Markdown reader, the editing commands, the paste and the
// clipboard task readers. Aborts when a result breaks the rules the callers rely on.
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/Utf8.h"
#include "Quillmere.Tasks.Core/ClipboardMarkdown.h"
#include "Quillmere.Tasks.Core/ClipboardText.h"
#include "Quillmere.Tasks.Core/Markdown.h"
#include "Quillmere.Tasks.Core/MarkdownEditing.h"
#include "Quillmere.Tasks.Core/NotesText.h"
#include "Quillmere.Tasks.Core/TodoLinks.h"

#include <QString>

#include <cstddef>
#include <cstdint>

using namespace Quillmere::Tasks::Core;

namespace {

// The first byte chooses how the rest becomes text: UTF-8, or raw UTF-16 units (lone surrogates too).
QString TextOf(const uint8_t* data, size_t size)
{
    if (size == 0)
        return QString();
    if (data[0] & 1) {
        QString text;
        for (size_t i = 1; i + 1 < size; i += 2)
            text.append(QChar(char16_t(data[i] | (data[i + 1] << 8))));
        return text;
    }
    return QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
}

bool SplitsPair(const QString& text, int position)
{
    return position > 0 && position < text.size() && text[position - 1].isHighSurrogate()
        && text[position].isLowSurrogate();
}

void CheckEdit(const MarkdownEdit& edit, bool mayEndInPair)
{
    if (edit.Start < 0 || edit.Length < 0 || edit.Start + edit.Length > edit.Text.size())
        __builtin_trap();
    if (!mayEndInPair && (SplitsPair(edit.Text, edit.Start) || SplitsPair(edit.Text, edit.Start + edit.Length)))
        __builtin_trap();
}

bool HasVisibleText(const QString& text)
{
    for (const QChar c : text) {
        if (!c.isSpace())
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = TextOf(data, size);
    const QString canonical = NotesText::Canonical(text);

    for (const MarkdownBlock& block : Markdown::Parse(text)) {
        for (const MarkdownSpan& span : block.Spans) {
            if (span.SourceStart < 0 || canonical.mid(span.SourceStart, span.Text.size()) != span.Text)
                __builtin_trap();
        }
    }
    // As a title or as notes (one read either way: the same text in both would read it twice).
    if (size > 0 && (data[0] & 2))
        TodoLinks::FirstWebLink(text, QString());
    else
        TodoLinks::FirstWebLink(QString(), text);

    const int length = int(canonical.size());
    const int start = size > 1 ? int(data[1]) % (length + 2) - 1 : 0;
    const int selected = size > 2 ? int(data[2]) % (length + 2) - 1 : 0;
    // In well-formed text no command leaves a selection edge inside a surrogate pair. (Text with lone
    // surrogates can form a new pair where markers are taken out.)
    const bool wellFormed = Quillmere::Foundation::IsWellFormedUtf16(canonical);
    for (int command = 0; command <= int(MarkdownCommand::DecreaseIndent); ++command) {
        CheckEdit(MarkdownEditing::Apply(text, start, selected, static_cast<MarkdownCommand>(command)),
                  !wellFormed);
    }
    const int half = length / 2;
    try {
        CheckEdit(MarkdownEditing::Paste(canonical.first(half), start, selected, canonical.sliced(half)), true);
    } catch (const Quillmere::Foundation::ArgumentException&) {
        // a selection edge inside a surrogate pair
    }

    if (!text.isNull()) {
        const QList<ClipboardTask> tasks = ClipboardMarkdown::Import(text);
        bool exportable = true;
        for (const ClipboardTask& task : tasks) {
            exportable = exportable && HasVisibleText(task.Title);
            for (const ClipboardChecklistItem& item : task.Checklist)
                exportable = exportable && HasVisibleText(item.Title);
        }
        // What the reader gives, the writer writes so that the reader gives it back.
        if (exportable && ClipboardMarkdown::Import(ClipboardMarkdown::Export(tasks)) != tasks)
            __builtin_trap();
    }
    ClipboardText::ChecklistLines(text);
    return 0;
}
