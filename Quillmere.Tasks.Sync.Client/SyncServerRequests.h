#pragma once

#include "Quillmere.Foundation/HttpClient.h"
#include "Quillmere.Foundation/TimeProvider.h"
#include "Quillmere.Tasks.Sync.Client/ITokenProtector.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Client/SyncServerErrors.h"
#include "Quillmere.Tasks.Sync.Core/SyncJsonContext.h"

#include <QByteArrayView>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace Quillmere::Tasks::Sync::Client {

// The sync client's request layer: resolves a path against the server address (the HTTP client's
// base address), adds the bearer token of the signed-in device, bounds the request's silence, and turns
// every refusal into one of the three typed failures with fixed texts. It keeps no state of its
// own; any thread may call it. The credentials are read from the store on every call, so a
// sign-out or a new sign-in takes effect with the next request, and no token is held in memory
// beyond one request. Nothing is retried here, and the stored credentials are never changed here.
//
// The "...Async" members run the blocking form on a worker of the async kit (this object must
// outlive their futures; the client owns it); the readers work on a response whose body has
// already been read whole, so they do not wait.
class SyncServerRequests {
public:
    using Response = Foundation::HttpResponse;

    // A request fails when nothing has been sent or received for this long; its total time is not
    // bounded, so a large page or push over a slow link takes what it needs. Long enough for the
    // server to answer after a body it has taken, and for what the connection's buffers still hold
    // when the body has left this program to drain over a slow uplink; short enough that a dead
    // connection is noticed within half a minute.
    static constexpr std::chrono::milliseconds StallLimit{30000};
    // The longest wait a long poll asks for: the server holds the request that long without a byte,
    // so a long poll's stall limit is this wait more.
    static constexpr std::chrono::seconds LongPollWait{30};

    // Told the server's time (Unix milliseconds) from the Core::ServerTimeHeader of an answer of the sync
    // server (see TakeServerTime), never from an answer without it and never a time outside
    // Core::ServerTimes, and how long the exchange took (the server wrote its time somewhere within
    // it), on the time provider's monotonic clock.
    using ServerTimeSeen = std::function<void(std::int64_t serverMilliseconds, std::chrono::milliseconds took)>;

    // None of the four may be missing (ArgumentNullException "store", "http", "protector", "time").
    // stallLimit: StallLimit unless a test shortens it; a limit below zero fails with
    // ArgumentOutOfRangeException ("stallLimit"). serverTime: none, or what hears the server's time.
    SyncServerRequests(std::shared_ptr<LocalStore> store, std::shared_ptr<const Foundation::HttpClient> http,
                       std::shared_ptr<ITokenProtector> protector, std::shared_ptr<Foundation::TimeProvider> time,
                       std::chrono::milliseconds stallLimit = StallLimit, ServerTimeSeen serverTime = {});

    // Sends with the stored credentials: none stored fails with SyncSignedOutException
    // ("signed_out", "Not signed in.") before anything is sent; a token that cannot be unprotected
    // fails with the protector's error. path begins with "/" and replaces any path of the server
    // address. body: a push request, or none. The request ends with OperationCanceledException once
    // nothing has moved for the stall limit (a long poll: the stall limit and LongPollWait), as the
    // transport measures it, however long it has taken so far. Network failures, stalls and
    // cancellations are the HTTP client's own, unchanged. A 502, 503 or 504 without the
    // Core::ServerTimeHeader (or whose value does not read) is a gateway's page over a server that is
    // down, unreachable or too slow, whatever its body or Date: the server could not be reached, so it
    // fails as no connection does, with HttpRequestError telling that nothing reached the server. Any
    // other refusal is returned to be read by its status and body, with the header or without it (a
    // proxy's own 413 or 408, a server that writes no such header). A refusal with the header tells
    // the server's time at once; a 2xx tells it once its caller has read the body as the message it
    // asked for (TakeServerTime); an answer without the header tells none, and nothing else of it
    // (its Date) is taken for the server's time. A refusal that states a time no server's clock
    // reads (outside Core::ServerTimes), in its header's value that reads or in its body's
    // server_time_ms, is malformed: it fails with SyncServerException
    // (SyncAnswerCodes::ImpossibleServerTime, a message naming the time) before any time is told.
    // So does a body of the server's refusal's shape that does not read as one (CheckedRefusal),
    // with SyncAnswerCodes::Malformed, before any time is told: its code null, a number, a boolean or
    // an empty text included when the answer carries the header. Without it such a page (a gateway's
    // {"error":true,...}) is read by its status: a 413 is the push too large, a 401 signs out.
    Response Send(const QByteArray& method, const QString& path, const std::optional<Core::PushRequest>& body,
                  std::stop_token token, bool longPoll = false) const;
    // The same with a given bearer token instead of the stored one.
    Response Send(const QByteArray& method, const QString& path, const std::optional<Core::PushRequest>& body,
                  const QString& bearerToken, std::stop_token token, bool longPoll = false) const;
    QFuture<Response> SendAsync(QByteArray method, QString path, std::optional<Core::PushRequest> body,
                                std::stop_token token, bool longPoll = false) const;
    QFuture<Response> SendAsync(QByteArray method, QString path, std::optional<Core::PushRequest> body,
                                QString bearerToken, std::stop_token token, bool longPoll = false) const;

    // Nothing for a 2xx status; otherwise reads the error, applies the signed-out check and fails
    // with SyncServerException (code, word + " refused (" + code + "): " + message).
    static void EnsureSuccess(const Response& response, const QString& word);
    // The error body of a refusal, never none: the body read as SyncError, or, when the response
    // declares length 0 or its body is empty, not valid JSON, null or names no code, one made from
    // the status.
    static Core::SyncError ReadError(const Response& response);
    // For an answer read as the message asked for (a 2xx): its Core::ServerTimeHeader, when it has one,
    // tells the server's time. sentAt: the monotonic reading of the time provider taken before the
    // request was sent. A value that reads but lies outside Core::ServerTimes makes the answer
    // malformed: SyncServerException (SyncAnswerCodes::ImpossibleServerTime, whatever the status),
    // and no time is told.
    void TakeServerTime(const Response& response, std::chrono::milliseconds sentAt) const;
    // True for a 502, 503 or 504 without a valid Core::ServerTimeHeader: a gateway answered for a
    // server it could not reach.
    static bool OutOfReach(const Response& response);
    // Fails as no connection does (HttpRequestError, nothing sent, no status) when the answer is out
    // of reach (OutOfReach); returns otherwise.
    static void ThrowIfOutOfReach(const Response& response);
    // Returns unless the status is 401, which fails with SyncSignedOutException.
    static void ThrowIfSignedOut(const Response& response, const Core::SyncError& error);
    // The body read as T. The JSON literal null fails with SyncServerException (status digits,
    // "The server answered with an empty body."); an empty or invalid body with the JSON reader's
    // FormatException.
    template <class T> static T Read(const Response& response);

    // "/v1/auth/devices/" + the device id escaped as a URI data string + "/revoke".
    static QString RevokePath(const QString& deviceId);
    // The message of an error body made from a status: "The server answered " + status + " " +
    // reason phrase + ".".
    static QString StatusMessage(const Response& response);
    // The server's time from the answer's Core::ServerTimeHeader, in Unix milliseconds: its value must be
    // 1 to 15 ASCII digits (the range a stamp holds), nothing else, not even blanks or a sign. None
    // without the header or with any other value: then the answer tells no time (a proxy wrote it,
    // or a server that writes no such header). A value that reads is the server's, plausible or not
    // (Send and TakeServerTime refuse one outside Core::ServerTimes).
    static std::optional<std::int64_t> ServerTime(const Response& response);
    // What a clock_ahead refusal states of the stamps its account held: none when it states no
    // greatest_stamp, a HeldStamps without a greatest for an empty one (the account held none). The
    // re-stamp puts this device's refused edits strictly above the stated stamp, one step each, so it
    // must read as a stamp's position (Core::StampPosition::FromText) and leave room above it for
    // the edits the refusal names (rejected_op_ids, distinct; one when it names none): that many
    // steps after it (Core::StampAcceptance::Advance) must lie at or before Core::ServerTimes::Latest,
    // the last time a server's clock reads. Any other fails with SyncServerException
    // (SyncAnswerCodes::Malformed, a message naming the member).
    static std::optional<HeldStamps> StatedHeldStamps(const Core::SyncError& refusal);

private:
    // The failure of an answer that states a time no server's clock reads (outside Core::ServerTimes):
    // SyncServerException (the status digits, a message naming the time and where it was stated).
    static SyncServerException ImplausibleServerTime(const Response& response, std::int64_t milliseconds,
                                                     const QString& where);
    static bool IsJsonNull(QByteArrayView body);
    // The body of a refusal read as SyncError; none for no usable body (empty, null, not JSON, or
    // not of the server's refusal's shape: a JSON object with a member "error"), which is read by
    // its status, as is one whose "error" is an object or a list (a gateway's own error page), and
    // one without the server's time header (ServerTime) whose "error" is null, a number, a boolean
    // or an empty text (a gateway's {"error":true,...}: no answer of the server's, which writes its
    // time on every answer). A body of that shape whose members do not read (in an answer with the
    // header, an "error" that is null, a number, a boolean or an empty text; with it or without, a
    // member of the wrong JSON type next to a code that is a text, or, in a clock_ahead refusal, a
    // greatest_stamp StatedHeldStamps refuses) is a malformed answer: SyncServerException
    // (SyncAnswerCodes::Malformed, a message naming the member).
    static std::optional<Core::SyncError> CheckedRefusal(const Response& response);
    // The body read as SyncError; none for no usable body (one that names no code included).
    static std::optional<Core::SyncError> ErrorBody(const Response& response);

    std::shared_ptr<LocalStore> m_store;
    std::shared_ptr<const Foundation::HttpClient> m_http;
    std::shared_ptr<ITokenProtector> m_protector;
    std::shared_ptr<Foundation::TimeProvider> m_time;
    std::chrono::milliseconds m_stallLimit;
    ServerTimeSeen m_serverTime;
};

template <class T> T SyncServerRequests::Read(const Response& response)
{
    if (IsJsonNull(response.Body))
        throw SyncServerException(QString::number(response.StatusCode),
                                  QStringLiteral("The server answered with an empty body."));
    return Core::SyncJsonContext::DeserializeUtf8<T>(response.Body);
}

} // namespace Quillmere::Tasks::Sync::Client
