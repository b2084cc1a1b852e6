/*
 * Looks up interface texts by key and fills in their numbered placeholders. Get, Format and Plural
 * all end in one lookup function, shared by the whole process and guarded by a mutex;
 * EmbeddedLookup makes such a function from the JSON tables in the resources, and Use installs it.
 * Until one is installed, Get returns keys in brackets. Plural suffixes and decimal marks follow
 * the default QLocale, not the language of the installed table.
 */
#include "Quillmere.Tasks.App/Controls/Strings.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/Json.h"

#include <QFile>
#include <QLocale>

#include <memory>
#include <mutex>

// The text tables are compiled into this static library as a Qt resource; nothing refers to the
// resource's registration object, so it is registered here by hand before the first table is read.
static void RegisterTextTables()
{
    static std::once_flag once;
    // Q_INIT_RESOURCE declares a global function, so it has to be used outside the namespace.
    std::call_once(once, [] { Q_INIT_RESOURCE(Strings); });
}

namespace Quillmere::Tasks::App {

using Foundation::ArgumentNullException;
using Foundation::FormatException;

namespace {

std::mutex& LookupLock()
{
    static std::mutex lock;
    return lock;
}

// Hold LookupLock for every access to this pointer.
std::shared_ptr<const Strings::Lookup>& InstalledLookup()
{
    static std::shared_ptr<const Strings::Lookup> lookup;
    return lookup;
}

QString ArgumentText(const QVariant& value, const QLocale& culture)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::SChar:
    case QMetaType::Long:
    case QMetaType::LongLong:
        // Whole numbers are written without group separators in every locale.
        return QString::number(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return QString::number(value.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float: {
        // Only the decimal mark is taken from the locale: 1234.5 in German gives "1234,5", not
        // "1.234,5".
        QLocale plain = culture;
        plain.setNumberOptions(QLocale::OmitGroupSeparator);
        return plain.toString(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    }
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default:
        return value.toString();
    }
}

} // namespace

void Strings::Use(Lookup source)
{
    if (!source)
        throw ArgumentNullException(QStringLiteral("source"));
    // Built before the lock is taken, so the lock covers little more than replacing the pointer.
    auto installed = std::make_shared<const Lookup>(std::move(source));
    std::lock_guard guard(LookupLock());
    InstalledLookup() = std::move(installed);
}

void Strings::ResetForTesting()
{
    std::lock_guard guard(LookupLock());
    InstalledLookup().reset();
}

QString Strings::Get(const QString& key)
{
    std::shared_ptr<const Lookup> lookup;
    {
        std::lock_guard guard(LookupLock());
        // The copied pointer keeps the lookup alive if another thread replaces it, and calling it
        // outside the lock lets it use Strings itself without a deadlock.
        lookup = InstalledLookup();
    }
    QString text = lookup ? (*lookup)(key) : QString();
    // An empty text counts as missing and shows up as its key, such as "[Repeat_Until]".
    if (text.isEmpty())
        return u'[' + key + u']';
    return text;
}

QString Strings::Format(const QString& key, const QVariantList& arguments)
{
    return FormatText(Get(key), arguments);
}

QString Strings::Plural(const QString& key, std::int64_t count, const QVariantList& arguments)
{
    QVariantList all;
    all.reserve(arguments.size() + 1);
    // The count is always {0}, so the caller's own arguments start at {1}.
    all.append(QVariant::fromValue(qlonglong(count)));
    all.append(arguments);
    return Format(key + PluralSuffix(count), all);
}

QString Strings::PluralSuffix(std::int64_t count)
{
    // The magnitude as unsigned, so the smallest 64-bit count has one too.
    const std::uint64_t magnitude =
        count < 0 ? 0 - static_cast<std::uint64_t>(count) : static_cast<std::uint64_t>(count);
    switch (QLocale().language()) {
    case QLocale::Russian: {
        // The last two digits decide: 21 takes One and 22 Few, but 11 and 12 take Many, as do 5
        // and 20.
        const std::uint64_t n = magnitude % 100;
        const std::uint64_t d = n % 10;
        if (d == 1 && n != 11)
            return QStringLiteral("_One");
        if (d >= 2 && d <= 4 && (n < 12 || n > 14))
            return QStringLiteral("_Few");
        return QStringLiteral("_Many");
    }
    case QLocale::French:
        // French counts 0 as singular too.
        return magnitude <= 1 ? QStringLiteral("_One") : QStringLiteral("_Other");
    default:
        return magnitude == 1 ? QStringLiteral("_One") : QStringLiteral("_Other");
    }
}

// A malformed text comes back whole and unchanged, never half filled.
QString Strings::FormatText(const QString& text, const QVariantList& arguments)
{
    const QLocale culture;
    QString out;
    out.reserve(text.size() + 16);
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == u'}') {
            if (i + 1 < n && text[i + 1] == u'}') {
                out.append(u'}');
                ++i;
                continue;
            }
            return text; // a lone closing brace
        }
        if (c != u'{') {
            out.append(c);
            continue;
        }
        if (i + 1 < n && text[i + 1] == u'{') {
            out.append(u'{');
            ++i;
            continue;
        }
        // "{" digits "}": the index of an argument that must exist.
        qsizetype j = i + 1;
        qsizetype index = 0;
        // The index bound ends the loop long before a long run of digits could overflow: with two
        // arguments, "{999}" stops after the first 9 and the text is returned as it is.
        while (j < n && text[j] >= u'0' && text[j] <= u'9' && index <= arguments.size())
            index = index * 10 + (text[j++].unicode() - u'0');
        if (j == i + 1 || j >= n || text[j] != u'}' || index >= arguments.size())
            return text;
        out.append(ArgumentText(arguments[index], culture));
        // The loop's own increment then steps past the closing brace. Inserted arguments are not
        // scanned again, so braces in them stay literal.
        i = j;
    }
    return out;
}

QHash<QString, QString> Strings::EmbeddedTable(const QString& language)
{
    RegisterTextTables();
    QHash<QString, QString> table;
    if (language.contains(u'/') || language.isEmpty())
        return table;
    QFile file(QStringLiteral(":/Strings/") + language + QStringLiteral(".json"));
    // An unknown language gives an empty table rather than an error; malformed content throws.
    if (!file.open(QIODevice::ReadOnly))
        return table;
    const auto root = Foundation::JsonReader::ParseUtf8(file.readAll());
    if (!root.IsObject())
        throw FormatException(QStringLiteral("The text table '%1' does not hold an object.").arg(language));
    table.reserve(root.Members().size());
    for (const auto& [key, text] : root.Members()) {
        // Skipped before the type check, so keys with a leading underscore may hold values other
        // than strings.
        if (key.startsWith(u'_'))
            continue;
        if (!text.IsString())
            throw FormatException(QStringLiteral("The text '%1' of table '%2' is not a string.").arg(key, language));
        table.insert(key, text.AsString());
    }
    return table;
}

Strings::Lookup Strings::EmbeddedLookup(const QString& language)
{
    // English is the fallback table too: read once, not twice.
    const QString english = QStringLiteral("en-US");
    auto texts = std::make_shared<const QHash<QString, QString>>(EmbeddedTable(language));
    auto fallback =
        language == english ? texts : std::make_shared<const QHash<QString, QString>>(EmbeddedTable(english));
    // The captured shared pointers keep both tables alive as long as any copy of the lookup
    // exists.
    return [texts, fallback](const QString& key) {
        const auto found = texts->constFind(key);
        // An empty translation falls back to English as a missing one does; if English lacks the
        // key too, the result is empty and Get shows the key.
        if (found != texts->cend() && !found->isEmpty())
            return *found;
        return fallback->value(key);
    };
}

} // namespace Quillmere::Tasks::App
