/*
 * Stores the code, message and inner error at construction; the diagnostic code stays unset until
 * SetDiagnosticCode, which replaces or clears it.
 */
#include "Quillmere.Tasks.Sources.Abstractions/SourceException.h"

namespace Quillmere::Tasks::Sources::Abstractions {

SourceException::SourceException(QString code, QString message, std::exception_ptr inner)
    : Exception(std::move(message)), m_code(std::move(code)), m_inner(std::move(inner))
{
}

void SourceException::SetDiagnosticCode(std::optional<QString> code)
{
    m_diagnosticCode = std::move(code);
}

} // namespace Quillmere::Tasks::Sources::Abstractions
