#pragma once

#include "Quillmere.Foundation/Instant.h"
#include "Quillmere.Tasks.App/Host/LastSession.h"

#include <QMap>
#include <QString>

#include <cstdint>
#include <optional>

namespace Quillmere::Tasks::App {

// A native crash of the program that the system recorded: an application-error event (1000) or a
// Windows Error Reporting "APPCRASH" report (1001).
struct NativeCrashEvent {
    Foundation::Instant Time; // the event's creation time (UTC)
    QString ExceptionCode;    // "0x" + 8 lower-case hexadecimal digits
    QString Module;           // the faulting module's file name
    QString ModuleVersion;
    QString FaultingOffset; // "0x" + 1 to 16 lower-case hexadecimal digits
    QString AppVersion;
    bool FromApplicationError = false;
    std::optional<std::int32_t> ProcessId; // from event 1000 only

    bool operator==(const NativeCrashEvent&) const = default;

    // The program's executable file name as the system records it.
    static const QString ExecutableName;
    // The namespace of rendered event XML.
    static const QString EventNamespace;
    static constexpr qsizetype MaxXmlCharacters = 65'536;

    // One rendered event as a candidate for the previous session: none unless that session ended
    // unexpectedly with a known start, the text is within the size limit, the XML is well formed
    // without a document type declaration, its root is the event schema's Event, its creation time
    // ("Z") lies in [start, upperBound] and no Data name repeats.
    static std::optional<NativeCrashEvent> ParseCandidate(const QString& xml, const PreviousSession& previous,
                                                          Foundation::Instant upperBound);
    // The crash that the fields of event 1000 or 1001 describe, when they name this program and every
    // value has its expected shape; none otherwise. A missing field counts as empty text.
    static std::optional<NativeCrashEvent> FromFields(const std::optional<QString>& eventId,
                                                      const QMap<QString, QString>& fields, Foundation::Instant time);

    // "0x" + the digits in lower case when, without a leading "0x", there are fewest..most
    // hexadecimal digits; none otherwise.
    static std::optional<QString> Hex(const QString& text, int fewest, int most);
    // A file name: 1 to 128 characters, no white space at either end, no control character, no white
    // space but the plain space, none of "\", "/", ":".
    static bool SafeModule(const QString& text);
    // 1 to 64 characters, 2 to 4 parts split at ".", each one or more ASCII digits.
    static bool Version(const QString& text);
    // A process number: "0x"/"0X" and hexadecimal digits, or decimal digits only; at least 1.
    static std::optional<std::int32_t> ProcessNumber(const QString& text);
    // Same exception code, module (ignoring case), module version, offset (without "0x" and leading
    // zeros) and program version.
    static bool SameSignature(const NativeCrashEvent& a, const NativeCrashEvent& b);
};

} // namespace Quillmere::Tasks::App
