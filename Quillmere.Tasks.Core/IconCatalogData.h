#pragma once

#include "Quillmere.Tasks.Core/IconEntry.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>

namespace Quillmere::Tasks::Core {

// Reading of the icon catalog's embedded tables: UTF-8 text (a leading byte-order mark is skipped), one
// record per line, lines ended by CR, LF or CR LF. The tables are fixed data, so a malformed one is a
// build fault and fails loudly with a FormatException naming the table and line.
class IconCatalogData {
public:
    // The bytes of the embedded table "Quillmere.Tasks.Icons." + name + ".tsv".
    // InvalidOperationException "Missing icon catalog resource: <resource name>" when it is not there.
    static QByteArray Resource(const QString& name);

    // Emoji lines: Id TAB Glyph TAB Category (decimal) TAB Name; further fields are ignored.
    static QList<IconEntry> ReadEntries(QByteArrayView bytes, const QString& name);

    // Alias lines: Id TAB alias text (the rest of the line, tabs included); ids are unique.
    static QHash<QString, QString> ReadAliases(QByteArrayView bytes, const QString& name);
};

} // namespace Quillmere::Tasks::Core
