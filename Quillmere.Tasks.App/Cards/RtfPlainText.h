#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace Quillmere::Tasks::App::Controls {

// Reads the plain text of an RTF document (clipboard or dropped data, so outside input). A small reader
// of ours: groups, control words and symbols, "\'hh" bytes in the document's ANSI code page, "\uN" with
// its fallback characters skipped, paragraph, line, tab, cell and row breaks; destinations that hold no
// body text (font and colour tables, style sheets, pictures, objects, "\*" groups, ...) are skipped.
// Line breaks come out as "\n".
//
// Bounded: a document larger than MaxBytes, nested deeper than MaxDepth groups, not starting with
// "{\rtf", or ending before its outermost group closes is unreadable and gives no text. Never throws.
class RtfPlainText {
public:
    static constexpr qsizetype MaxBytes = 16 * 1024 * 1024;
    static constexpr int MaxDepth = 100;

    static std::optional<QString> Read(const QByteArray& rtf);
};

} // namespace Quillmere::Tasks::App::Controls
