#pragma once

#include "Quillmere.Foundation/Instant.h"
#include "Quillmere.Tasks.Sync.Client/SourceHost.h"

#include <QString>
#include <QTimeZone>

#include <optional>

namespace Quillmere::Tasks::App {

// What the incoming panel's header shows for the source's check state: whether the panel shows, its
// rows and check-now button, the status text, the placeholders and the checked-time text.
struct SourceInboxState {
    bool Visible = false;
    bool ShowRows = false;
    bool CanCheck = false;
    QString Status;
    bool ShowEmpty = false;
    bool ShowLoading = false;
    bool ShowUnavailable = false;
    QString CheckedText;

    bool operator==(const SourceInboxState&) const = default;

    // The state for a source that is available (or not), the session's check state, the number of
    // items on the page and the lifetime's error code; now and zone write the last check's time. Pure.
    static SourceInboxState For(bool available, const Sync::Client::SourceCheckState& check, int count,
                                const std::optional<QString>& errorCode, Foundation::Instant now,
                                const QTimeZone& zone = QTimeZone::systemTimeZone());
};

} // namespace Quillmere::Tasks::App
