/*
 * Maps text character by character through a table of typed and meant characters, and collects the
 * distinct readings that several such tables give for one query.
 */
#include "Quillmere.Tasks.Core/KeyboardLayoutSwap.h"

#include "Quillmere.Foundation/Errors.h"

namespace Quillmere::Tasks::Core {

using Quillmere::Foundation::ArgumentNullException;

KeyboardLayoutSwap::KeyboardLayoutSwap(const QList<Pair>& pairs)
{
    for (const Pair& pair : pairs) {
        // A skipped equal pair does not claim its character, so a later pair for it still counts.
        if (pair.first == pair.second || m_map.contains(pair.first))
            continue;
        m_map.insert(pair.first, pair.second);
    }
}

QString KeyboardLayoutSwap::Read(const QString& text) const
{
    if (text.isNull())
        throw ArgumentNullException(QStringLiteral("text"));
    QString read = text;
    // Each character is looked up once and its replacement is not mapped again, so a table holding
    // both a to b and b to a exchanges them.
    for (QChar& c : read) {
        const auto found = m_map.constFind(c);
        if (found != m_map.constEnd())
            c = found.value();
    }
    return read;
}

QStringList KeyboardLayoutSwap::Readings(const QString& query, const QList<KeyboardLayoutSwap>& swaps)
{
    if (query.isNull())
        throw ArgumentNullException(QStringLiteral("query"));
    QStringList readings;
    for (const KeyboardLayoutSwap& swap : swaps) {
        QString reading = swap.Read(query);
        if (reading == query || readings.contains(reading, Qt::CaseSensitive))
            continue;
        readings.append(std::move(reading));
    }
    return readings;
}

} // namespace Quillmere::Tasks::Core
