#pragma once

#include <QChar>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

namespace Quillmere::Tasks::Core {

// Re-types text as if it had been typed with another keyboard layout, so that a query typed in the wrong
// layout still finds its matches. The keyboard-layout service builds the character pairs from the
// installed layouts; one swap maps UTF-16 code units one to one.
class KeyboardLayoutSwap {
public:
    using Pair = std::pair<QChar, QChar>; // (typed, meant)

    // Pairs are taken in order; a pair of two equal characters is skipped, and the first pair for a
    // character wins.
    explicit KeyboardLayoutSwap(const QList<Pair>& pairs);

    // The text with every mapped character replaced. Absent (null) text: ArgumentNullException("text").
    QString Read(const QString& text) const;

    // The query read through each swap in order, leaving out readings equal to the query and repeated
    // ones (ordinal, first kept). Absent (null) query: ArgumentNullException("query").
    static QStringList Readings(const QString& query, const QList<KeyboardLayoutSwap>& swaps);

private:
    QHash<QChar, QChar> m_map;
};

} // namespace Quillmere::Tasks::Core
