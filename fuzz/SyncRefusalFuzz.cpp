// links: QuillmereTasksSyncClient
// Refusals and protected tokens come from outside: an answer of the sync server (any status, any
// declared length, any body) and the bytes stored in the data file. Reading an error must always
// give an error with a code; reading a refusal must end in one of the typed failures; unprotecting
// must give the bytes back or fail with the cryptographic error, never crash.
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sync.Client/SyncServerRequests.h"
#include "Quillmere.Tasks.Sync.Client/TokenProtector.h"

#include <QByteArray>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace Quillmere::Tasks::Sync::Client;

namespace {

SodiumTokenProtector& Protector()
{
    static QTemporaryDir folder;
    static SodiumTokenProtector protector(folder.path());
    static const bool keyMade = !protector.Protect("seed").isEmpty();
    (void)keyMade;
    return protector;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    Quillmere::Foundation::HttpResponse response;
    response.StatusCode = 100 + (static_cast<unsigned char>(bytes[0]) * 2) % 500;
    if (bytes[1] & 1)
        response.Headers.append({"Content-Length", QByteArray::number(static_cast<unsigned char>(bytes[1]) >> 1)});
    response.Body = bytes.mid(2);

    const auto error = SyncServerRequests::ReadError(response);
    if (error.Error.isEmpty() && response.Body.isEmpty())
        std::abort(); // a made error always has a code
    try {
        SyncServerRequests::EnsureSuccess(response, QStringLiteral("Push"));
        if (!response.IsSuccess())
            std::abort();
    } catch (const SyncServerException&) {
    } catch (const SyncSignedOutException&) {
        if (response.StatusCode != 401)
            std::abort();
    }

    try {
        Protector().Unprotect(bytes);
    } catch (const Quillmere::Foundation::CryptographicException&) {
    }
    return 0;
}
