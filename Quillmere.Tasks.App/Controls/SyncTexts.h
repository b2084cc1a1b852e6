#pragma once

#include "Quillmere.Foundation/Instant.h"
#include "Quillmere.Tasks.Sync.Client/SyncAccount.h"
#include "Quillmere.Tasks.Sync.Client/SyncDevices.h"
#include "Quillmere.Tasks.Sync.Client/SyncIndicator.h"

#include <QString>
#include <QTimeZone>

#include <optional>

namespace Quillmere::Tasks::App {

// The words the user reads for the sync indicator, sign-in failures and device rows. Every text comes
// from a resource key (Strings), so it follows the UI language; times are written in the current
// culture (QLocale()) and in the given zone, the local one by default. Pure functions; any thread.
class SyncTexts {
public:
    // The status line of the account settings, followed by how many operations are held back and
    // why, and how many sync set aside, when there are any.
    static QString Line(const Sync::Client::SyncIndicatorView& view, Foundation::Instant now,
                        const QTimeZone& zone = QTimeZone::systemTimeZone());
    // The sync footer's text; empty for None.
    static QString Footer(Sync::Client::SyncFooter footer);
    // How many operations wait and why: the network keeps breaking their upload (tried again every
    // minute), the server's clock is behind (sent once it catches up), or they follow stamps ahead
    // of the server's time (sent once its time reaches them).
    static QString HeldBack(std::int64_t count, Sync::Client::HoldCause cause = Sync::Client::HoldCause::Network);
    // The sync banner's text; none for None.
    static std::optional<QString> Banner(Sync::Client::SyncBanner banner);
    // What a failed sign-in or registration is shown as.
    static QString Failure(Sync::Client::SignInFailure failure);
    // The second line of a device row; none for a device never seen or without a time.
    static std::optional<QString> Device(const Sync::Client::DeviceRow& row, Foundation::Instant now,
                                         const QTimeZone& zone = QTimeZone::systemTimeZone());
    // A moment as "today at", "yesterday at" (its short time) or, on any other day, the short date
    // and time of the current culture.
    static QString When(Foundation::Instant moment, Foundation::Instant now,
                        const QTimeZone& zone = QTimeZone::systemTimeZone());

private:
    static QString StatusLine(const Sync::Client::SyncIndicatorView& view, Foundation::Instant now,
                              const QTimeZone& zone);
    // The short time of the moment; empty for none.
    static QString Time(const std::optional<Foundation::Instant>& moment, const QTimeZone& zone);
};

} // namespace Quillmere::Tasks::App
