#pragma once

#include "Quillmere.Tasks.App/Host/NativeCrashEvent.h"

#include <QList>

namespace Quillmere::Tasks::App {

// Picks the previous session's crash among the events of the lookup window, observed newest first:
// the newest application-error event of that process, otherwise the newest crash report whose
// signature matches no event of another process of the program.
class NativeCrashSelection {
public:
    NativeCrashSelection(PreviousSession previous, Foundation::Instant upperBound);

    void Observe(const QString& xml);
    std::optional<NativeCrashEvent> Result() const;

private:
    PreviousSession m_previous;
    Foundation::Instant m_upperBound;
    std::optional<NativeCrashEvent> m_match;
    QList<NativeCrashEvent> m_reports;
    QList<NativeCrashEvent> m_otherProcesses;
};

} // namespace Quillmere::Tasks::App
