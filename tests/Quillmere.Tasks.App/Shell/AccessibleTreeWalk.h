// Walking the accessibility tree as a screen reader reads it, for tests that judge what it finds there.
#pragma once

#include <QAccessible>
#include <QString>

#include <functional>

namespace Quillmere::Testing {

// Only icon-font glyphs (private-use code points) and spaces: a text a screen reader cannot speak.
inline bool IsGlyph(const QString& text)
{
    bool any = false;
    for (const QChar c : text) {
        if (c.isSpace())
            continue;
        if (c.category() != QChar::Other_PrivateUse)
            return false;
        any = true;
    }
    return any;
}

// A name that tells the user nothing: none, an icon glyph, or a bare "…".
inline bool IsNameless(const QString& name)
{
    const QString trimmed = name.trimmed();
    return trimmed.isEmpty() || IsGlyph(trimmed) || trimmed == u"\u2026";
}

// Visits the element and every valid element below it, depth first.
inline void Walk(QAccessibleInterface* element, const std::function<void(QAccessibleInterface*)>& visit, int depth = 0)
{
    if (!element || !element->isValid() || depth > 60)
        return;
    visit(element);
    for (int i = 0; i < element->childCount(); ++i)
        Walk(element->child(i), visit, depth + 1);
}

} // namespace Quillmere::Testing
