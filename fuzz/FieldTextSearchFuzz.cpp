// links: QuillmereTasksCore
// Find, replace and quick find run over whatever the user typed or pasted: any text, query and position
// must give an answer inside the text, never a failure.
#include "Quillmere.Tasks.Core/CaseFolding.h"
#include "Quillmere.Tasks.Core/FieldTextSearch.h"
#include "Quillmere.Tasks.Core/QuickFindMatch.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>

using namespace Quillmere::Tasks::Core;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    // The first byte picks a position and direction; the rest is UTF-16 code units split at U+0000 into
    // text, query and replacement.
    const int from = int(std::int8_t(data[0]));
    const bool backwards = data[1] & 1;
    const QString all(reinterpret_cast<const QChar*>(data + 2), qsizetype((size - 2) / 2));
    QStringList parts = all.split(QChar(0));
    while (parts.size() < 3)
        parts.append(QString(u'x'));
    const QString& text = parts[0];
    const QString& query = parts[1];
    const QString& replacement = parts[2];

    const qsizetype found = FieldTextSearch::Find(text, query, from, backwards);
    if (found != -1) {
        if (found < 0 || found + query.size() > text.size() ||
            !CaseFolding::Equals(QStringView(text).mid(found, query.size()), query))
            __builtin_trap();
        if (FieldTextSearch::ReplaceCurrent(text, query, replacement, found).size() !=
            text.size() - query.size() + replacement.size())
            __builtin_trap();
    } else if (!query.isEmpty() && !text.isEmpty() && CaseFolding::Contains(text, query)) {
        __builtin_trap();
    }
    if (FieldTextSearch::ReplaceCurrent(text, query, replacement, from).isNull())
        __builtin_trap();
    const QString replaced = FieldTextSearch::ReplaceAll(text, query, replacement);
    if (replaced.isNull() || (found == -1 && replaced != text))
        __builtin_trap();

    const MatchQuality quality = QuickFindMatch::Of(text, query, parts.mid(3));
    if (int(quality) < 0 || int(quality) > int(MatchQuality::Prefix))
        __builtin_trap();
    const QList<qsizetype> indexes = QuickFindMatch::Filter(parts, query, parts.mid(2));
    QList<bool> seen(parts.size(), false);
    for (qsizetype index : indexes) {
        if (index < 0 || index >= parts.size() || seen[index])
            __builtin_trap();
        seen[index] = true;
    }
    return 0;
}
