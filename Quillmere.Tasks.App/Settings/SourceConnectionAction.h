#pragma once

#include <QString>

#include <optional>
#include <utility>

namespace Quillmere::Tasks::App {

// The sources settings page's action button: its text and whether it means a retry.
class SourceConnectionAction {
public:
    // sessionPresent: the running lifetime has a session; busy and disconnecting: the page's own
    // connection change and whether it is a disconnect; stopping: the sources are stopping;
    // failureCode and diagnosticCode: the lifetime's ErrorCode and DiagnosticCode. Codes compare
    // ordinally; the texts come from Strings.
    static std::pair<QString, bool> For(bool sessionPresent, bool busy, bool disconnecting, bool stopping,
                                        const std::optional<QString>& failureCode,
                                        const std::optional<QString>& diagnosticCode);
};

} // namespace Quillmere::Tasks::App
