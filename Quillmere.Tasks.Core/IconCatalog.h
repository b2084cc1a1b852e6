#pragma once

#include "Quillmere.Tasks.Core/IconEntry.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>

namespace Quillmere::Tasks::Core {

// The program's fixed list of emoji (the fully-qualified emoji of Unicode emoji 14.0 without skin-tone
// and hair components) with a few translated search words per language. The data is read from the
// embedded tables once, on first use; afterwards it is read-only and any thread may search it.
class IconCatalog {
public:
    // Every entry in catalog order.
    static const QList<IconEntry>& Entries();

    // The entries of a category (every category when category < 0) matching every white-space separated
    // word of the query, in catalog order, at most `limit` of them. A word matches an entry's name
    // (ignoring case), its glyph (exactly, so pasting the emoji finds it), its alias in the locale's
    // language, or its Russian alias. Absent (null) query or locale: ArgumentNullException("query" or
    // "locale"); limit <= 0: ArgumentOutOfRangeException("limit").
    static QList<IconEntry> Search(const QString& query, const QString& locale, int category, int limit);

    // The alias table (emoji id -> alias words) of a locale's language: "ru", "de", "es" or "fr" by the
    // part before the first "-", any case; every other locale has the English table.
    static const QHash<QString, QString>& Aliases(QStringView locale);
};

} // namespace Quillmere::Tasks::Core
