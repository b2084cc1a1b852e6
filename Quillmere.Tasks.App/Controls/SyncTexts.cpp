/*
 * Turns sync state into the texts the user reads. For the settings line, StatusLine first picks a
 * sentence by the view's line kind, then Line joins the held-back and set-aside counts onto it.
 * Moments are shifted to the given zone and written by QLocale() before they go into a resource
 * text as arguments. Nothing is kept between calls, and the present moment is passed in rather
 * than read from a clock.
 */
#include "Quillmere.Tasks.App/Controls/SyncTexts.h"

#include "Quillmere.Tasks.App/Controls/Strings.h"

#include <QDateTime>
#include <QLocale>

namespace Quillmere::Tasks::App {

using Foundation::Instant;
using namespace Sync::Client;

namespace {

// QLocale writes the date and time fields as they stand, so the shift to the zone must come before
// formatting: 22:30 UTC is 00:30 of the next day at UTC+2.
QDateTime Local(Instant moment, const QTimeZone& zone)
{
    return moment.ToQDateTime().toTimeZone(zone);
}

QString ShortTime(Instant moment, const QTimeZone& zone)
{
    return QLocale().toString(Local(moment, zone).time(), QLocale::ShortFormat);
}

} // namespace

QString SyncTexts::Time(const std::optional<Instant>& moment, const QTimeZone& zone)
{
    return moment ? ShortTime(*moment, zone) : QString();
}

QString SyncTexts::When(Instant moment, Instant now, const QTimeZone& zone)
{
    const QString time = ShortTime(moment, zone);
    // DayOf gets the same zone as the time text, so the day word and the clock time agree around
    // midnight. Only 0 and 1 have a word; any other result is written as date and time.
    switch (SyncIndicator::DayOf(moment, now, zone)) {
    case 0:
        return Strings::Format(QStringLiteral("Sync_Today"), {time});
    case 1:
        return Strings::Format(QStringLiteral("Sync_Yesterday"), {time});
    default:
        return QLocale().toString(Local(moment, zone), QLocale::ShortFormat);
    }
}

QString SyncTexts::Line(const SyncIndicatorView& view, Instant now, const QTimeZone& zone)
{
    QString line = StatusLine(view, now, zone);
    // The separator is put only between two parts. When StatusLine is empty, as for a signed-out
    // view without a banner, the first count opens the line without a leading dot.
    const auto append = [&line](const QString& part) {
        line = line.isEmpty() ? part : line + QStringLiteral(" \u00B7 ") + part;
    };
    // The test is whether a count is set, not whether it is above zero.
    if (view.HeldBack)
        append(HeldBack(*view.HeldBack, view.HeldBackCause));
    if (view.SetAside)
        append(Strings::Plural(QStringLiteral("Sync_SetAside"), *view.SetAside));
    return line;
}

QString SyncTexts::HeldBack(std::int64_t count, HoldCause cause)
{
    switch (cause) {
    case HoldCause::ServerClock:
        return Strings::Plural(QStringLiteral("Sync_HeldBackClock"), count);
    case HoldCause::StampsAhead:
        return Strings::Plural(QStringLiteral("Sync_HeldBackStamps"), count);
    // None and Network share the general text below. With no default label, a compiler that checks
    // enum switches can point out a cause added later.
    case HoldCause::None:
    case HoldCause::Network:
        break;
    }
    return Strings::Plural(QStringLiteral("Sync_HeldBack"), count);
}

QString SyncTexts::StatusLine(const SyncIndicatorView& view, Instant now, const QTimeZone& zone)
{
    switch (view.Line) {
    case SyncLine::Active:
        // When needs a moment, so a view that has never synced takes the text without one.
        if (!view.LastSynced)
            return Strings::Get(QStringLiteral("Sync_Active"));
        return Strings::Format(QStringLiteral("Sync_ActiveLastSynced"), {When(*view.LastSynced, now, zone)});
    case SyncLine::Syncing:
        return Strings::Get(QStringLiteral("Sync_Syncing"));
    case SyncLine::Offline:
        // Without a next attempt Time gives an empty text, and the sentence is still shown with
        // nothing filled in.
        return Strings::Format(QStringLiteral("Sync_OfflineLine"), {Time(view.NextAttempt, zone)});
    case SyncLine::Problem:
        // The order is fixed by the resource text: the code is "{0}" and the time of the next
        // attempt "{1}".
        return Strings::Format(QStringLiteral("Sync_ProblemLine"),
                               {view.Code.value_or(QString()), Time(view.NextAttempt, zone)});
    case SyncLine::NotSignedIn:
    case SyncLine::SignedOut:
    case SyncLine::Halted:
        break;
    }
    // The three states above have no sentence of their own and borrow the banner's; without a
    // banner the status is empty.
    return Banner(view.Banner).value_or(QString());
}

QString SyncTexts::Footer(SyncFooter footer)
{
    switch (footer) {
    case SyncFooter::Syncing:
        // The same key serves the syncing case of StatusLine, so a change to its text shows in
        // both places.
        return Strings::Get(QStringLiteral("Sync_Syncing"));
    case SyncFooter::Offline:
        return Strings::Get(QStringLiteral("Sync_Offline"));
    case SyncFooter::Problem:
        return Strings::Get(QStringLiteral("Sync_Problem"));
    case SyncFooter::Waiting:
        return Strings::Get(QStringLiteral("Sync_Waiting"));
    case SyncFooter::None:
        break;
    }
    return QString();
}

std::optional<QString> SyncTexts::Banner(SyncBanner banner)
{
    switch (banner) {
    case SyncBanner::TokenRevoked:
        return Strings::Get(QStringLiteral("Sync_BannerRevoked"));
    case SyncBanner::Unauthorized:
        return Strings::Get(QStringLiteral("Sync_BannerUnauthorized"));
    case SyncBanner::SchemaTooNew:
        return Strings::Get(QStringLiteral("Sync_BannerSchemaTooNew"));
    case SyncBanner::DeviceMismatch:
        return Strings::Get(QStringLiteral("Sync_BannerDeviceMismatch"));
    case SyncBanner::None:
        break;
    }
    return std::nullopt;
}

QString SyncTexts::Failure(SignInFailure failure)
{
    switch (failure) {
    case SignInFailure::InvalidCredentials:
        return Strings::Get(QStringLiteral("Sync_FailureCredentials"));
    case SignInFailure::TooManyAttempts:
        return Strings::Get(QStringLiteral("Sync_FailureTooMany"));
    case SignInFailure::InvalidRequest:
        return Strings::Get(QStringLiteral("Sync_FailureRequest"));
    case SignInFailure::EmailTaken:
        return Strings::Get(QStringLiteral("Sync_FailureEmailTaken"));
    case SignInFailure::Network:
        return Strings::Get(QStringLiteral("Sync_FailureNetwork"));
    case SignInFailure::Other:
        break;
    }
    // Other, and any value without a case, ends here, so a failure always has some text.
    return Strings::Get(QStringLiteral("Sync_FailureOther"));
}

std::optional<QString> SyncTexts::Device(const DeviceRow& row, Instant now, const QTimeZone& zone)
{
    // Checked before the switch because both texts below read the time. A device never seen gets
    // no line even when a time is set.
    if (!row.When)
        return std::nullopt;
    switch (row.Line) {
    case DeviceLine::LastSeen:
        return Strings::Format(QStringLiteral("Account_DeviceLastSeen"), {When(row.When->Utc, now, zone)});
    case DeviceLine::SignedOutOn:
        return Strings::Format(QStringLiteral("Account_DeviceSignedOutOn"), {When(row.When->Utc, now, zone)});
    case DeviceLine::NeverSeen:
        break;
    }
    return std::nullopt;
}

} // namespace Quillmere::Tasks::App
