#pragma once

#include "Quillmere.Foundation/HttpTransport.h"

#include <QString>

#include <cstdint>
#include <exception>

namespace Quillmere::Tasks::Sync::Client {

// How one push upload ended, for what the push does next.
enum class UploadEnd {
    Answered, // the server answered (any status but 408), or the failure is none of the network's
    Offline,  // nothing of it reached the server: no connection, or no byte of the body left
    Broke,    // the transfer broke off without an answer after part of it left
    Stalled,  // the transport ended it: nothing moved for the stall limit after part of it left
    TimedOut, // the server gave up on a body that came too slowly (408)
};

// The end of an upload that failed with this (none: it was answered). A 408 answer is first made
// a failure with TimedOutFailure. A cancellation counts as the transport's stall: the caller has
// raised its own token's already.
UploadEnd EndOf(const std::exception_ptr& failure);
// A break of the upload: it may go at a smaller size, or alone later.
inline bool IsBreak(UploadEnd end)
{
    return end == UploadEnd::Broke || end == UploadEnd::Stalled || end == UploadEnd::TimedOut;
}
// A break that cost a wait (the stall limit, or the server's patience): never sent again at once.
inline bool IsSlow(UploadEnd end)
{
    return end == UploadEnd::Stalled || end == UploadEnd::TimedOut;
}
// The 408 answer as the failure of its upload: an HttpRequestError with that status and the
// server's message.
std::exception_ptr TimedOutFailure(const Foundation::HttpResponse& answer);
// The failure's message (empty for one that is no exception of ours or the standard's).
QString FailureMessage(const std::exception_ptr& failure);
// How the log says the upload ended ("broke off", "stalled", "timed out at the server").
QString UploadEndName(UploadEnd end);
// Why an operation whose upload ended so, with that body, is held back: a sentence for people.
QString HeldBackText(UploadEnd end, std::int64_t bytes);
// Why every pending operation waits while the server's clock is behind: a sentence for people.
QString ServerClockText();
// Why every pending operation waits while the server refuses stamps it may not hold although its
// clock is not behind this device's: a sentence for people.
QString StampsAheadText();

} // namespace Quillmere::Tasks::Sync::Client
