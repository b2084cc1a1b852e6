#pragma once

#include "Quillmere.Foundation/Culture.h"
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.App/Lists/Lists.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.App/Lists/TemporaryViews.h"

#include <QLocale>
#include <QString>

#include <gtest/gtest.h>

#include <functional>

namespace Quillmere::Testing {

// Runs a test in one UI language: the texts of its embedded table, its culture as the default locale,
// and catalogues that read their titles afresh. Everything is put back afterwards.
class LanguageScope {
public:
    explicit LanguageScope(const QString& language = QStringLiteral("en-US")) : m_previous(QLocale())
    {
        QLocale::setDefault(QLocale(language));
        Tasks::App::Strings::Use(Tasks::App::Strings::EmbeddedLookup(language));
        Tasks::App::Lists::ResetForTesting();
        Tasks::App::TemporaryViews::ResetForTesting();
        m_culture = Foundation::Culture::Find(language);
    }
    ~LanguageScope()
    {
        QLocale::setDefault(m_previous);
        Tasks::App::Strings::ResetForTesting();
        Tasks::App::Lists::ResetForTesting();
        Tasks::App::TemporaryViews::ResetForTesting();
    }
    LanguageScope(const LanguageScope&) = delete;
    LanguageScope& operator=(const LanguageScope&) = delete;

    const Foundation::Culture* Culture() const { return m_culture; }

private:
    QLocale m_previous;
    const Foundation::Culture* m_culture = nullptr;
};

// The parameter name of the argument error the action throws; "no error" when it throws none.
inline QString ArgumentErrorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Foundation::ArgumentException& e) {
        return e.ParamName();
    }
    return QStringLiteral("no error");
}

} // namespace Quillmere::Testing
