#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace Quillmere::Tasks::App {

// The five UI languages and how a wanted language becomes one of them.
class AppLanguage {
public:
    // "en-US", "ru-RU", "de-DE", "es-ES", "fr-FR".
    static const QStringList& Supported();

    // One of the five for exactly those tags in any letter case; the empty text for anything else
    // ("en", "en-GB") and for none.
    static QString Preference(const std::optional<QString>& text);

    // The preference when it names one of the five; otherwise the first user language whose base
    // language ("de" of "de-AT") is one of theirs; otherwise "en-US".
    static QString Resolve(const std::optional<QString>& preferred, const QStringList& userLanguages);
};

} // namespace Quillmere::Tasks::App
