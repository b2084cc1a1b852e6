#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <cstdint>
#include <functional>

namespace Quillmere::Tasks::App {

// The texts the user reads, by resource key. One process-wide lookup answers a key's text in the UI
// language; until Use installs one, every key answers nothing and shows as "[" + key + "]".
//
// The texts live in one embedded JSON table per UI language (":/Strings/<language>.json"), an object
// from key to text. Members whose names begin with "_" are notes for translators and reviewers, not
// texts. Counted texts have one key per plural form: the key plus "_One" and "_Other" (English, German,
// Spanish, French) or "_One", "_Few" and "_Many" (Russian).
//
// Safe to use from any thread once the lookup is installed.
class Strings {
public:
    // Answers the text of a key, or an empty text when it has none.
    using Lookup = std::function<QString(const QString& key)>;

    // Installs the lookup (required: an argument error naming "source").
    static void Use(Lookup source);

    // The key's text; "[" + key + "]" when the lookup gives none or an empty text.
    static QString Get(const QString& key);

    // The key's text with "{0}", "{1}", ... replaced by the arguments in the current culture ("{{" and "}}"
    // stand for braces). Never throws: a text whose placeholders do not fit the arguments is answered
    // unformatted.
    static QString Format(const QString& key, const QVariantList& arguments);

    // Format of key + PluralSuffix(count) with the count as "{0}" and the further arguments after it.
    static QString Plural(const QString& key, std::int64_t count, const QVariantList& arguments = {});

    // The plural suffix for the count in the language of the current culture ("_One", "_Few", "_Many" or
    // "_Other"); Russian counts by the magnitude's last two digits.
    static QString PluralSuffix(std::int64_t count);

    // The composite formatting behind Format, over a given text.
    static QString FormatText(const QString& text, const QVariantList& arguments);

    // The embedded table of a UI language ("en-US", ...); an empty table for any other name. A malformed
    // table throws FormatException.
    static QHash<QString, QString> EmbeddedTable(const QString& language);
    // The lookup over the embedded table of the language, falling back to the "en-US" table for a key
    // the language lacks.
    static Lookup EmbeddedLookup(const QString& language);

    // Removes the installed lookup, so a test process can check the state before Use.
    static void ResetForTesting();
};

} // namespace Quillmere::Tasks::App
