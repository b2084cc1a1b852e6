#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace Quillmere::Foundation {

// The error kinds of the system. Messages are exact texts that callers and tests compare.
class Exception : public std::exception {
public:
    explicit Exception(QString message) : m_message(std::move(message)), m_what(m_message.toUtf8()) {}
    const QString& Message() const noexcept { return m_message; }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    QString m_message;
    QByteArray m_what;
};

// An invalid argument; carries the parameter's name.
class ArgumentException : public Exception {
public:
    ArgumentException(QString message, QString paramName)
        : Exception(std::move(message)), m_paramName(std::move(paramName)) {}
    const QString& ParamName() const noexcept { return m_paramName; }

private:
    QString m_paramName;
};

class ArgumentNullException : public ArgumentException {
public:
    explicit ArgumentNullException(QString paramName)
        : ArgumentException(QStringLiteral("Value cannot be null."), std::move(paramName)) {}
    ArgumentNullException(QString paramName, QString message)
        : ArgumentException(std::move(message), std::move(paramName)) {}
};

class ArgumentOutOfRangeException : public ArgumentException {
public:
    explicit ArgumentOutOfRangeException(QString paramName)
        : ArgumentException(QStringLiteral("Specified argument was out of the range of valid values."),
                            std::move(paramName)) {}
    ArgumentOutOfRangeException(QString paramName, QString message)
        : ArgumentException(std::move(message), std::move(paramName)) {}
};

// Text or bytes that do not have the expected form (stored or wire data, fixed messages).
class FormatException : public Exception {
public:
    using Exception::Exception;
};

class InvalidOperationException : public Exception {
public:
    using Exception::Exception;
};

class ObjectDisposedException : public InvalidOperationException {
public:
    explicit ObjectDisposedException(QString objectName)
        : InvalidOperationException(QStringLiteral("Cannot access a disposed object.\nObject name: '%1'.").arg(objectName)),
          m_objectName(std::move(objectName)) {}
    const QString& ObjectName() const noexcept { return m_objectName; }

private:
    QString m_objectName;
};

class OperationCanceledException : public Exception {
public:
    OperationCanceledException() : Exception(QStringLiteral("The operation was canceled.")) {}
    using Exception::Exception;
};

class TimeoutException : public Exception {
public:
    using Exception::Exception;
};

class IOException : public Exception {
public:
    using Exception::Exception;
};

// A failure to protect or unprotect secret data (a damaged or foreign ciphertext, an unusable key).
class CryptographicException : public Exception {
public:
    using Exception::Exception;
};

// A failing SQLite call: the primary and extended result codes and SQLite's message.
class SqliteException : public Exception {
public:
    SqliteException(QString message, int resultCode, int extendedCode)
        : Exception(std::move(message)), m_resultCode(resultCode), m_extendedCode(extendedCode) {}
    int ResultCode() const noexcept { return m_resultCode; }
    int ExtendedCode() const noexcept { return m_extendedCode; }

private:
    int m_resultCode;
    int m_extendedCode;
};

} // namespace Quillmere::Foundation
