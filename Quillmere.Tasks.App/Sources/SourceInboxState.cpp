/*
 * Derives the panel header's fields from one snapshot of check state, item count and error code.
 * Three flags steer them, and busy outranks an error in the status text.
 */
#include "Quillmere.Tasks.App/Sources/SourceInboxState.h"

#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.App/Controls/SyncTexts.h"

namespace Quillmere::Tasks::App {

SourceInboxState SourceInboxState::For(bool available, const Sync::Client::SourceCheckState& check, int count,
                                       const std::optional<QString>& errorCode, Foundation::Instant now,
                                       const QTimeZone& zone)
{
    if (!available)
        return {};
    // Not yet checked and without an error also counts as busy, so a fresh source shows the
    // connecting text rather than the empty placeholder.
    const bool busy = check.IsChecking || (!check.LastChecked && !errorCode);
    const bool error = errorCode.has_value();
    const bool unauthorized = errorCode == QStringLiteral("unauthorized");

    SourceInboxState state;
    if (busy)
        state.Status = Strings::Get(count > 0          ? QStringLiteral("SourceInbox_Updating")
                                    : check.IsChecking ? QStringLiteral("SourceInbox_Loading")
                                                       : QStringLiteral("SourceInbox_Connecting"));
    else if (unauthorized)
        state.Status = Strings::Get(QStringLiteral("SourceInbox_SignIn"));
    else if (error)
        state.Status = Strings::Get(QStringLiteral("SourceInbox_Unavailable"));
    state.Visible = true;
    // Items already known stay visible during an update or an error: with 5 items and an error the
    // rows show beside the status text. With 0 items they show only when idle and without an
    // error.
    state.ShowRows = count > 0 || (!error && !busy);
    state.CanCheck = !busy && !unauthorized;
    state.ShowEmpty = !busy && !error && count == 0;
    state.ShowLoading = busy && count == 0 && !check.LastChecked;
    state.ShowUnavailable = !busy && error && count == 0 && !check.LastChecked;
    if (check.LastChecked)
        state.CheckedText = Strings::Format(QStringLiteral("SourceInbox_Checked"),
                                            {SyncTexts::When(check.LastChecked->Utc, now, zone)});
    return state;
}

} // namespace Quillmere::Tasks::App
