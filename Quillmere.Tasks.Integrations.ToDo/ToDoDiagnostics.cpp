/*
 * Turns the error codes of a refused sign-in into log text that holds nothing but prefixed digits
 * and commas.
 */
#include "Quillmere.Tasks.Integrations.ToDo/ToDoDiagnostics.h"

#include <algorithm>

namespace Quillmere::Tasks::Integrations::ToDo {

QString DiagnosticText(const QStringList& errorCodes)
{
    QStringList kept;
    for (const QString& code : errorCodes) {
        // The plain range test also rejects digits of other scripts.
        const bool digits = !code.isEmpty() && code.size() <= 10 &&
                            std::all_of(code.begin(), code.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
        if (digits)
            kept.append(QStringLiteral("AADSTS") + code);
    }
    return kept.join(u',');
}

} // namespace Quillmere::Tasks::Integrations::ToDo
