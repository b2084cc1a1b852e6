#pragma once

#include <QByteArray>
#include <QString>

#include <stdexcept>

namespace Quillmere::Tasks::Sync::Client {

// The three failures of the sync client. Each derives directly from std::runtime_error, so none is
// caught as another (nor as a Foundation error), and carries the machine code callers branch on
// (Code); the message is for people. None ever holds a token or a password.

// The codes of the failures this client makes of an answer it cannot take (the server's own codes
// pass through unchanged). The status line shows the code, so it names the fault, never a status
// that was no refusal (the 200 of an acknowledgement stating an impossible time).
struct SyncAnswerCodes {
    // A refusal of the server's by its shape (a JSON object with a member "error") whose members do
    // not read: a code that is null, a number, a boolean or an empty text in an answer carrying the
    // server's time header (without it the page is from something in front of the server, read by
    // its status, as is one whose "error" is an object or a list, with the header or without), a
    // member of the wrong JSON type, or a greatest stamp that is not a stamp's position or leaves no
    // room above it for the edits a re-stamp puts there.
    static inline const QString Malformed = QStringLiteral("malformed_answer");
    // An answer stating a time no server's clock reads (outside Core::ServerTimes), in its time
    // header or in its refusal's server_time_ms, whatever its status.
    static inline const QString ImpossibleServerTime = QStringLiteral("impossible_server_time");
};

// The server refused a request, or answered with something the client cannot use.
class SyncServerException final : public std::runtime_error {
public:
    SyncServerException(QString code, QString message)
        : std::runtime_error(message.toStdString()), m_code(std::move(code)), m_message(std::move(message))
    {
    }
    const QString& Code() const noexcept { return m_code; }
    const QString& Message() const noexcept { return m_message; }

private:
    QString m_code;
    QString m_message;
};

// No credentials are stored ("signed_out"), or the server refused the device's token (HTTP 401).
class SyncSignedOutException final : public std::runtime_error {
public:
    SyncSignedOutException(QString code, QString message)
        : std::runtime_error(message.toStdString()), m_code(std::move(code)), m_message(std::move(message))
    {
    }
    const QString& Code() const noexcept { return m_code; }
    const QString& Message() const noexcept { return m_message; }

private:
    QString m_code;
    QString m_message;
};

// Synchronisation must stop until the user acts ("schema_too_new", "device_mismatch").
class SyncHaltedException final : public std::runtime_error {
public:
    SyncHaltedException(QString code, QString message)
        : std::runtime_error(message.toStdString()), m_code(std::move(code)), m_message(std::move(message))
    {
    }
    const QString& Code() const noexcept { return m_code; }
    const QString& Message() const noexcept { return m_message; }

private:
    QString m_code;
    QString m_message;
};

} // namespace Quillmere::Tasks::Sync::Client
