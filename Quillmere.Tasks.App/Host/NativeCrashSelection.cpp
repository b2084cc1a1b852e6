/*
 * Sorts events as they arrive into other processes' crashes, one match and a list of reports. The
 * choice waits until Result is called, because an event of another process seen later can still
 * rule out a report kept earlier.
 */
#include "Quillmere.Tasks.App/Host/NativeCrashSelection.h"

#include <algorithm>

namespace Quillmere::Tasks::App {

NativeCrashSelection::NativeCrashSelection(PreviousSession previous, Foundation::Instant upperBound)
    : m_previous(std::move(previous)), m_upperBound(upperBound)
{
}

void NativeCrashSelection::Observe(const QString& xml)
{
    std::optional<NativeCrashEvent> crash = NativeCrashEvent::ParseCandidate(xml, m_previous, m_upperBound);
    if (!crash)
        return;
    // Only two known and different ids put an event aside; if either id is absent, the event still
    // counts as a candidate for the previous session.
    if (m_previous.ProcessId && crash->ProcessId && *m_previous.ProcessId != *crash->ProcessId)
        m_otherProcesses.append(std::move(*crash));
    else if (crash->FromApplicationError) {
        if (!m_match)
            m_match = std::move(crash);
    } else {
        m_reports.append(std::move(*crash));
    }
}

std::optional<NativeCrashEvent> NativeCrashSelection::Result() const
{
    if (m_match)
        return m_match;
    for (const NativeCrashEvent& report : m_reports) {
        const bool another =
            std::any_of(m_otherProcesses.begin(), m_otherProcesses.end(),
                        [&](const NativeCrashEvent& other) { return NativeCrashEvent::SameSignature(report, other); });
        if (!another)
            return report;
    }
    return std::nullopt;
}

} // namespace Quillmere::Tasks::App
