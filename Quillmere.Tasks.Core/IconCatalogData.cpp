/*
 * Turns the embedded tab-separated tables into icon entries and alias maps. Resource fetches the
 * bytes of a table, and ReadEntries or ReadAliases passes them through Lines, which decodes and
 * splits them, before reading one record from each line. The readers take the table's name only
 * for their error messages. The first malformed line ends the reading with an exception, so no
 * partial result is returned.
 */
#include "Quillmere.Tasks.Core/IconCatalogData.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/Utf8.h"

#include <QFile>
#include <QStringList>

#include <mutex>

// The tables live in this static library's resources, which must be registered from code that uses them.
// Q_INIT_RESOURCE declares the registration function, so it has to run outside any namespace.
static void RegisterIconCatalogResources()
{
    Q_INIT_RESOURCE(QuillmereTasksIcons);
}

namespace Quillmere::Tasks::Core {

using Quillmere::Foundation::FormatException;
using Quillmere::Foundation::InvalidOperationException;

namespace {

QString ResourceName(const QString& name)
{
    return QStringLiteral("Quillmere.Tasks.Icons.") + name + QStringLiteral(".tsv");
}

// The lines of a table; the line end after the last line does not start another one.
QStringList Lines(QByteArrayView bytes, const QString& name)
{
    const std::optional<QString> decoded = Quillmere::Foundation::FromUtf8Strict(bytes);
    if (!decoded)
        throw FormatException(QStringLiteral("Icon catalog table %1 is not UTF-8 text.").arg(name));
    // A view into decoded, which therefore has to outlive it; the lines are copied out as strings
    // of their own.
    QStringView text = *decoded;
    if (text.startsWith(QChar(0xFEFF)))
        text = text.mid(1);

    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n')
            continue;
        lines.append(text.mid(start, i - start).toString());
        // Takes CR LF as one line end; otherwise the LF would add an empty line. "a\r\nb\n" gives
        // "a" and "b".
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    // Empty lines in the middle are kept, so an index still matches its line number and the
    // readers reject the line as malformed.
    if (start < text.size())
        lines.append(text.mid(start).toString());
    return lines;
}

// Takes the zero-based index and reports it counted from 1, as editors do.
FormatException LineError(const QString& name, qsizetype index, const QString& what)
{
    return FormatException(QStringLiteral("Icon catalog table %1, line %2: %3").arg(name).arg(index + 1).arg(what));
}

} // namespace

QByteArray IconCatalogData::Resource(const QString& name)
{
    // Registration has to come before the first open, and call_once lets several threads ask for
    // tables at the same time.
    static std::once_flag registered;
    std::call_once(registered, [] { RegisterIconCatalogResources(); });

    const QString resource = ResourceName(name);
    QFile file(QStringLiteral(":/") + resource);
    if (!file.open(QIODevice::ReadOnly))
        throw InvalidOperationException(QStringLiteral("Missing icon catalog resource: ") + resource);
    return file.readAll();
}

QList<IconEntry> IconCatalogData::ReadEntries(QByteArrayView bytes, const QString& name)
{
    const QStringList lines = Lines(bytes, name);
    QList<IconEntry> entries;
    entries.reserve(lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Empty fields are kept by the split and count towards the four, so an empty name passes
        // while a missing one does not.
        const QStringList fields = lines[i].split(u'\t');
        if (fields.size() < 4)
            throw LineError(name, i, QStringLiteral("an emoji line needs four fields."));
        bool ok = false;
        const int category = fields[2].toInt(&ok, 10);
        if (!ok)
            throw LineError(name, i, QStringLiteral("the category '%1' is not a decimal number.").arg(fields[2]));
        entries.append(IconEntry{fields[0], fields[1], category, fields[3]});
    }
    return entries;
}

QHash<QString, QString> IconCatalogData::ReadAliases(QByteArrayView bytes, const QString& name)
{
    const QStringList lines = Lines(bytes, name);
    QHash<QString, QString> aliases;
    aliases.reserve(lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        // Only the first tab separates: "1F600", tab, "smile", tab, "grin" gives the id "1F600"
        // and an alias that still holds the second tab.
        const qsizetype tab = line.indexOf(u'\t');
        if (tab < 0)
            throw LineError(name, i, QStringLiteral("an alias line needs a tab."));
        const QString id = line.left(tab);
        // Checked before the insert, because QHash::insert would silently replace the earlier
        // alias.
        if (aliases.contains(id))
            throw LineError(name, i, QStringLiteral("the id '%1' has an alias already.").arg(id));
        aliases.insert(id, line.mid(tab + 1));
    }
    return aliases;
}

} // namespace Quillmere::Tasks::Core
