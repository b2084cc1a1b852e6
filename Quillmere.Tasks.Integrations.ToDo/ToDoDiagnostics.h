#pragma once

#include <QString>
#include <QStringList>

namespace Quillmere::Tasks::Integrations::ToDo {

// The log detail of a refused sign-in, made from the identity service's error codes: the codes of
// at most 10 ASCII digits, each prefixed with "AADSTS", joined by ","; others are left out.
QString DiagnosticText(const QStringList& errorCodes);

} // namespace Quillmere::Tasks::Integrations::ToDo
