#pragma once

#include "Quillmere.Foundation/Errors.h"

#include <QString>

#include <exception>
#include <optional>

namespace Quillmere::Tasks::Sources::Abstractions {

// The one failure type of sources: a short code, a log sentence, and optional detail.
class SourceException : public Foundation::Exception {
public:
    // The five codes.
    static inline const QString Unauthorized = QStringLiteral("unauthorized"); // connect again
    static inline const QString Forbidden = QStringLiteral("forbidden");
    static inline const QString NotFound = QStringLiteral("not_found");
    static inline const QString Unreachable = QStringLiteral("unreachable");
    static inline const QString Other = QStringLiteral("other");

    SourceException(QString code, QString message, std::exception_ptr inner = nullptr);

    const QString& Code() const noexcept { return m_code; }
    const std::exception_ptr& Inner() const noexcept { return m_inner; }

    // Detail for the log, set by a provider after construction; none unless set.
    const std::optional<QString>& DiagnosticCode() const noexcept { return m_diagnosticCode; }
    void SetDiagnosticCode(std::optional<QString> code);

private:
    QString m_code;
    std::exception_ptr m_inner;
    std::optional<QString> m_diagnosticCode;
};

} // namespace Quillmere::Tasks::Sources::Abstractions
