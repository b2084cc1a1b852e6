/*
 * Chooses the action text and a flag from the state of the source connection; SourceSettings
 * enables both of its buttons by that flag. The checks run from the strongest state to the weakest
 * and the first match wins, so their order is part of the result.
 */
#include "Quillmere.Tasks.App/Settings/SourceConnectionAction.h"

#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.Sources.Abstractions/SourceException.h"

namespace Quillmere::Tasks::App {

using Sources::Abstractions::SourceException;

std::pair<QString, bool> SourceConnectionAction::For(bool sessionPresent, bool busy, bool disconnecting, bool stopping,
                                                     const std::optional<QString>& failureCode,
                                                     const std::optional<QString>& diagnosticCode)
{
    // Stopping outranks a running change: with stopping and busy both true the answer is the
    // stopped text and false.
    if (stopping)
        return {Strings::Get(QStringLiteral("SourceSettings_Stopped")), false};
    if (busy && disconnecting)
        return {Strings::Get(QStringLiteral("SourceSettings_Disconnecting")), false};
    if (busy)
        return {Strings::Get(QStringLiteral("SourceSettings_Connecting")), false};
    if (!sessionPresent)
        return {Strings::Get(QStringLiteral("SourceSettings_Update")), false};
    // A session without a failure needs no text, and the buttons stay usable.
    if (!failureCode)
        return {QString(), true};
    const QString& code = *failureCode;
    if (code == SourceException::Unreachable)
        return {Strings::Get(QStringLiteral("SourceSettings_Offline")), true};
    if (code == SourceException::Unauthorized || code == QStringLiteral("canceled")) {
        const QString retry = Strings::Get(QStringLiteral("SourceSettings_SignInRetry"));
        // Only an unauthorized failure carries the diagnostic text; a canceled sign-in gets the
        // plain retry text even when a diagnostic code is present.
        if (code == SourceException::Unauthorized && diagnosticCode && !diagnosticCode->isEmpty())
            return {Strings::Format(QStringLiteral("SourceSettings_SignInCode"), {retry, *diagnosticCode}), true};
        return {retry, true};
    }
    return {Strings::Get(QStringLiteral("SourceSettings_Retry")), true};
}

} // namespace Quillmere::Tasks::App
