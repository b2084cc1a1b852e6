/*
 * Sorts the failure of an upload into an UploadEnd and supplies the texts that go with it. EndOf
 * rethrows the stored exception to find its type, then reads its status and whether anything was
 * sent. A 408 that arrives as a response goes through TimedOutFailure first, so that EndOf can
 * classify it like other failures.
 */
#include "Quillmere.Tasks.Sync.Client/PushUploadEnd.h"

#include "Quillmere.Tasks.Sync.Client/SyncServerRequests.h"

#include <QLocale>

namespace Quillmere::Tasks::Sync::Client {

UploadEnd EndOf(const std::exception_ptr& failure)
{
    if (!failure)
        return UploadEnd::Answered;
    try {
        std::rethrow_exception(failure);
    } catch (const Foundation::HttpRequestError& e) {
        // Tested before the other statuses, since the last return would otherwise count a 408 as
        // Answered.
        if (e.StatusCode() == 408)
            return UploadEnd::TimedOut;
        if (e.NothingSent())
            return UploadEnd::Offline;
        // A status read before the transfer broke off is the server's answer (a 413, say).
        return e.StatusCode() ? UploadEnd::Answered : UploadEnd::Broke;
    } catch (const Foundation::HttpStalledError& e) {
        return e.NothingSent() ? UploadEnd::Offline : UploadEnd::Stalled;
    } catch (const Foundation::OperationCanceledException&) {
        return UploadEnd::Stalled;
    } catch (...) {
        // Errors of other types say nothing about the network, so they must not lead to a retry at
        // a smaller size.
        return UploadEnd::Answered;
    }
}

std::exception_ptr TimedOutFailure(const Foundation::HttpResponse& answer)
{
    // Both texts go into one arg call, so a "%2" inside the server's error code is not taken for a
    // placeholder.
    const Core::SyncError error = SyncServerRequests::ReadError(answer);
    return std::make_exception_ptr(Foundation::HttpRequestError(
        QStringLiteral("The server stopped waiting for the upload (%1): %2").arg(error.Error, error.Message), 408));
}

// Needs a non-null pointer: rethrowing a null one is undefined, and unlike EndOf this does not
// check.
QString FailureMessage(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const Foundation::Exception& e) {
        return e.Message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return {};
    }
}

QString UploadEndName(UploadEnd end)
{
    switch (end) {
    case UploadEnd::Broke:
        return QStringLiteral("broke off");
    case UploadEnd::Stalled:
        return QStringLiteral("stalled");
    case UploadEnd::TimedOut:
        return QStringLiteral("timed out at the server");
    case UploadEnd::Offline:
        return QStringLiteral("found no connection");
    case UploadEnd::Answered:
        break;
    }
    return QStringLiteral("was answered");
}

QString HeldBackText(UploadEnd end, std::int64_t bytes)
{
    // The C locale keeps the size the same whatever the user's settings; units are steps of 1024
    // without decimals, so 3145728 bytes reads "3 MB".
    const QString size = QLocale::c().formattedDataSize(bytes, 0, QLocale::DataSizeTraditionalFormat);
    const QString kept = QStringLiteral(" It stays on this device and is sent again later.");
    switch (end) {
    case UploadEnd::Stalled:
        return QStringLiteral("The upload of a change of %1 stalls: the network stops carrying it.").arg(size) + kept;
    case UploadEnd::TimedOut:
        return QStringLiteral("The server stopped waiting for the upload of a change of %1: the connection "
                              "carries it too slowly.")
                   .arg(size) +
               kept;
    // Meant for Broke; Offline and Answered would get this wording too, so callers should pass
    // only ends for which IsBreak holds.
    default:
        return QStringLiteral("The network keeps breaking off the upload of a change of %1.").arg(size) + kept;
    }
}

QString ServerClockText()
{
    return QStringLiteral("The sync server's clock is behind the time of this device's changes, so it does not "
                          "take them yet. They stay on this device and are sent once the server's time catches up.");
}

QString StampsAheadText()
{
    return QStringLiteral("This device's changes follow changes stamped ahead of the sync server's time, which the "
                          "server does not take yet. They stay on this device and are sent once the server's time "
                          "reaches those stamps.");
}

} // namespace Quillmere::Tasks::Sync::Client
